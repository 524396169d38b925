/*
 * Runs two simulated controllers behind a pseudo-terminal. A service thread (Run) polls the master
 * and an eventfd used to wake it. Each received byte goes to ControllerLine under the mutex;
 * echoes and replies are then written after real-time pauses taken outside it. The mutex and the
 * condition variable `changed` are shared by the thread and the public methods. They guard the
 * line model, the path and the open, stop and close flags. They also wake callers waiting for
 * frames or events, and they cut pauses short on Stop or CloseLine. Start opens the terminal and
 * the link, then launches the thread.
 */
#include "sim/positioner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <thread>

#include "sim/controller_line.h"
#include "sim/device_link.h"
#include "sim/pty_line.h"

namespace qm4sim {
namespace {

// Without bytes the service thread still wakes this often to keep motion current.
constexpr int kServicePeriodMs = 50;
// With no client on the slave the master reports a hang-up until one opens it again.
constexpr auto kHangupPause = std::chrono::milliseconds(20);
// What a controller says unprompted: nothing the panel sends, nothing a reply holds.
constexpr char kUnpromptedByte[] = "#";
constexpr char kAlreadyStarted[] = "the simulated line is already running";
// A terminal that hangs up drops what its client has not read yet; a cut reply
// waits this long at least for its characters to reach the terminal's queue and be
// read, and this long at most for a client that reads nothing.
constexpr auto kDrainSettle = std::chrono::milliseconds(50);
constexpr auto kDrainLimit = std::chrono::milliseconds(1000);
// WaitUntilClientRead checks the client's unread count this often.
constexpr auto kDrainPoll = std::chrono::milliseconds(1);

using RealClock = std::chrono::steady_clock;

std::shared_ptr<Clock> ClockOrSteady(std::shared_ptr<Clock> clock) {
  return clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

}  // namespace

struct Positioner::Impl {
  explicit Impl(const Options& options)
      : options(options), clock(ClockOrSteady(options.clock)), line(options, clock->NowSeconds()) {}

  double Now() const { return clock->NowSeconds(); }
  void Run();
  int PollTimeoutMs() const;
  void ServeMaster();
  void HandleByte(unsigned char byte);
  void SendUnpromptedIfDue();
  void WaitUntilClientRead();
  void Send(EventKind kind, const std::string& bytes, int node);
  bool Pause(std::chrono::duration<double> duration);
  void Wake() const;
  void DrainWake() const;
  void CloseIfCountedDown();
  void RemoveLink();

  const Options options;
  const std::shared_ptr<Clock> clock;
  int wakeFd = -1;
  PtyLine pty;  // the service thread's own while it runs
  std::thread thread;
  // The service thread's own: when the next unprompted byte is due, and from whom.
  std::optional<RealClock::time_point> unpromptedAt;
  int unpromptedNode = -1;

  // The mutex guards everything declared from here on. `changed` is signalled for logged frames
  // and events, for requests to stop or close, and when the line closes.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  ControllerLine line;
  std::string path;
  bool lineOpen = false;
  bool stopRequested = false;
  bool closeRequested = false;
};

void Positioner::Impl::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex);
      // The flags are checked at the top of every pass, so a close asked for while a byte was
      // handled happens before the next read. Notifying here releases CloseLine, which waits for
      // lineOpen to turn false.
      if (stopRequested || closeRequested) {
        pty.Close();
        lineOpen = false;
        changed.notify_all();
        return;
      }
    }
    pollfd fds[2] = {{pty.MasterFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, PollTimeoutMs());
    // An eventfd stays readable while its counter is non-zero. Reading the counter lets the next
    // poll block again.
    if ((fds[1].revents & POLLIN) != 0) {
      DrainWake();
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ServeMaster();
    } else if (ready == 0) {
      std::lock_guard lock(mutex);
      line.AdvanceAll(Now());
    }
    SendUnpromptedIfDue();
  }
}

