#include "sim/positioner.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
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
constexpr char kAlreadyStarted[] = "the simulated line is already running";

std::shared_ptr<Clock> ClockOrSteady(std::shared_ptr<Clock> clock) {
  return clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

}  // namespace

struct Positioner::Impl {
  explicit Impl(const Options& options)
      : options(options), clock(ClockOrSteady(options.clock)), line(options, clock->NowSeconds()) {}

  double Now() const { return clock->NowSeconds(); }
  void Run();
  void ServeMaster();
  void HandleByte(unsigned char byte);
  void Send(const std::string& bytes);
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
      if (stopRequested || closeRequested) {
        pty.Close();
        lineOpen = false;
        changed.notify_all();
        return;
      }
    }
    pollfd fds[2] = {{pty.MasterFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, kServicePeriodMs);
    if ((fds[1].revents & POLLIN) != 0) {
      DrainWake();
    }
    if (ready == 0) {
      std::lock_guard lock(mutex);
      line.AdvanceAll(Now());
    } else if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ServeMaster();
    }
  }
}

void Positioner::Impl::ServeMaster() {
  unsigned char byte = 0;
  switch (pty.ReadByte(&byte)) {
    case PtyLine::ReadStatus::kByte:
      HandleByte(byte);
      break;
    case PtyLine::ReadStatus::kHungUp:
      Pause(kHangupPause);
      break;
    case PtyLine::ReadStatus::kNothing:
      break;
  }
}

void Positioner::Impl::HandleByte(unsigned char byte) {
  ByteOutcome outcome;
  {
    std::lock_guard lock(mutex);
    outcome = line.Receive(byte, Now());
  }
  if (outcome.frameLogged) {
    changed.notify_all();
  }
  using Ms = std::chrono::milliseconds;
  if (outcome.echo && Pause(Ms(outcome.echoDelayMs))) {
    Send(std::string(1, static_cast<char>(*outcome.echo)));
  }
  if (!outcome.reply.empty() && Pause(Ms(outcome.replyDelayMs))) {
    Send(outcome.reply);
  }
  if (outcome.closeLine) {
    std::lock_guard lock(mutex);
    closeRequested = true;  // the loop closes the line before it reads again
  }
}

void Positioner::Impl::Send(const std::string& bytes) {
  const std::chrono::duration<double> wireTime(options.paceBaud ? 10.0 / options.paceBaud : 0.0);
  for (char c : bytes) {
    pty.WriteByte(static_cast<unsigned char>(c), wakeFd);
    if (options.paceBaud != 0 && !Pause(wireTime)) {
      return;
    }
  }
}

// Real time, cut short by Stop() or CloseLine(); false when cut short.
bool Positioner::Impl::Pause(std::chrono::duration<double> duration) {
  std::unique_lock lock(mutex);
  const auto interrupted = [this] { return stopRequested || closeRequested; };
  if (duration.count() <= 0.0) {
    return !interrupted();
  }
  return !changed.wait_for(lock, duration, interrupted);
}

// A close-after count of zero closes the line at once. Called with the mutex held.
void Positioner::Impl::CloseIfCountedDown() {
  Faults faults = line.faults();
  if (faults.closeAfterBytes != 0) {
    return;
  }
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
  impl_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Positioner::~Positioner() {
  Stop();
  if (impl_->wakeFd >= 0) {
    ::close(impl_->wakeFd);
  }
}

bool Positioner::Start(std::string* error) {
  Impl& impl = *impl_;
  if (impl.wakeFd < 0) {
    if (error != nullptr) {
      *error = std::string("eventfd: ") + std::strerror(errno);
    }
    return false;
  }
  {
    std::lock_guard lock(impl.mutex);
    if (impl.lineOpen) {
      if (error != nullptr) {
        *error = kAlreadyStarted;
      }
      return false;
    }
  }
  if (impl.thread.joinable()) {
    impl.thread.join();  // a line closed by CloseLine() has ended its thread
  }
  if (!impl.pty.Open(error)) {
    return false;
  }
  if (!impl.options.linkPath.empty() &&
      !PointLinkAt(impl.options.linkPath, impl.pty.Path(), error)) {
    impl.pty.Close();
    return false;
  }
  {
    std::lock_guard lock(impl.mutex);
    impl.line.ResetFraming();  // a new device starts with no frame under way
    impl.path = impl.pty.Path();
    impl.lineOpen = true;
    impl.stopRequested = false;
    impl.closeRequested = false;
    impl.CloseIfCountedDown();  // faults set before the start apply from its first moment
  }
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
  impl.changed.wait(lock, [&impl] { return !impl.lineOpen; });
}

void Positioner::Unplug() {
  CloseLine();
  impl_->RemoveLink();
}

bool Positioner::Plug(std::string* error) {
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
  Impl& impl = *impl_;
  std::lock_guard lock(impl.mutex);
  impl.line.SetFaults(faults);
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
  return impl_->line.Frames();
}

std::vector<Frame> Positioner::FramesSince(std::size_t first) const {
  std::lock_guard lock(impl_->mutex);
  const std::vector<Frame>& frames = impl_->line.Frames();
  if (first >= frames.size()) {
    return {};
  }
  return std::vector<Frame>(frames.begin() + static_cast<std::ptrdiff_t>(first), frames.end());
}

void Positioner::ClearFrames() {
  std::lock_guard lock(impl_->mutex);
  impl_->line.ClearFrames();
}

bool Positioner::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout,
                                 [this, count] { return impl_->line.Frames().size() >= count; });
}

std::size_t Positioner::BytesReceived() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->line.BytesReceived();
}

double Positioner::AxisDegrees(int node) const {
  std::lock_guard lock(impl_->mutex);
  const AxisMotion* axis = impl_->line.Axis(node, impl_->Now());
  return axis ? axis->Degrees() : 0.0;
}

int Positioner::AxisCount(int node) const {
  std::lock_guard lock(impl_->mutex);
  const AxisMotion* axis = impl_->line.Axis(node, impl_->Now());
  const AxisConfig* config = impl_->line.Config(node);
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

void Positioner::SetAxisDegrees(int node, double degrees) {
  std::lock_guard lock(impl_->mutex);
  impl_->line.SetAxisDegrees(node, degrees, impl_->Now());
}

}  // namespace qm4sim
