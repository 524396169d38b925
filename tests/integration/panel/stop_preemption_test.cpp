// Every kind of stop against every kind of wait on the line: the stop goes before what
// is queued, ends the wait under way (after a short grace for an answer that is due)
// and reaches the controllers whole, first among whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "app/headless_host.h"
#include "integration/panel/line_rig.h"
#include "panel/panel_exchange.h"
#include "remote/line_runner.h"
#include "support/sim_options.h"

namespace quillon::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Texts = std::vector<std::string>;

// Control ids of each axis, used to click the panel's buttons and type into its go-to field.
constexpr const AxisControlIds& kPan = kPanTraits.controls;
constexpr const AxisControlIds& kTilt = kTiltTraits.controls;

// The six ways a stop is asked for: three panel buttons, the remote protocol's S command, closing
// the panel, and a termination signal to the headless host.
enum class StopKind { StopBothAxis, PanStopRadio, PanGotoStop, ProtocolStop, Closing, Signal };
// Where the line is caught when the stop is asked: waiting for an echo that never comes, waiting
// for a reading's reply, holding an operation queued behind a read, or steering a go-to.
enum class Wait { EchoFromSilentController, ReplyDue, QueuedOperation, RunningGoto };

struct StopCase {
  StopKind kind;
  Wait wait;
};

// These names are joined into test names, and gtest allows only letters, digits and underscores
// there; ProtocolStop prints as ProtocolS and Signal as Sigterm.
const char* Name(StopKind kind) {
  switch (kind) {
    case StopKind::StopBothAxis:
      return "StopBothAxis";
    case StopKind::PanStopRadio:
      return "PanStopRadio";
    case StopKind::PanGotoStop:
      return "PanGotoStop";
    case StopKind::ProtocolStop:
      return "ProtocolS";
    case StopKind::Closing:
      return "Closing";
    case StopKind::Signal:
      return "Sigterm";
  }
  return "";
}

const char* Name(Wait wait) {
  switch (wait) {
    case Wait::EchoFromSilentController:
      return "EchoFromSilentController";
    case Wait::ReplyDue:
      return "ReplyDue";
    case Wait::QueuedOperation:
      return "QueuedOperation";
    case Wait::RunningGoto:
      return "RunningGoto";
  }
  return "";
}

// Lets gtest print a failing case as, for example, "PanGotoStop during ReplyDue" instead of its
// raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << Name(c.kind) << " during " << Name(c.wait);
}

// The stop frames each kind sends, in order: tilt first when both are stopped.
Texts StopFrames(StopKind kind) {
  // Only the two pan buttons stop pan alone; every other kind stops both axes.
  if (kind == StopKind::PanStopRadio || kind == StopKind::PanGotoStop) {
    return {"As128"};
  }
  return {"Bs128", "As128"};
}

// A stop frame has five characters with 's' second, as in "As128"; a jog such as "B>010" and the
// read "Af" do not match.
bool IsStopFrame(const std::string& frame) {
  return frame.size() == 5 && frame[1] == 's';
}

class StopPreemptionTest : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.Start());
    // The runner and headless host are both built on the started rig's line, so Start must succeed
    // first.
    runner =
        std::make_unique<remote::LineRunner>(*rig.line, &rig.context, remote::RemoteSettings{});
    headless = std::make_unique<HeadlessHost>(*rig.line, "the simulator");
    // Both axes read once (their limits known), and pan jogging clockwise: every kind of
    // stop, closing included, has an axis to stop.
    rig.Click(kPan.feedbackButton);
    rig.Click(kTilt.feedbackButton);
    rig.Click(kPan.directionCw);
    // Lets the start-up reads and the jog go out first, so each case begins from a settled line.
    ASSERT_TRUE(rig.probe->Settle());
  }

  // The host and runner were built on rig.line, so they are released before rig.Stop and neither
  // is left once the line stops.
  void TearDown() override {
    headless.reset();
    runner.reset();
    rig.Stop();
  }

  // Puts the line into the wait the case names, and returns once it waits there.
  void EnterWait(Wait wait) {
    const std::size_t bytes = rig.sim.BytesReceived();
    qm4sim::Faults faults;
    // Node 1 is pan's controller, so each fault set below affects pan only.
    faults.faultNode = 1;
    switch (wait) {
      case Wait::EchoFromSilentController:
      case Wait::QueuedOperation:
        faults.silent = true;  // pan's transmitter dies; it still obeys what it hears
        rig.sim.SetFaults(faults);
        rig.Click(kPan.feedbackButton);
        // The tilt jog is clicked while pan's read still waits, so it sits queued behind that
        // read.
        if (wait == Wait::QueuedOperation) {
          rig.Click(kTilt.directionCw);  // waits its turn behind the read
        }
        // A growing byte count means pan's address byte is out, and the panel now waits for an
        // echo that will not come.
        ASSERT_TRUE(WaitUntil([&] { return rig.sim.BytesReceived() > bytes; }));
        break;
      case Wait::ReplyDue:
        faults.silentFeedback = true;  // echoes, but never answers a reading
        rig.sim.SetFaults(faults);
        rig.Click(kPan.feedbackButton);
        // Two new bytes, the read frame "Af", mean the reading has been asked for and its reply is
        // now due.
        ASSERT_TRUE(WaitUntil([&] { return rig.sim.BytesReceived() >= bytes + 2; }));
        break;
      case Wait::RunningGoto: {
        Job job;
        job.run = [](LineSide& side) {
          side.Type(kTilt.gotoTarget, "170");
          side.Click(kTilt.gotoGo);
        };
        rig.Post(std::move(job));
        const std::size_t frames = rig.sim.Frames().size();
        // A tilt step frame shows the go-to is being steered, not just posted.
        ASSERT_TRUE(WaitUntil([&] {
          const Texts since = rig.WholeFramesSince(frames);
          return std::any_of(since.begin(), since.end(),
                             [](const std::string& f) { return f.rfind("B>", 0) == 0; });
        }));
        break;
      }
    }
  }

  void RequestStop(StopKind kind) {
    switch (kind) {
      case StopKind::StopBothAxis:
        rig.Click(panel_ids::kStopBothAxes);
        break;
      case StopKind::PanStopRadio:
        rig.Click(kPan.directionStop);
        break;
      case StopKind::PanGotoStop:
        rig.Click(kPan.gotoStop);
        break;
      case StopKind::ProtocolStop:
        // The remote stop runs through the runner as a client's S would; its status lands in
        // answer for the check at the end of the test.
        runner->Execute(remote::ParseLine("S"), [this](remote::Reply r) { answer = r.status; });
        break;
      case StopKind::Closing:
        rig.Post(ShutdownJob());
        break;
      case StopKind::Signal:
        headless->Shutdown([] {});
        break;
    }
  }

  LineRig rig{MidTravel()};
  std::unique_ptr<remote::LineRunner> runner;
  std::unique_ptr<HeadlessHost> headless;
  // Empty until the protocol stop is answered; only the ProtocolStop case fills it.
  std::optional<remote::Status> answer;
};