int Positioner::Impl::PollTimeoutMs() const {
  if (!unpromptedAt) {
    return kServicePeriodMs;
  }
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(*unpromptedAt - RealClock::now());
  // Example: a byte due in 12.4 ms truncates to 12, and adding 1 gives 13, so poll does not wake
  // just before the byte is due. A time already past gives a negative value, which clamps to 0.
  return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, kServicePeriodMs));
}

void Positioner::Impl::ServeMaster() {
  unsigned char byte = 0;
  switch (pty.ReadByte(&byte)) {
    case PtyLine::ReadStatus::kByte:
      HandleByte(byte);
      break;
    case PtyLine::ReadStatus::kHungUp:
      // With no client on the slave the master keeps reporting a hang-up. The pause keeps the loop
      // from spinning on it.
      Pause(kHangupPause);
      break;
    case PtyLine::ReadStatus::kNothing:
      break;
  }
}

void Positioner::Impl::HandleByte(unsigned char byte) {
  unpromptedAt.reset();  // the line is not quiet: a new exchange has begun
  ByteOutcome outcome;
  {
    std::lock_guard lock(mutex);
    // The lock is held only for Receive. The pauses and writes below run without it, so public
    // methods and Stop can take it meanwhile.
    outcome = line.Receive(byte, Now());
  }
  if (outcome.frameLogged) {
    changed.notify_all();
  }
  using Ms = std::chrono::milliseconds;
  // Pause returns false once a stop or close is requested. Whatever has not been sent by then is
  // skipped.
  if (outcome.echo && Pause(Ms(outcome.echoDelayMs))) {
    Send(EventKind::kEcho, std::string(1, static_cast<char>(*outcome.echo)), outcome.node);
  }
  if (!outcome.reply.empty() && Pause(Ms(outcome.replyDelayMs))) {
    Send(EventKind::kReply, outcome.reply, outcome.node);
  }
  if (outcome.drainBeforeClose) {
    WaitUntilClientRead();
  }
  // A closing line gets no unprompted byte; otherwise the quiet-line timer starts from the end of
  // this exchange.
  if (outcome.closeLine) {
    std::lock_guard lock(mutex);
    closeRequested = true;  // the loop closes the line before it reads again
  } else if (outcome.unpromptedAfterMs > 0) {
    unpromptedAt = RealClock::now() + Ms(outcome.unpromptedAfterMs);
    unpromptedNode = outcome.node;
  }
}

void Positioner::Impl::WaitUntilClientRead() {
  const auto start = RealClock::now();
  // Example: if the client has read everything at 30 ms, this returns at 50 ms. With a client that
  // reads nothing it returns at 1000 ms. A pause cut short returns at once.
  for (;;) {
    const auto waited = RealClock::now() - start;
    if ((waited >= kDrainSettle && pty.UnreadByClient() == 0) || waited >= kDrainLimit ||
        !Pause(kDrainPoll)) {
      return;
    }
  }
}

void Positioner::Impl::SendUnpromptedIfDue() {
  if (unpromptedAt && RealClock::now() >= *unpromptedAt) {
    // The timer is cleared before sending, so only one byte goes out per exchange until HandleByte
    // sets it again.
    unpromptedAt.reset();
    Send(EventKind::kUnprompted, kUnpromptedByte, unpromptedNode);
  }
}

void Positioner::Impl::Send(EventKind kind, const std::string& bytes, int node) {
  {
    std::lock_guard lock(mutex);
    // The event is recorded and announced before any byte is written, so a watcher sees it in
    // sending order.
    line.RecordSent(kind, bytes, node);
  }
  changed.notify_all();
  if (options.paceBaud == 0) {
    pty.Write(bytes, wakeFd);
    return;
  }
  // Ten bits per character: at 9600 baud each character takes about 1.04 ms. An interrupted pause
  // leaves the rest of the bytes unwritten.
  const std::chrono::duration<double> wireTime(10.0 / options.paceBaud);
  for (char c : bytes) {
    pty.Write(std::string_view(&c, 1), wakeFd);
    if (!Pause(wireTime)) {
      return;
    }
  }
}

