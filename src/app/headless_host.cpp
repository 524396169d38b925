#include "app/headless_host.h"

#include "app/log_line.h"
#include "ui/panel_exchange.h"
#include "ui/panel_routes.h"

namespace quillon {

namespace {

constexpr char kPortName[] = "COM1";
constexpr std::uint32_t kBaudRate = 9600;
constexpr int kEchoEnabled = 1;
constexpr int kStartupScrollPos = 10;

int Index(AxisId axis) {
  return axis == AxisId::Pan ? 0 : 1;
}

}  // namespace

HeadlessHost::HeadlessHost(SerialPort& port, std::string devicePath)
    : port_(port),
      devicePath_(std::move(devicePath)),
      controls_(PanelDialogTemplate()),
      core_(port, *this),
      tick_([this](unsigned id) { core_.OnTick(id); }) {
  reopen_.setSingleShot(true);
  QObject::connect(&reopen_, &QTimer::timeout, &reopen_, [this] { TryOpen(); });
  QObject::connect(&watch_, &QTimer::timeout, &watch_, [this] { core_.WatchLine(); });
}

HeadlessHost::~HeadlessHost() {
  tick_.timer().stop();
  reopen_.stop();
  watch_.stop();
}

void HeadlessHost::Start() {
  UpdateData(false);
  core_.state().ApplyStartupValues();
  for (AxisId axis : kAxes) {
    scroll_[Index(axis)] = kStartupScrollPos;
  }
  UpdateData(false);
  TryOpen();
}

void HeadlessHost::TryOpen() {
  if (shutDown_) {
    return;
  }
  std::vector<std::string> messages;
  openMessages_ = &messages;
  core_.state().link.linkOk = 1;
  opened_ = core_.OpenPort(kPortName, kBaudRate, kEchoEnabled);
  openMessages_ = nullptr;
  const std::string port = std::string(kPortName) + " (" + devicePath_ + ")";
  if (opened_) {
    LogLine(port + " open at 9600 baud with echo");
    lastOpenFailure_.clear();
    watch_.start(kLineWatchPeriodMs);
    return;
  }
  if (messages != lastOpenFailure_) {
    for (const std::string& m : messages) {
      LogLine(m);
    }
    LogLine(port + " cannot be opened; trying again every 2 s");
    lastOpenFailure_ = messages;
  }
  reopen_.start(kReopenPeriodMs);
}

bool HeadlessHost::LineReady() {
  return opened_ && !core_.LineLost();
}

void HeadlessHost::LineStateChanged() {
  const bool lost = core_.LineLost();
  if (lost != lineLost_) {
    lineLost_ = lost;
    LogLine((lost ? "no line: " : "line back: ") + core_.LineDevice());
  }
}

void HeadlessHost::Shutdown() {
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  reopen_.stop();
  watch_.stop();
  if (opened_ && core_.AnyAxisMoving() && !core_.LineLost()) {
    LogLine("stopping both axes");
  }
  if (opened_) {
    core_.StopIfMoving();
  }
  tick_.timer().stop();
  core_.OnDestroy();
  port_.Close();
}

void HeadlessHost::Type(int controlId, const std::string& text) {
  controls_.SetText(controlId, text);
}

void HeadlessHost::Click(int controlId) {
  controls_.ClickRadio(controlId);
  RouteClick(core_, controlId);
}

bool HeadlessHost::UpdateData(bool toFields) {
  HostMessages messages(*this);
  DataExchange dx(toFields, controls_, messages);
  ExchangePanel(dx, core_.state());
  return !dx.failed();
}

void HeadlessHost::ShowMessage(const std::string& text) {
  if (openMessages_ != nullptr) {
    openMessages_->push_back(text);
    return;
  }
  LogLine(text);
}

int HeadlessHost::SetTimer(int id, int periodMs) {
  return tick_.Set(id, periodMs);
}

void HeadlessHost::KillTimer(int id) {
  tick_.Kill(id);
}

int HeadlessHost::GetScrollPos(AxisId axis) {
  return scroll_[Index(axis)];
}

void HeadlessHost::SetScrollPos(AxisId axis, int pos) {
  // A bar keeps its thumb within its range.
  const AxisState& a = core_.state().Axis(axis);
  scroll_[Index(axis)] = pos < a.speedMin ? a.speedMin : (pos > a.speedMax ? a.speedMax : pos);
}

}  // namespace quillon
