// The panel core on a real pseudo-terminal against the simulated positioner, with one
// of the simulator's fault switches thrown before each of the panel's line operations.
// Every case checks the operator's message boxes in order, the link flag, that the
// line never carried interleaved frames, that the operation neither hung nor spun,
// and that the panel is usable again once the fault is gone (or keeps failing
// cleanly where the device itself is gone).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/degrees_text.h"
#include "support/frame_grammar.h"
#include "support/panel_messages.h"
#include "support/process_probe.h"
#include "support/sim_panel.h"
#include "support/wait_until.h"

namespace quillon {
namespace {

using Texts = std::vector<std::string>;
using testing::Measure;
using testing::Spent;
using testing::WaitUntil;
namespace messages = testing::messages;
using namespace std::chrono_literals;

using messages::kCommError;
using messages::kNoByte;
using messages::kNoResponse;
using messages::kWriteFailed;
using messages::LineLost;
const std::string kEchoDiffers = messages::kWrongEcho;
const std::string kNoDevice = messages::kNoResponseDevice;

// A byte that gets no answer costs one read time-out: 2000 ms plus 1 ms for the byte.
constexpr double kReadTimeoutSeconds = 2.001;
// The operator reads each box for a moment before dismissing it.
constexpr auto kOperatorMoment = 100ms;
// Hang guard: everything besides the time-outs and the boxes fits in this, many times over.
constexpr double kSlackSeconds = 5.0;

constexpr double kPanStartDegrees = 100.0;
constexpr int kGotoTarget = 103;
constexpr int kMaxGotoTicks = 200;  // 20 s of simulated time for 3 degrees

enum class Fault {
  kEchoOff,
  kEchoWrong,
  kSlowUnder,
  kSlowOver,
  kShortReply,
  kLongReply,
  kGarbage,
  kLineCloses,
  kSilent,
  kUnplugged,
};

enum class Op { kJog, kStop, kFeedback, kLimits, kGoto };

struct FaultSwitch {
  const char* name;
  qm4sim::Faults faults;
  bool unplug = false;    // the device disappears before the operation
  unsigned paceBaud = 0;  // a slow wire, so the hang-up cannot overtake the last echo
  std::size_t trail = 0;  // bytes that follow every reply
  bool lineGone = false;  // after the operation the device is gone
};

FaultSwitch SwitchOf(Fault fault) {
  switch (fault) {
    case Fault::kEchoOff:
      return {"NoEcho", {.noEcho = true}};
    case Fault::kEchoWrong:
      return {"WrongEcho", {.wrongEcho = true}};
    case Fault::kSlowUnder:
      return {"SlowUnderTimeout", {.slowMs = 1700}};
    case Fault::kSlowOver:
      return {"SlowOverTimeout", {.slowMs = 2400}};
    case Fault::kShortReply:
      return {"ShortReply", {.shortReply = true}};
    case Fault::kLongReply:
      return {"LongReply", {.longReply = true}, false, 0, 3};
    case Fault::kGarbage:
      return {"GarbageAfterReplies", {.garbageBytes = 3}, false, 0, 3};
    case Fault::kLineCloses:
      return {"LineClosesMidFrame", {.closeAfterBytes = 2}, false, 200, 0, true};
    case Fault::kSilent:
      return {"ControllerVanished", {.silent = true}};
    case Fault::kUnplugged:
      return {"DeviceDisappeared", {}, true, 0, 0, true};
  }
  return {"?", {}};
}

const char* NameOf(Op op) {
  switch (op) {
    case Op::kJog:
      return "Jog";
    case Op::kStop:
      return "Stop";
    case Op::kFeedback:
      return "Feedback";
    case Op::kLimits:
      return "Limits";
    case Op::kGoto:
      return "Goto";
  }
  return "?";
}

enum class GotoEnd {
  kNotAGoto,
  kEndedByTick,   // a tick ends it because of the fault, on tick `ticks`
  kArrives,       // it runs to its target despite the fault
  kStillRunning,  // still under way after the `ticks` that are run with the fault on
};

struct FaultCase {
  Fault fault;
  Op op;
  Texts messages;  // every box, in order
  int linkOkAfter;
  int waits;              // reads that wait (up to) a whole read time-out
  std::size_t lateBytes;  // bytes still arriving after the operation returned
  GotoEnd gotoEnd = GotoEnd::kNotAGoto;
  int ticks = 0;
};

Texts Repeat(const std::string& text, int n) {
  return Texts(static_cast<std::size_t>(n), text);
}

Texts Join(std::initializer_list<Texts> parts) {
  Texts all;
  for (const Texts& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// What each fault does to each operation, worked out from the exchange rules:
// - a missing echo clears the link, so the rest of that frame only beeps and the
//   frames that follow in the same operation are not sent; a stop is the exception:
//   it goes out whole, the bytes after the missing echo without waiting for theirs;
// - a go-to whose position read fails stops its axis at once, without waiting on
//   echoes (the controller may hear what it can no longer answer), so a go-to ended
//   by a fault costs no box and no time-out beyond those of the failed read;
// - a device that vanishes is said once, as a failed read; after that the line is
//   left alone and nothing more is said about it;
// - a wrong echo is reported per byte and purges; a reply that arrived while that
//   box was open goes with the purge, so the read after it times out;
// - a failed limits query leaves the link failed for the feedback request behind it;
// - a feedback read always leaves the link restored;
// - an echo later than the time-out arrives after the box and is read as the first
//   character of whatever reply is read next, or is left for the next purge.
// Stands in the table for the lost-line box, which names the device of the test's run.
constexpr char kLineLost[] = "(the lost-line box)";

std::vector<FaultCase> Cases() {
  using enum Fault;
  using enum Op;
  const Texts none;
  const Texts gone = {kLineLost};  // a vanished device, said once
  return {
      {kEchoOff, kJog, {kNoResponse}, 0, 1, 0},
      {kEchoOff, kStop, {kNoResponse}, 0, 1, 0},
      {kEchoOff, kFeedback, {kNoResponse, kNoByte}, 1, 2, 0},
      {kEchoOff, kLimits, {kNoResponse, kNoDevice, kCommError, kNoByte}, 1, 3, 0},
      {kEchoOff, kGoto, {kNoResponse, kNoByte}, 1, 2, 0, GotoEnd::kEndedByTick, 1},

      {kEchoWrong, kJog, Repeat(kEchoDiffers, 5), 1, 0, 0},
      {kEchoWrong, kStop, Join({Repeat(kEchoDiffers, 7), {kNoByte}}), 1, 1, 0},
      {kEchoWrong, kFeedback, {kEchoDiffers, kEchoDiffers, kNoByte}, 1, 1, 0},
      {kEchoWrong, kLimits, Join({Repeat(kEchoDiffers, 5), {kNoDevice, kCommError, kNoByte}}), 1, 2,
       0},
      // The stop that ends it does not wait on its echoes, but drops them as they come.
      {kEchoWrong, kGoto, {kEchoDiffers, kEchoDiffers, kNoByte}, 1, 1, 0, GotoEnd::kEndedByTick, 1},

      // Every echo and reply just in time: slow, and nothing to report.
      {kSlowUnder, kJog, none, 1, 5, 0},
      {kSlowUnder, kStop, none, 1, 8, 0},
      {kSlowUnder, kFeedback, none, 1, 3, 0},
      {kSlowUnder, kLimits, none, 1, 9, 0},
      {kSlowUnder, kGoto, none, 1, 8, 0, GotoEnd::kStillRunning, 1},

      {kSlowOver, kJog, {kNoResponse}, 0, 1, 1},
      // The stop goes out whole at once; the slow controller echoes all of it, too late
      // for the stop to drop.
      {kSlowOver, kStop, {kNoResponse}, 0, 1, 5},
      // The late address echo arrives in time to be taken as the reply's first character.
      {kSlowOver, kFeedback, {kNoResponse, kNoByte}, 1, 2, 0},
      // ...and as the limits reply's first character: the loop ends on the failed link
      // alone, without the missing-character box.
      {kSlowOver, kLimits, {kNoResponse, kCommError, kNoByte}, 1, 2, 0},
      {kSlowOver, kGoto, {kNoResponse, kNoByte}, 1, 2, 5, GotoEnd::kEndedByTick, 1},

      {kShortReply, kJog, none, 1, 0, 0},
      {kShortReply, kStop, {kNoByte}, 1, 1, 0},
      {kShortReply, kFeedback, {kNoByte}, 1, 1, 0},
      {kShortReply, kLimits, {kNoDevice, kCommError, kNoByte}, 1, 2, 0},
      {kShortReply, kGoto, {kNoByte}, 1, 1, 0, GotoEnd::kEndedByTick, 1},

      // The tails are left for the next purge, which discards them unread.
      {kLongReply, kJog, none, 1, 0, 0},
      {kLongReply, kStop, none, 1, 0, 3},
      {kLongReply, kFeedback, none, 1, 0, 3},
      {kLongReply, kLimits, none, 1, 0, 3},
      {kLongReply, kGoto, none, 1, 0, 3, GotoEnd::kArrives},

      {kGarbage, kJog, none, 1, 0, 0},
      {kGarbage, kStop, none, 1, 0, 3},
      {kGarbage, kFeedback, none, 1, 0, 3},
      {kGarbage, kLimits, none, 1, 0, 3},
      {kGarbage, kGoto, none, 1, 0, 3, GotoEnd::kArrives},

      // The line hangs up after the second byte's echo: the third byte is written into
      // a line about to close and its echo read fails, which is said once.
      {kLineCloses, kJog, gone, 0, 0, 0},
      {kLineCloses, kStop, gone, 0, 0, 0},
      // The request is the two bytes: its reply still comes, then the line goes.
      {kLineCloses, kFeedback, none, 1, 0, 0},
      {kLineCloses, kLimits, gone, 1, 0, 0},
      // The first tick reads the position and its jog meets the hang-up: with the line
      // gone the go-to ends there.
      {kLineCloses, kGoto, gone, 0, 0, 0, GotoEnd::kEndedByTick, 1},

      {kSilent, kJog, {kNoResponse}, 0, 1, 0},
      {kSilent, kStop, {kNoResponse}, 0, 1, 0},
      {kSilent, kFeedback, {kNoResponse, kNoByte}, 1, 2, 0},
      {kSilent, kLimits, {kNoResponse, kNoDevice, kCommError, kNoByte}, 1, 3, 0},
      {kSilent, kGoto, {kNoResponse, kNoByte}, 1, 2, 0, GotoEnd::kEndedByTick, 1},

      {kUnplugged, kJog, gone, 0, 0, 0},
      {kUnplugged, kStop, gone, 0, 0, 0},
      {kUnplugged, kFeedback, gone, 1, 0, 0},
      {kUnplugged, kLimits, gone, 1, 0, 0},
      {kUnplugged, kGoto, gone, 1, 0, 0, GotoEnd::kEndedByTick, 1},
  };
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  return std::string(SwitchOf(info.param.fault).name) + "_" + NameOf(info.param.op);
}

const char* NameOf(GotoEnd end) {
  switch (end) {
    case GotoEnd::kNotAGoto:
      return "not a go-to";
    case GotoEnd::kEndedByTick:
      return "ended by tick";
    case GotoEnd::kArrives:
      return "arrives";
    case GotoEnd::kStillRunning:
      return "still running after";
  }
  return "?";
}

// What a failing case expected, readably: its boxes one to a line.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << SwitchOf(c.fault).name << " during " << NameOf(c.op) << ": linkOk " << c.linkOkAfter
      << " after, " << c.waits << " read time-outs, " << c.lateBytes << " late bytes";
  if (c.gotoEnd != GotoEnd::kNotAGoto) {
    *os << ", go-to " << NameOf(c.gotoEnd) << " tick " << c.ticks;
  }
  *os << ", boxes:";
  for (const std::string& text : c.messages) {
    *os << "\n    \"" << messages::OneLine(text) << '"';
  }
  if (c.messages.empty()) {
    *os << " none";
  }
}

std::string JogFrame(const AxisState& a) {
  char field[16];
  std::snprintf(field, sizeof field, "%03d", a.speedStep);
  return std::string("A>") + field;
}

class FaultSuiteTest : public testing::SimPanelFixture,
                       public ::testing::WithParamInterface<FaultCase> {
 protected:
  void ConfigureSimulator(qm4sim::Options& options) override {
    options.axes[0].initialDegrees = kPanStartDegrees;
    options.paceBaud = SwitchOf(GetParam().fault).paceBaud;
  }

  void SetUp() override {
    SimPanelFixture::SetUp();
    host.onMessage = [this](const std::string&) { Operator(); };
  }

  int linkOk() { return state().link.linkOk; }

  // The operator takes a moment over each box. The periodic timer keeps firing while
  // it is open; the panel must let those ticks pass without touching the line.
  void Operator() {
    std::this_thread::sleep_for(kOperatorMoment);
    if (host.timerArmed) {
      const std::size_t before = host.log.size();
      core.OnTick(1);
      ticksInsideBoxes += 1;
      ticksThatRanInsideBoxes += host.log.size() != before ? 1 : 0;
    }
  }

  void JogPanCw() { drive.Jog(AxisId::Pan, 2); }

  int RunGoto(int bound) { return drive.TickUntilGotoEnds(AxisId::Pan, bound); }

  // After its last stop the axis brakes to a standstill.
  void ExpectAxisAtTarget() {
    Settle();
    EXPECT_NEAR(sim->AxisDegrees(1), kGotoTarget, 0.5);
  }

  void Prepare(Op op) {
    if (op != Op::kLimits) {
      core.ReadPositionFeedback(AxisId::Pan);  // the limits are known from here on
    }
    if (op == Op::kStop) {
      JogPanCw();  // something to stop
    }
    ASSERT_EQ(host.messages, Texts{}) << "the line is sound before the fault";
    if (op != Op::kLimits) {
      ASSERT_EQ(pan().positionText, "100.0");
    }
    NewFrames();
  }

  void Run(const FaultCase& c) {
    switch (c.op) {
      case Op::kJog:
        JogPanCw();
        break;
      case Op::kStop:
        drive.Stop(AxisId::Pan);
        break;
      case Op::kFeedback:
      case Op::kLimits:
        core.ReadPositionFeedback(AxisId::Pan);
        break;
      case Op::kGoto:
        drive.Go(AxisId::Pan, kGotoTarget);
        // A go-to the fault should end gets a couple of ticks more than it needs, not
        // the minutes of time-outs that a full run would cost if it did not end.
        gotoTicks = RunGoto(c.gotoEnd == GotoEnd::kEndedByTick    ? c.ticks + 2
                            : c.gotoEnd == GotoEnd::kStillRunning ? c.ticks
                                                                  : kMaxGotoTicks);
        break;
    }
  }

  void ExpectGotoOutcome(const FaultCase& c) {
    switch (c.gotoEnd) {
      case GotoEnd::kNotAGoto:
        return;
      case GotoEnd::kEndedByTick:
        EXPECT_EQ(gotoTicks, c.ticks);
        EXPECT_EQ(pan().gotoTimerSlot, -1);
        EXPECT_EQ(pan().gotoMode, 0);
        EXPECT_FALSE(host.timerArmed);
        return;
      case GotoEnd::kArrives:
        EXPECT_EQ(pan().gotoTimerSlot, -1) << "not ended after " << gotoTicks << " ticks";
        EXPECT_EQ(pan().gotoMode, 0);
        EXPECT_EQ(pan().positionText, "103.0") << "the go-to ended off its target";
        ExpectAxisAtTarget();
        return;
      case GotoEnd::kStillRunning:
        EXPECT_EQ(gotoTicks, c.ticks);
        EXPECT_EQ(pan().gotoTimerSlot, 1);
        EXPECT_TRUE(host.timerArmed);
        return;
    }
  }

  // The fault is gone and the line is sound: the panel works as before.
  void ExpectUsableAgain(const FaultCase& c) {
    // Every byte the panel wrote meets the fault it was written under, not the sound
    // line that follows: bytes written without waiting for echoes may still be on
    // their way.
    ASSERT_TRUE(WaitUntil([&] { return sim->BytesReceived() >= port.bytesWritten(); }, 10s));
    const auto lateBound = std::chrono::milliseconds(sim->faults().slowMs) * c.lateBytes + 10s;
    ASSERT_TRUE(WaitUntil([&] { return port.PendingInput() >= c.lateBytes; }, lateBound))
        << port.PendingInput() << " of " << c.lateBytes << " late bytes arrived";
    EXPECT_EQ(port.PendingInput(), c.lateBytes);
    port.SetTrail(0);
    sim->SetFaults({});
    host.messages.clear();

    if (pan().gotoTimerSlot == 1) {
      RunGoto(kMaxGotoTicks);
      EXPECT_EQ(host.messages, Texts{}) << "the go-to carried on once the fault was gone";
      EXPECT_EQ(pan().gotoTimerSlot, -1);
      ExpectAxisAtTarget();
    }

    if (linkOk() == 0) {
      // What raises the link again: the next tick where the timer runs (its stop of
      // the failed axis only beeps), else a feedback read whose request only beeps.
      if (host.timerArmed) {
        drive.Tick();
        EXPECT_EQ(host.messages, Texts{});
      } else {
        core.ReadPositionFeedback(AxisId::Pan);
        EXPECT_EQ(host.messages, Texts{kNoByte});
      }
      ASSERT_EQ(linkOk(), 1);
      host.messages.clear();
    }

    core.ReadPositionFeedback(AxisId::Pan);
    EXPECT_EQ(host.messages, Texts{}) << "feedback read after the fault";
    EXPECT_TRUE(testing::LooksLikeDegrees(pan().positionText)) << pan().positionText;
    EXPECT_EQ(state().lastCommandText, "Af");
    std::vector<std::string> frames = NewFrames(1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), "Af");

    JogPanCw();
    EXPECT_EQ(host.messages, Texts{}) << "jog after the fault";
    frames = NewFrames(1);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), JogFrame(pan())) << "the jog frame arrives whole";
  }

