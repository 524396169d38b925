/*
 * Keeps the panel's side on the line thread: the core that talks to the port, the controls held in
 * memory, the scroll positions, the tick timers and the line watch. Timer callbacks run core
 * operations through RunOperation and then AfterJob, which sends recorded observations to
 * observing mailboxes before publishing a fresh view to every mailbox. Messages and beeps raised
 * by the core go to all mailboxes, or into a caller's list while Open runs. The core's observer is
 * installed only while some subscribed mailbox observes.
 */
#include "panel/line_side.h"

#include <algorithm>

#include "panel/line_panel.h"
#include "panel/panel_exchange.h"
#include "panel/panel_routes.h"

namespace quillon {

LineSide::LineSide(SerialPort& port, const LineInterrupt& interrupt)
    : port_(port), controls_(PanelDialogTemplate()), core_(port, *this), tick_([this](unsigned id) {
        // While ticksHeld_ is set, a firing tick is dropped rather than run, without stopping its
        // timer.
        if (!ticksHeld_) {
          Tick(id);
        }
      }) {
  // The core's link watches the panel's interrupt, so a queued stop can cut short a wait on the
  // line. The destructor detaches it again.
  core_.state().link.SetInterrupt(&interrupt);
  controls_.onFocus = [this](int id) {
    focus_ = id;
    PublishView();  // the failing text as typed, before anything puts the stored value back
  };
  QObject::connect(&watch_, &QTimer::timeout, &watch_,
                   [this] { RunTimed([this] { core_.WatchLine(); }); });
}

LineSide::~LineSide() {
  tick_.timer().stop();
  watch_.stop();
  core_.SetObserver(nullptr);
  core_.state().link.SetInterrupt(nullptr);
}

void LineSide::Tick(unsigned id) {
  RunTimed([this, id] { core_.OnTick(id); });
}

void LineSide::RunTimed(const std::function<void()>& work) {
  if (shutDown_) {
    return;
  }
  // Whether or not the operation completed, AfterJob follows.
  core_.RunOperation(work);
  AfterJob();
}

void LineSide::ShowConstructionValues() {
  UpdateData(false);
}

void LineSide::ApplyStartup() {
  core_.state().ApplyStartupValues();
  scroll_.fill(kStartupScrollPos);
  UpdateData(false);
}

bool LineSide::Open(const std::string& portName, std::uint32_t baudRate, int echoEnabled,
                    std::vector<std::string>* messages) {
  // Messages raised while opening go into the caller's list instead of to the mailboxes, and
  // capture_ is cleared before the view is published.
  capture_ = messages;
  core_.state().link.linkOk = 1;
  opened_ = core_.OpenPort(portName, baudRate, echoEnabled);
  capture_ = nullptr;
  if (opened_) {
    watch_.start(kLineWatchPeriodMs);
  }
  PublishView();
  return opened_;
}

void LineSide::Shutdown() {
  if (shutDown_) {
    return;
  }
  watch_.stop();
  // Motion is stopped before shutDown_ is set. From then on, timer callbacks do nothing and a
  // second Shutdown returns at once.
  if (opened_) {
    core_.StopIfMoving();
  }
  shutDown_ = true;
  tick_.timer().stop();
  core_.OnDestroy();
  port_.Close();
  PublishView();
}

void LineSide::TakeInput(int controlId, std::uint64_t serial) {
  // Serial 0 records nothing. A control in a radio group is keyed by the group's first id, and
  // only the highest serial is kept, so an older input never lowers it.
  if (serial == 0) {
    return;
  }
  const int group = controls_.GroupFirst(controlId);
  std::uint64_t& taken = inputTaken_[group != kNoId ? group : controlId];
  taken = std::max(taken, serial);
}

void LineSide::Type(int controlId, const std::string& text) {
  controls_.SetText(controlId, text);
}

void LineSide::Click(int controlId) {
  controls_.ClickRadio(controlId);
  RouteClick(core_, controlId);
}

// The result tells whether every item passed. Towards the fields, a failing item raises its
// message through HostMessages into ShowMessage.
bool LineSide::UpdateData(bool toFields) {
  HostMessages messages(*this);
  DataExchange dx(toFields, controls_, messages);
  ExchangePanel(dx, core_.state());
  if (!toFields) {
    PublishView();
  }
  return !dx.failed();
}

void LineSide::ShowMessage(const std::string& text) {
  if (capture_ != nullptr) {
    capture_->push_back(text);
    return;
  }
  FlushObservations();  // the monitor shows the frame that raised it first
  for (const std::shared_ptr<Mailbox>& m : mailboxes_) {
    m->Deliver([text](PanelListener& l) { l.OnMessage(text); });
  }
}

void LineSide::Beep() {
  for (const std::shared_ptr<Mailbox>& m : mailboxes_) {
    m->Deliver([](PanelListener& l) { l.OnBeep(); });
  }
}

void LineSide::LineStateChanged() {
  PublishView();
}

int LineSide::SetTimer(int id, int periodMs) {
  return tick_.Set(id, periodMs);
}

void LineSide::KillTimer(int id) {
  tick_.Kill(id);
}

int LineSide::GetScrollPos(AxisId axis) {
  return scroll_[AxisIndex(axis)];
}

void LineSide::SetScrollPos(AxisId axis, int pos) {
  // A bar keeps its thumb within its range.
  const AxisState& a = core_.state().Axis(axis);
  // With speedMin 1 and speedMax 10, a position of 15 is stored as 10.
  scroll_[AxisIndex(axis)] = std::clamp(pos, a.speedMin, a.speedMax);
}

PanelView LineSide::View() {
  PanelView view;
  view.serial = ++views_;
  view.texts = controls_.texts();
  view.radios = controls_.radios();
  view.checks = controls_.checks();
  view.scroll = scroll_;
  view.inputTaken = inputTaken_;
  view.focus = focus_;
  view.lineOpen = opened_ && !shutDown_;
  view.lineLost = core_.LineLost();
  view.device = core_.LineDevice();
  const PanelState& s = core_.state();
  for (AxisId axis : kAxes) {
    const AxisState& a = s.Axis(axis);
    PanelView::Axis& v = view.axes[AxisIndex(axis)];
    // A default time point means the position was never read.
    v.positionKnown = a.positionReadAt != std::chrono::steady_clock::time_point{};
    v.position = a.position;
    v.limitsKnown = a.limitsKnown != 0;
    v.ccwLimit = a.ccwLimit();
    v.cwLimit = a.cwLimit();
    v.gotoRunning = a.gotoTimerSlot > 0;
    v.gotoTarget = a.gotoTarget;
    v.direction = a.direction;
    v.moving = a.motionSent;
    v.speedStep = a.speedStep;
  }
  return view;
}

void LineSide::PublishView() {
  if (mailboxes_.empty()) {
    // focus_ is cleared even with no mailbox, so a focus request is not carried into a later view.
    focus_ = kNoId;
    return;
  }
  // One shared view goes to every mailbox, and each coalesces it with any view still waiting
  // there.
  auto view = std::make_shared<const PanelView>(View());
  focus_ = kNoId;  // said once
  for (const std::shared_ptr<Mailbox>& m : mailboxes_) {
    m->DeliverView(view);
  }
}

void LineSide::AfterJob() {
  FlushObservations();
  PublishView();
}

void LineSide::FlushObservations() {
  if (!observed_ || recorder_.Empty()) {
    return;
  }
  auto events = std::make_shared<const std::vector<ObservedEvent>>(recorder_.Take());
  for (const std::shared_ptr<Mailbox>& m : mailboxes_) {
    if (m->observes()) {
      m->Deliver([events](PanelListener& l) { l.OnObserved(*events); });
    }
  }
}

void LineSide::AddMailbox(const std::shared_ptr<Mailbox>& mailbox) {
  mailboxes_.push_back(mailbox);
  if (mailbox->observes()) {
    // A view opened late still knows the factory limits read before it.
    ObservationRecorder known;
    for (AxisId axis : kAxes) {
      const AxisState& a = core_.state().Axis(axis);
      if (a.limitsKnown != 0) {
        known.OnLimits(axis, a.ccwLimit(), a.cwLimit());
      }
    }
    if (!known.Empty()) {
      auto events = std::make_shared<const std::vector<ObservedEvent>>(known.Take());
      mailbox->Deliver([events](PanelListener& l) { l.OnObserved(*events); });
    }
  }
  // The new mailbox gets a view of its own; the others are not sent one.
  UpdateObserver();
  auto view = std::make_shared<const PanelView>(View());
  mailbox->DeliverView(view);
}

void LineSide::RemoveMailbox(const std::shared_ptr<Mailbox>& mailbox) {
  std::erase(mailboxes_, mailbox);
  UpdateObserver();
}

void LineSide::UpdateObserver() {
  const bool wanted = std::any_of(mailboxes_.begin(), mailboxes_.end(),
                                  [](const std::shared_ptr<Mailbox>& m) { return m->observes(); });
  if (wanted != observed_) {
    observed_ = wanted;
    // Events recorded before a switch are discarded, so a newly installed observer starts empty.
    recorder_.Take();
    core_.SetObserver(wanted ? &recorder_ : nullptr);
  }
}

}  // namespace quillon
