// The scenarios against the simulated positioner on a pseudo-terminal.
#include "scenarios/panel_on_a_line.h"
#include "support/sim_panel.h"

namespace quillon::testing {

namespace {

// Adapts SimPanel to PanelOnALine. Every accessor hands out SimPanel's own members, so the core,
// host and driver a scenario touches are the ones wired to the simulator.
class SimLine : public PanelOnALine {
 public:
  // Options must be filled before panel_.Start(). Index 0 is pan and index 1 tilt, and only tilt's
  // node is taken from the config.
  bool Start(const LineConfig& config) {
    for (std::size_t i = 0; i < 2; ++i) {
      panel_.options.axes[i].fields = kLineFields[i];
      panel_.options.axes[i].initialDegrees = kLineStartDegrees[i];
    }
    panel_.options.axes[1].node = config.tiltNode;
    panel_.options.echo = config.echo;
    return panel_.Start();
  }

  ~SimLine() override { panel_.Stop(); }

  PanelCore& core() override { return panel_.core; }
  RecordingPanelHost& host() override { return panel_.host; }
  PanelDriver& drive() override { return panel_.drive; }

  void Place(int node, double degrees) override { panel_.sim->SetAxisDegrees(node, degrees); }

  // Builds a fresh Faults on each call, so switching replaces any earlier fault and kNone clears
  // them all.
  void Switch(LineFault fault) override {
    qm4sim::Faults faults;
    faults.silent = fault == LineFault::kSilent;
    faults.shortReply = fault == LineFault::kShortReply;
    faults.missingComma = fault == LineFault::kMissingComma;
    faults.nonDigitField = fault == LineFault::kNonDigitField;
    faults.silentFeedback = fault == LineFault::kSilentFeedback;
    panel_.sim->SetFaults(faults);
  }

  std::vector<std::string> NewFrames(std::size_t expected) override {
    return panel_.NewFrames(expected);
  }

  std::size_t BytesReceived() override { return panel_.sim->BytesReceived(); }

  // Settles the panel first, so the degrees reported are those at standstill.
  std::optional<double> SettledDegrees(int node) override {
    panel_.Settle();
    return panel_.sim->AxisDegrees(node);
  }

 private:
  SimPanel panel_;
};

}  // namespace

// Returns null when the simulated panel fails to start.
std::unique_ptr<PanelOnALine> StartPanelOnALine(const LineConfig& config) {
  auto line = std::make_unique<SimLine>();
  if (!line->Start(config)) {
    return nullptr;
  }
  return line;
}

}  // namespace quillon::testing