  // The device is gone and has been said to be: every operation only beeps, at once,
  // with no box and no wait, until the device is back.
  void ExpectFailingCleanly() {
    host.messages.clear();
    if (!core.LineLost()) {
      core.WatchLine();
      EXPECT_EQ(host.messages, Texts{LineLost(sim->DevicePath())})
          << "the idle line notices the hang-up";
      host.messages.clear();
    }
    EXPECT_TRUE(core.LineLost());
    const int beeps = host.beeps;
    Spent spent = Measure([&] { core.ReadPositionFeedback(AxisId::Pan); });
    EXPECT_EQ(host.messages, Texts{}) << "feedback read on a vanished device";
    EXPECT_EQ(host.beeps, beeps + 2);
    EXPECT_LT(spent.wallSeconds, kSlackSeconds);

    spent = Measure([&] { JogPanCw(); });
    EXPECT_EQ(host.messages, Texts{}) << "jog on a vanished device";
    EXPECT_EQ(host.beeps, beeps + 7);
    EXPECT_LT(spent.wallSeconds, kSlackSeconds);
    EXPECT_FALSE(host.timerArmed) << "nothing polls a line that is not there";
  }

  int ticksInsideBoxes = 0;
  int ticksThatRanInsideBoxes = 0;
  int gotoTicks = 0;
};

