#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <type_traits>

#include "control/panel_state.h"
#include "panel/line_panel.h"
#include "panel/line_side.h"
#include "support/wait_until.h"

namespace quillon::testing {

// What a test reads of the panel's state, copied on the line thread.
struct PanelStateCopy {
  AxisState pan{AxisId::Pan};
  AxisState tilt{AxisId::Tilt};
  std::string lastCommandText;
  int feedbackEnabled = 0;
  int linkOk = 0;
  int echoEnabled = 0;
  LimitsReply limitsReply;

  const AxisState& Axis(AxisId axis) const { return axis == AxisId::Pan ? pan : tilt; }
};

// A test's own client of the panel on its line thread. What lives there (the core,
// the port a test handed it, a scripted controller on that port) is read and changed
// only through On(), which runs on the line thread; Settle() waits, on conditions,
// until every job handed to the panel so far has ended and everything it told its
// clients has been taken by the test's thread (a Qt event loop must be turning there
// while it waits, as WaitUntil's pause does in the Qt tests).
class LineProbe {
 public:
  explicit LineProbe(LinePanel& line) : line_(line), client_(line, &context_, &listener_) {}

  bool Settle() {
    auto ended = std::make_shared<bool>(false);
    Job job;
    job.run = [](LineSide&) {};
    job.done = [ended](Outcome) { *ended = true; };
    client_.Post(std::move(job));
    return WaitUntil([ended] { return *ended; });
  }

  // Runs `work` on the line thread in its turn and gives back what it returns.
  template <typename Work>
  auto On(Work work) -> std::invoke_result_t<Work, LineSide&> {
    using Result = std::invoke_result_t<Work, LineSide&>;
    if constexpr (std::is_void_v<Result>) {
      line_.Call([&](LineSide& side) { work(side); });
    } else {
      Result result{};
      line_.Call([&](LineSide& side) { result = work(side); });
      return result;
    }
  }

  PanelStateCopy State() {
    return On([](LineSide& side) {
      const PanelState& s = side.core().state();
      PanelStateCopy copy;
      copy.pan = s.pan;
      copy.tilt = s.tilt;
      copy.lastCommandText = s.lastCommandText;
      copy.feedbackEnabled = s.feedbackEnabled;
      copy.linkOk = s.link.linkOk;
      copy.echoEnabled = s.link.echoEnabled;
      copy.limitsReply = s.limitsReply;
      return copy;
    });
  }

  bool TickArmed() {
    return On([](LineSide& side) { return side.TickArmed(); });
  }

 private:
  LinePanel& line_;
  QObject context_;
  PanelListener listener_;
  PanelClient client_;
};

}  // namespace quillon::testing