// Real time, cut short by Stop() or CloseLine(); false when cut short.
bool Positioner::Impl::Pause(std::chrono::duration<double> duration) {
  std::unique_lock lock(mutex);
  const auto interrupted = [this] { return stopRequested || closeRequested; };
  // A zero or negative duration does not wait; it only reports whether an interruption is pending.
  if (duration.count() <= 0.0) {
    return !interrupted();
  }
  // wait_for with a predicate returns true when it ends interrupted, so the result is negated.
  return !changed.wait_for(lock, duration, interrupted);
}

// A close-after count of zero closes the line at once. Called with the mutex held.
void Positioner::Impl::CloseIfCountedDown() {
  Faults faults = line.faults();
  if (faults.closeAfterBytes != 0) {
    return;
  }
  // Setting the count to -1 keeps it from firing again, and faults() then reads -1 as documented.
  // Wake makes poll return so Run sees closeRequested.
  faults.closeAfterBytes = -1;
  line.SetFaults(faults);
  closeRequested = true;
  changed.notify_all();
  Wake();
}

void Positioner::Impl::RemoveLink() {
  if (options.linkPath.empty()) {
    return;
  }
  std::string device;
  {
    std::lock_guard lock(mutex);
    // The path is copied under the lock, and the link is removed without holding it.
    device = path;
  }
  RemoveLinkTo(options.linkPath, device);
}

void Positioner::Impl::Wake() const {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
}

void Positioner::Impl::DrainWake() const {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
}

Positioner::Positioner(Options options) : impl_(std::make_unique<Impl>(options)) {
  // A failed eventfd leaves -1 here. Start reports the failure, because a constructor cannot.
  impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Positioner::~Positioner() {
  // Stop joins the thread before the eventfd is closed, since the thread polls it.
  Stop();
  if (impl_->wakeFd >= 0) {
    ::close(impl_->wakeFd);
  }
}

bool Positioner::Start(std::string* error) {
  Impl& impl = *impl_;
  const auto fail = [error](const std::string& why) {
    if (error != nullptr) {
      *error = why;
    }
    return false;
  };
  if (const std::string why = CheckOptions(impl.options); !why.empty()) {
    return fail(why);
  }
  if (impl.wakeFd < 0) {
    return fail(std::string("eventfd: ") + std::strerror(errno));
  }
  if (LineOpen()) {
    return fail(kAlreadyStarted);
  }
  // The previous thread has already returned by this point, because lineOpen is cleared only as
  // Run exits.
  if (impl.thread.joinable()) {
    impl.thread.join();  // a line closed by CloseLine() has ended its thread
  }
  if (!impl.pty.Open(error)) {
    return false;
  }
  if (!impl.options.linkPath.empty() &&
      !PointLinkAt(impl.options.linkPath, impl.pty.Path(), error)) {
    // If the link fails, the terminal just opened is closed again, so Start leaves nothing open.
    impl.pty.Close();
    return false;
  }
  // unpromptedAt belongs to the service thread, so it is reset here while no such thread runs.
  impl.unpromptedAt.reset();
  {
    std::lock_guard lock(impl.mutex);
    impl.line.ResetFraming();  // a new device starts with no frame under way
    impl.path = impl.pty.Path();
    impl.lineOpen = true;
    impl.stopRequested = false;
    impl.closeRequested = false;
    impl.CloseIfCountedDown();  // faults set before the start apply from its first moment
  }
  // The thread holds a reference to impl. The destructor calls Stop, which joins the thread before
  // impl goes.
  impl.thread = std::thread([&impl] { impl.Run(); });
  return true;
}

void Positioner::Stop() {
  Impl& impl = *impl_;
  {
    std::lock_guard lock(impl.mutex);
    impl.stopRequested = true;
  }
  impl.changed.notify_all();
  impl.Wake();
  // The joinable check lets Stop run before Start or twice. The link is removed only after the
  // thread has closed the line.
  if (impl.thread.joinable()) {
    impl.thread.join();
  }
  impl.RemoveLink();
}

void Positioner::CloseLine() {
  Impl& impl = *impl_;
  std::unique_lock lock(impl.mutex);
  if (!impl.lineOpen) {
    return;
  }
  impl.closeRequested = true;
  impl.changed.notify_all();
  impl.Wake();
  // This waits for Run to close the terminal and clear lineOpen. The link stays, and the ended
  // thread is joined by the next Start.
  impl.changed.wait(lock, [&impl] { return !impl.lineOpen; });
}

void Positioner::Unplug() {
  CloseLine();
  impl_->RemoveLink();
}

bool Positioner::Plug(std::string* error) {
  // The line model is not rebuilt, so the axes keep their positions across an unplug and a plug.
  return Start(error);
}

bool Positioner::LineOpen() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->lineOpen;
}