TEST_P(FaultSuiteTest, ReportsInOrderAndRecovers) {
  const FaultCase& c = GetParam();
  const FaultSwitch fault = SwitchOf(c.fault);
  Prepare(c.op);
  if (HasFatalFailure()) {
    return;
  }

  const std::size_t bytesAtSwitch = sim->BytesReceived();
  if (fault.unplug) {
    sim->CloseLine();
  } else {
    sim->SetFaults(fault.faults);
  }
  port.SetTrail(fault.trail);
  host.messages.clear();

  const Spent spent = Measure([&] { Run(c); });

  Texts expected = c.messages;
  std::replace(expected.begin(), expected.end(), std::string(kLineLost),
               LineLost(sim->DevicePath()));
  EXPECT_EQ(host.messages, expected);
  EXPECT_EQ(linkOk(), c.linkOkAfter);
  EXPECT_EQ(port.missedTrails(), 0);
  ExpectGotoOutcome(c);
  // A jog and a go-to keep the timer running, so their boxes do see ticks come.
  const bool timerRunsDuringBoxes = (c.op == Op::kJog || c.op == Op::kGoto) && !c.messages.empty();
  EXPECT_EQ(ticksInsideBoxes > 0, timerRunsDuringBoxes);
  EXPECT_EQ(ticksThatRanInsideBoxes, 0)
      << "of " << ticksInsideBoxes << " ticks that came while a box was open";

  // Hang guard, generous: the time-outs the operation must wait out, the operator's
  // moments, and slack.
  const double bound = c.waits * kReadTimeoutSeconds +
                       static_cast<double>(c.messages.size()) *
                           std::chrono::duration<double>(kOperatorMoment).count() +
                       kSlackSeconds;
  EXPECT_LT(spent.wallSeconds, bound);
  // Waiting out a time-out must sleep, not spin.
  if (spent.wallSeconds >= 1.0) {
    EXPECT_LT(spent.cpuSeconds, 0.5 * spent.wallSeconds)
        << spent.cpuSeconds << " s of CPU in " << spent.wallSeconds << " s";
  }

  if (fault.lineGone) {
    if (!fault.unplug) {
      // The hang-up follows the byte that triggers it; wait for it to be complete.
      ASSERT_TRUE(WaitUntil([&] { return sim->BytesReceived() >= bytesAtSwitch + 2; }, 10s));
      sim->CloseLine();
    }
    ExpectFailingCleanly();
  } else {
    ExpectUsableAgain(c);
  }

  for (const qm4sim::Frame& frame : sim->Frames()) {
    EXPECT_TRUE(testing::IsWellFormedFrame(frame.bytes)) << "interleaved: " << frame.bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Switches, FaultSuiteTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace quillon