TEST_P(StopPreemptionTest, TheStopFrameGoesFirstAndWhole) {
  const StopCase c = GetParam();
  EnterWait(c.wait);
  const std::size_t first = rig.sim.Frames().size();
  const Clock::time_point asked = Clock::now();
  RequestStop(c.kind);
  const Texts wanted = StopFrames(c.kind);
  Texts stops;
  // The stop frames are collected again from scratch on every poll, so none is counted twice; up
  // to 10 s is allowed.
  ASSERT_TRUE(WaitUntil(
      [&] {
        stops.clear();
        for (const std::string& frame : rig.WholeFramesSince(first)) {
          if (IsStopFrame(frame)) {
            stops.push_back(frame);
          }
        }
        return stops.size() >= wanted.size();
      },
      10s))
      << "stop frames seen: " << stops.size();
  // Taken once the last wanted stop frame is seen, so it covers the whole stop, not only its first
  // frame.
  const auto latency = Clock::now() - asked;
  const Texts frames = rig.WholeFramesSince(first);
  ASSERT_FALSE(frames.empty());
  // The first whole frame after the wait must be the first stop frame, so nothing that was queued
  // slipped ahead of it.
  EXPECT_EQ(frames.front(), wanted.front()) << "a whole frame went out before the stop";
  EXPECT_EQ(Texts(stops.begin(), stops.begin() + static_cast<long>(wanted.size())), wanted);
  // The wait it overtook had at least 2 s to run (a read's time-out); the stop did not
  // wait for it.
  EXPECT_LT(latency, 1500ms);
  if (c.wait == Wait::QueuedOperation) {
    const bool tiltJogSent = std::find(frames.begin(), frames.end(), "B>010") != frames.end();
    // Two wanted frames mean tilt was stopped too, so its queued jog must never go out; one means
    // only pan stopped, and the jog must still run afterwards.
    const bool tiltStopped = wanted.size() == 2;
    if (tiltStopped) {
      EXPECT_FALSE(tiltJogSent) << "the stop overtook the queued jog: it must not run behind it";
    } else {
      EXPECT_TRUE(WaitUntil([&] {
        const Texts later = rig.WholeFramesSince(first);
        return std::find(later.begin(), later.end(), "B>010") != later.end();
      })) << "a stop of pan alone leaves tilt's queued jog to run after it";
    }
  }
  if (c.kind == StopKind::ProtocolStop) {
    EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }, 10s));
    EXPECT_EQ(answer, remote::Status::kOk);
  }
}

// Every kind against every wait: 6 × 4 = 24 cases, with the stop kinds in the outer loop.
std::vector<StopCase> AllCases() {
  std::vector<StopCase> cases;
  for (StopKind kind : {StopKind::StopBothAxis, StopKind::PanStopRadio, StopKind::PanGotoStop,
                        StopKind::ProtocolStop, StopKind::Closing, StopKind::Signal}) {
    for (Wait wait : {Wait::EchoFromSilentController, Wait::ReplyDue, Wait::QueuedOperation,
                      Wait::RunningGoto}) {
      cases.push_back({kind, wait});
    }
  }
  return cases;
}

// Test names read as, for example, PanStopRadio_During_QueuedOperation.
INSTANTIATE_TEST_SUITE_P(Table, StopPreemptionTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(Name(info.param.kind)) + "_During_" +
                                  Name(info.param.wait);
                         });

}  // namespace
}  // namespace quillon::testing