std::string Positioner::DevicePath() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->path;
}

void Positioner::SetFaults(const Faults& faults) {
  ChangeFaults([&faults](Faults& inForce) { inForce = faults; });
}

void Positioner::ChangeFaults(const std::function<void(Faults&)>& change) {
  Impl& impl = *impl_;
  std::lock_guard lock(impl.mutex);
  Faults faults = impl.line.faults();
  change(faults);
  impl.line.SetFaults(faults);
  // When the line is closed, Start applies a count of zero as it opens.
  if (impl.lineOpen) {
    impl.CloseIfCountedDown();
  }
}

Faults Positioner::faults() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.faults();
}

void Positioner::SetEcho(bool echo) {
  std::lock_guard lock(impl_->mutex);
  impl_->line.SetEcho(echo);
}

std::vector<Frame> Positioner::Frames() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.Frames().Kept();
}

std::vector<Frame> Positioner::FramesSince(std::size_t first) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.Frames().Since(first);
}

void Positioner::ClearFrames() {
  std::lock_guard lock(impl_->mutex);
  impl_->line.ClearFrames();
}

bool Positioner::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  // Notified when HandleByte logs a frame. Returns false when the time-out passes first.
  return impl_->changed.wait_for(lock, timeout,
                                 [this, count] { return impl_->line.Frames().Total() >= count; });
}

std::vector<LineEvent> Positioner::EventsSince(std::size_t first, std::size_t* next) const {
  std::lock_guard lock(impl_->mutex);
  if (next != nullptr) {
    *next = impl_->line.Events().Total();
  }
  return impl_->line.Events().Since(first);
}

bool Positioner::WaitForEvents(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout,
                                 [this, count] { return impl_->line.Events().Total() >= count; });
}

std::size_t Positioner::BytesReceived() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.BytesReceived();
}

double Positioner::AxisDegrees(int node) const {
  std::lock_guard lock(impl_->mutex);
  // Axis is handed the current time and returns null for a node with no controller.
  const AxisMotion* axis = impl_->line.Axis(node, impl_->Now());
  return axis ? axis->Degrees() : 0.0;
}

int Positioner::AxisCount(int node) const {
  std::lock_guard lock(impl_->mutex);
  const AxisMotion* axis = impl_->line.Axis(node, impl_->Now());
  const AxisConfig* config = impl_->line.Config(node);
  // The count is derived from the degrees using the first two limit fields, the factory CCW and CW
  // counts.
  return axis ? CountForDegrees(axis->Degrees(), config->fields[0], config->fields[1]) : -1;
}

double Positioner::AxisSpeedDegPerSec(int node) const {
  std::lock_guard lock(impl_->mutex);
  const AxisMotion* axis = impl_->line.Axis(node, impl_->Now());
  return axis ? axis->DegPerSec() : 0.0;
}

bool Positioner::AxisMoving(int node) const {
  std::lock_guard lock(impl_->mutex);
  const AxisMotion* axis = impl_->line.Axis(node, impl_->Now());
  return axis != nullptr && axis->Moving();
}

bool Positioner::SetAxisDegrees(int node, double degrees) {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.SetAxisDegrees(node, degrees, impl_->Now());
}

bool Positioner::HasNode(int node) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.Config(node) != nullptr;
}

}  // namespace qm4sim
