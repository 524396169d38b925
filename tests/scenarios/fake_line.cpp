// The scenarios on the in-memory port, its controllers answering from canned replies.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scenarios/panel_on_a_line.h"
#include "support/frame_grammar.h"
#include "support/panel_fixture.h"

namespace quillon::testing {
namespace {

// The count a controller with these limits reports at `degrees`.
int CountAt(int node, double degrees) {
  const std::array<int, 4>& f = kLineFields[static_cast<std::size_t>(node - 1)];
  const long count = std::lround(f[0] + degrees / 360.0 * (f[1] - f[0]));
  return static_cast<int>(std::clamp(count, 0L, 999L));
}

std::string ThreeDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", value);
  return text;
}

class FakeLine : public PanelOnALine {
 public:
  // The in-memory port echoes whatever is written, so a controller at node 0 changes
  // nothing here; a line without echo is opened as such.
  bool Start(const LineConfig& config) {
    for (int node : {1, 2}) {
      Place(node, kLineStartDegrees[static_cast<std::size_t>(node - 1)]);
    }
    echo_ = config.echo;
    Answer();
    return panel_.Start(config.echo ? 1 : 0);
  }

  PanelCore& core() override { return panel_.core; }
  RecordingPanelHost& host() override { return panel_.host; }
  PanelDriver& drive() override { return panel_.drive; }

  void Place(int node, double degrees) override {
    counts_[static_cast<std::size_t>(node - 1)] = CountAt(node, degrees);
    Answer();
  }

  void Switch(LineFault fault) override {
    fault_ = fault;
    Answer();
  }

  // The port keeps what was written as one string; cut it where the controllers would.
  std::vector<std::string> NewFrames(std::size_t /*expected*/) override {
    std::vector<std::string> frames;
    const std::string& written = panel_.port.written;
    for (; next_ < written.size(); ++next_) {
      const char byte = written[next_];
      if (byte >= 0x40 && byte <= 0x60 && !pending_.empty()) {
        frames.push_back(pending_);  // cut short by the next address
        pending_.clear();
      }
      pending_.push_back(byte);
      if (ClassifyFrame(pending_) == FrameShape::kWhole) {
        frames.push_back(pending_);
        pending_.clear();
      }
    }
    return frames;
  }

  std::size_t BytesReceived() override { return panel_.port.written.size(); }
  std::optional<double> SettledDegrees(int /*node*/) override { return std::nullopt; }

 private:
  // The canned replies as the controllers give them with the fault in force.
  void Answer() {
    panel_.port.echo = echo_ && fault_ != LineFault::kSilent;
    for (int node : {1, 2}) {
      const std::array<int, 4>& f = kLineFields[static_cast<std::size_t>(node - 1)];
      std::string limits = FakeController::Limits(ThreeDigits(f[0]), ThreeDigits(f[1]),
                                                  ThreeDigits(f[2]), ThreeDigits(f[3]));
      std::string feedback = "S" + ThreeDigits(counts_[static_cast<std::size_t>(node - 1)]);
      switch (fault_) {
        case LineFault::kNone:
          break;
        case LineFault::kSilent:
          limits.clear();
          feedback.clear();
          break;
        case LineFault::kShortReply:
          limits.pop_back();
          feedback.pop_back();
          break;
        case LineFault::kMissingComma:
          limits[30] = ';';
          break;
        case LineFault::kNonDigitField:
          limits.replace(2, 3, "02A");
          break;
        case LineFault::kSilentFeedback:
          feedback.clear();
          break;
      }
      panel_.controller.limitsReply[node] = limits;
      panel_.controller.feedbackReply[node] = feedback;
    }
  }

  FakePanel panel_;
  LineFault fault_ = LineFault::kNone;
  bool echo_ = true;
  std::array<int, 2> counts_{};
  std::size_t next_ = 0;
  std::string pending_;
};

}  // namespace

std::unique_ptr<PanelOnALine> StartPanelOnALine(const LineConfig& config) {
  auto line = std::make_unique<FakeLine>();
  if (!line->Start(config)) {
    ADD_FAILURE() << "the in-memory port did not open";
    return nullptr;
  }
  return line;
}

}  // namespace quillon::testing
