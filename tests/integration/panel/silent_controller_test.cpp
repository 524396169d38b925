// A controller that falls silent does not own the line: its reads back off, and the
// other axis's go-to is steered at the tick rate and ends at its target with its stop.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "integration/panel/line_rig.h"
#include "panel/panel_exchange.h"
#include "support/sim_options.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

constexpr const AxisControlIds& kPan = kPanTraits.controls;
constexpr const AxisControlIds& kTilt = kTiltTraits.controls;

TEST(SilentControllerTest, TheOtherAxisGotoEndsAtItsTargetWithItsStop) {
  LineRig rig(MidTravel());
  ASSERT_TRUE(rig.Start());
  rig.Click(kTilt.feedbackButton);
  rig.Click(kPan.directionCw);  // polled on every tick while it jogs
  ASSERT_TRUE(WaitUntil([&] { return rig.probe->State().pan.limitsKnown == 1; }));
  qm4sim::Faults deaf;
  deaf.faultNode = 1;
  deaf.silent = true;  // its transmitter died; it still obeys what it hears
  rig.sim.SetFaults(deaf);
  // One failed reading makes it silent (its two messages); its reads then back off.
  ASSERT_TRUE(WaitUntil([&] { return rig.messages.size() >= 2; }, 10s));
  const std::size_t said = rig.messages.size();

  const std::size_t first = rig.sim.Frames().size();
  Job go;
  go.run = [](LineSide& side) {
    side.Type(kTilt.gotoTarget, "100");
    side.Click(kTilt.gotoGo);
  };
  rig.Post(std::move(go));
  ASSERT_TRUE(WaitUntil([&] { return rig.probe->State().tilt.gotoTimerSlot == -1; }, 30s))
      << "the tilt go-to did not end by itself";
  const Texts frames = rig.WholeFramesSince(first);
  int tiltSteps = 0;
  int tiltStops = 0;
  int panReads = 0;
  for (const std::string& f : frames) {
    tiltSteps += f.rfind("B>", 0) == 0 || f.rfind("B<", 0) == 0 ? 1 : 0;
    tiltStops += f == "Bs128" ? 1 : 0;
    panReads += f == "Af" ? 1 : 0;
  }
  EXPECT_GE(tiltSteps, 3);
  EXPECT_EQ(tiltStops, 2) << "the go-to ends with its two stops";
  EXPECT_EQ(panReads, 0) << "no read of the silent controller while the other go-to runs";
  EXPECT_NEAR(rig.sim.AxisDegrees(2), 100.0, 1.0);
  EXPECT_EQ(rig.messages.size(), said) << "the silent controller is not announced again";
  rig.Stop();
}

}  // namespace
}  // namespace quillon::testing
