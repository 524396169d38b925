// What the motion view's trace records of the panel's operations, through the real
// core over an in-memory port, and the bounds it keeps.
#include "trace/motion_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "protocol/text_format.h"
#include "support/panel_fixture.h"
#include "trace/trace_text.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Messages the core attaches to a frame when the echo is missing and when a reply comes back
// short; the expected frames below end with them.
constexpr char kNoResponse[] = "No Response is received from the Positioner.";
constexpr char kNoByte[] = "No byte was read within the timeout setup";
// Limits reply served for both nodes; the first position reading in a test fetches it, which is
// why kLimitsFrame comes before the first reading frame in the table.
constexpr char kLimits[] = "L,000,360,000,360,0,1,0100,0,0,OK";

// A steady clock that moves only when a test says so.
struct ManualClock {
  // Starts at the zero time point, so 2500ms of advance gives a stamp of 2.5 seconds.
  std::chrono::steady_clock::time_point now{};
  MotionTrace::Clock Get() {
    // The lambda keeps a pointer to this clock, so the clock must outlive whatever holds the
    // function.
    return [this] { return now; };
  }
};

std::string Value(float v, int precision) {
  // NaN marks a missing position or target and prints as "-", so "reading 180.0 - 0" is a reading
  // with no target.
  return std::isnan(v) ? "-" : FormatFixed(v, 0, precision);
}

// "event position target command", e.g. "jog 0.0 90 4".
std::vector<std::string> Points(const AxisTrace& trace) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < trace.points.size(); ++i) {
    const TracePoint& p = trace.points[i];
    // Position takes one decimal, target whole degrees, and command a signed integer, as in "jog -
    // - -7" for a counter-clockwise jog at step 7.
    out.push_back(std::string(EventName(p.event)) + ' ' + Value(p.position, 1) + ' ' +
                  Value(p.target, 0) + ' ' + std::to_string(p.command));
  }
  return out;
}

// "sent|not sent|echo|reply|messages joined by ;".
std::vector<std::string> Frames(const MotionTrace& trace) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < trace.Frames().size(); ++i) {
    const FrameRecord& f = trace.Frames()[i];
    std::string messages;
    for (const std::string& m : f.messages) {
      // The separator goes only between messages, so one message stands alone and no messages
      // leave the field empty.
      messages += (messages.empty() ? "" : ";") + m;
    }
    // The held field is what the frame did not send: "A|>010|..." means only the A went out and
    // ">010" stayed behind.
    out.push_back(f.sent + '|' + f.held + '|' + f.echo + '|' + f.reply + '|' + messages);
  }
  return out;
}

// Limits 000/360 make a count read as the same number of degrees.
class TraceFixture : public testing::PanelFixture {
 public:
  using PanelFixture::controller;
  using PanelFixture::core;
  using PanelFixture::host;
  using PanelFixture::pan;
  using PanelFixture::port;

  void SetUp() override {
    PanelFixture::SetUp();
    for (int node : {1, 2}) {
      controller.limitsReply[node] = kLimits;
    }
    // The default feedback reads 0 degrees, where every goto in the table starts.
    At(0);
    // The observer is attached last, so nothing done during setup reaches the trace and each test
    // starts with no points and no frames.
    core.SetObserver(&trace);
  }
  // The core was handed a raw pointer to trace, so it is taken back before the fixture's members
  // are destroyed.
  void TearDown() override { core.SetObserver(nullptr); }

  void At(int degrees) {
    char reply[8];
    // At(90) gives "S090", as in the frame "Af||Af|S090|"; the buffer holds the S, three digits
    // and the terminator.
    std::snprintf(reply, sizeof reply, "S%03d", degrees);
    // Node 1 answers the pan readings in these tests.
    controller.feedbackReply[1] = reply;
  }
  void Go(int target) {
    // StartGoto reads the panel controls through this host callback, so the target and mode 1 are
    // set at that moment; the callback is cleared afterwards so later reads do not set them again.
    host.onReadControls = [this, target] {
      pan().gotoTarget = target;
      pan().gotoMode = 1;
    };
    core.StartGoto(AxisId::Pan);
    host.onReadControls = nullptr;
  }
  void Tick() {
    // Each tick is 100 ms of clock time; the core ticks only while the host has its timer armed,
    // so once the timer is disarmed a Tick only moves the clock.
    clock.now += 100ms;
    if (host.timerArmed)
      core.OnTick(1);
  }
  void Jog(int direction, int speedStep) {
    // Direction 2 gives a positive command and ">" in the frame, 1 a negative command and "<", and
    // 0 a command of 0 with no sign character, as the table shows.
    pan().direction = direction;
    pan().speedStep = speedStep;
    core.SendJog(AxisId::Pan);
  }

  ManualClock clock;
  // Members are initialised in declaration order, so clock exists before trace takes its function
  // and is destroyed after it.
  MotionTrace trace{clock.Get()};
};

// One row of the table: an action run on the fixture and the pan points and frames it must leave;
// tilt must stay empty in every row.
struct EventCase {
  const char* name;
  std::function<void(TraceFixture&)> action;
  std::vector<std::string> points;  // of pan
  std::vector<std::string> frames;
};

// Lets gtest print a failing row by its name.
void PrintTo(const EventCase& c, std::ostream* os) {
  *os << c.name;
}

class WhatEachOperationAdds : public TraceFixture,
                              public ::testing::WithParamInterface<EventCase> {};

TEST_P(WhatEachOperationAdds, ToTheAxisTraceAndTheLineMonitor) {
  GetParam().action(*this);
  EXPECT_EQ(Points(trace.Axis(AxisId::Pan)), GetParam().points);
  // Every action here works on pan, so any tilt point would be a leak between axes.
  EXPECT_EQ(Points(trace.Axis(AxisId::Tilt)), std::vector<std::string>{});
  EXPECT_EQ(Frames(trace), GetParam().frames);
}

// The limits query goes out whole, is echoed, gets kLimits back and carries no message.
const std::string kLimitsFrame = std::string("A?000||A?000|") + kLimits + "|";

INSTANTIATE_TEST_SUITE_P(
    Table, WhatEachOperationAdds,
    ::testing::Values(
        EventCase{"Reading",
                  [](TraceFixture& f) {
                    f.At(180);
                    // A reading records position 180.0 with no target and command 0, and its
                    // feedback query follows the limits query on the line.
                    f.core.ReadPositionFeedback(AxisId::Pan);
                  },
                  {"reading 180.0 - 0"},
                  {kLimitsFrame, "Af||Af|S180|"}},
        EventCase{
            "JogCw", [](TraceFixture& f) { f.Jog(2, 10); }, {"jog - - 10"}, {"A>010||A>010||"}},
        EventCase{"JogCcw_NegativeCommand",
                  [](TraceFixture& f) { f.Jog(1, 7); },
                  {"jog - - -7"},
                  {"A<007||A<007||"}},
        EventCase{"JogWithoutDirection_CommandsNothing",
                  [](TraceFixture& f) { f.Jog(0, 7); },
                  {"jog - - 0"},
                  {"A007||A007||"}},
        EventCase{"Stop_ThenItsReading",
                  [](TraceFixture& f) {
                    f.At(90);
                    // The jog sends step 10; the stop then records command 0 and is followed by a
                    // reading, so the limits query and the 90-degree reading come after the stop
                    // frame.
                    f.Jog(2, 10);
                    f.core.SendStop(AxisId::Pan);
                  },
                  {"jog - - 10", "stop - - 0", "reading 90.0 - 0"},
                  {"A>010||A>010||", "As128||As128||", kLimitsFrame, "Af||Af|S090|"}},
        EventCase{"GotoStep_TargetReadingAndCommand",
                  [](TraceFixture& f) {
                    f.Go(90);
                    // The first tick reads 0, and the goto's target 90 is carried into the reading
                    // and the jog, which starts the ramp at step 4.
                    f.Tick();
                  },
                  {"goto - 90 0", "reading 0.0 90 0", "jog 0.0 90 4"},
                  {kLimitsFrame, "Af||Af|S000|", "A>004||A>004||"}},
        EventCase{
            "GotoSecondStep_RampsTheCommand",
            [](TraceFixture& f) {
              f.Go(90);
              f.Tick();
              // The second tick reads 0 again and raises the command from 4 to 8.
              f.Tick();
            },
            {"goto - 90 0", "reading 0.0 90 0", "jog 0.0 90 4", "reading 0.0 90 4", "jog 0.0 90 8"},
            {kLimitsFrame, "Af||Af|S000|", "A>004||A>004||", "Af||Af|S000|", "A>008||A>008||"}},
        EventCase{"GotoArriving_StopsAndEnds",
                  [](TraceFixture& f) {
                    f.At(90);
                    f.Go(90);
                    // Starting on the target, the run records two rounds of stop and reading
                    // before goto-end, which clears the target to "-".
                    f.Tick();
                  },
                  {"goto - 90 0", "reading 90.0 90 0", "stop 90.0 90 0", "reading 90.0 90 0",
                   "stop 90.0 90 0", "reading 90.0 90 0", "goto-end 90.0 - 0"},
                  {kLimitsFrame, "Af||Af|S090|", "As128||As128||", "Af||Af|S090|", "As128||As128||",
                   "Af||Af|S090|"}},
        EventCase{"GotoTargetChangedByEnter",
                  [](TraceFixture& f) {
                    f.Go(90);
                    // OnOK reads the controls again and records the new target 45 as a second goto
                    // point; nothing goes out on the line, so no frame is recorded.
                    f.host.onReadControls = [&f] { f.pan().gotoTarget = 45; };
                    f.core.OnOK();
                  },
                  {"goto - 90 0", "goto - 45 0"},
                  {}},
        EventCase{"MissingEcho_HoldsTheRestAndShowsTheMessage",
                  [](TraceFixture& f) {
                    // Without an echo only the first byte leaves: "A" is sent, ">010" is held, and
                    // the echo column carries the trace's no-echo mark along with the message.
                    f.port.echo = false;
                    f.Jog(2, 10);
                  },
                  {"jog - - 10"},
                  {std::string("A|>010|\\-||") + kNoResponse}},
        EventCase{"MissingEcho_StopGoesOutWhole",
                  [](TraceFixture& f) {
                    f.port.echo = false;
                    // Unlike the jog, the stop frame "As128" is all sent even though no echo comes
                    // back.
                    f.core.SendStop(AxisId::Pan);
                  },
                  {"stop - - 0"},
                  {std::string("As128||\\-||") + kNoResponse}},
        EventCase{"ShortReply_NoReadingAndTheMessage",
                  [](TraceFixture& f) {
                    // "S1" is shorter than a full reply, so no reading point is recorded and the
                    // reply column shows "S1" with the mark and kNoByte.
                    f.controller.feedbackReply[1] = "S1";
                    f.core.ReadPositionFeedback(AxisId::Pan);
                  },
                  {},
                  {kLimitsFrame, std::string("Af||Af|S1\\-|") + kNoByte}}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return info.param.name; });

TEST_F(TraceFixture, EventsAreStampedWithTheGivenClock) {
  clock.now += 2500ms;
  Jog(2, 10);
  const AxisTrace& pan = trace.Axis(AxisId::Pan);
  ASSERT_EQ(pan.points.size(), 1u);
  // Times are seconds from the clock's zero, held as doubles, the same for points and frames.
  EXPECT_DOUBLE_EQ(pan.points[0].time, 2.5);
  ASSERT_EQ(trace.Frames().size(), 1u);
  EXPECT_DOUBLE_EQ(trace.Frames()[0].time, 2.5);
}

TEST_F(TraceFixture, FirstReadingTellsTheFactoryLimits) {
  // Limits are unknown until a reading fetches them; the 000 and 360 in kLimits become ccw 0 and
  // cw 360.
  EXPECT_FALSE(trace.Axis(AxisId::Pan).limits.known);
  core.ReadPositionFeedback(AxisId::Pan);
  const AxisLimits& limits = trace.Axis(AxisId::Pan).limits;
  EXPECT_TRUE(limits.known);
  EXPECT_EQ(limits.ccw, 0);
  EXPECT_EQ(limits.cw, 360);
}

TEST_F(TraceFixture, ObserverAttachedDuringAGoto_LearnsItsTargetAtTheNextTick) {
  // The first tick runs unobserved, so the trace never saw the goto point with target 90.
  core.SetObserver(nullptr);
  Go(90);
  Tick();
  core.SetObserver(&trace);
  Tick();
  const std::vector<std::string> points = Points(trace.Axis(AxisId::Pan));
  ASSERT_EQ(points.size(), 3u);
  // The next tick's three points end with a goto point that restores target 90 and carries the
  // current command 8.
  EXPECT_EQ(points.back(), "goto 0.0 90 8");
}

TEST_F(TraceFixture, AMessageOutsideAFrame_HasARecordOfItsOwn) {
  // A message with no open frame becomes a record with empty byte fields; one inside a frame joins
  // that frame.
  trace.OnMessage("alone");
  trace.OnFrameBegin();
  trace.OnByteSent('A', true);
  trace.OnMessage("inside");
  trace.OnFrameEnd();
  trace.OnMessage("after");
  EXPECT_EQ(Frames(trace), (std::vector<std::string>{"||||alone", "A||||inside", "||||after"}));
}

TEST_F(TraceFixture, BytesThatAreNotPrintable_AreWrittenAsHex) {
  trace.OnFrameBegin();
  for (std::uint8_t b : {std::uint8_t{'A'}, std::uint8_t{'\\'}, std::uint8_t{0x0D},
                         std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
    trace.OnByteSent(b, true);
  }
  trace.OnFrameEnd();
  // Printable bytes stand as they are, a backslash is doubled, and 0x0D, 0xFF and 0x7F are written
  // as \x with two upper-case hex digits.
  EXPECT_EQ(Frames(trace), std::vector<std::string>{"A\\\\\\x0D\\xFF\\x7F||||"});
}

// The panel's bytes and everything it asks of its window are the same whether or not
// someone watches.
TEST(TraceObserverTest, WatchingChangesNoByteAndNoHostCall) {
  struct Run : TraceFixture {
    // An empty TestBody lets the fixture be built here, with its SetUp and TearDown called by hand
    // once per run.
    void TestBody() override {}
  };
  auto scenario = [](Run& r, bool watched) {
    r.SetUp();
    if (!watched)
      r.core.SetObserver(nullptr);
    r.Jog(2, 10);
    r.At(30);
    r.Go(40);
    for (int i = 0; i < 8; ++i)
      r.Tick();
    r.core.StopBothAxes();
    // With the echo off, the last jog and stop also cover held bytes in the comparison.
    r.port.echo = false;
    r.Jog(1, 5);
    r.core.SendStop(AxisId::Pan);
    r.TearDown();
  };
  Run watched;
  Run unwatched;
  scenario(watched, true);
  scenario(unwatched, false);
  // The same bytes reach the port and the same host calls happen in the same order, with and
  // without the observer.
  EXPECT_EQ(watched.port.log, unwatched.port.log);
  EXPECT_EQ(watched.host.log, unwatched.host.log);
  EXPECT_FALSE(watched.trace.Frames().empty());
  // The unwatched trace staying empty shows the detach took effect, so the equality above compares
  // a watched run with an unwatched one.
  EXPECT_TRUE(unwatched.trace.Frames().empty());
}

TEST_F(TraceFixture, KeepsTheLastMinuteOfEachAxis) {
  // One reading a second from 0 to 100 s; at the last reading the clock reads 100, so points from
  // 40 to 100 inclusive remain, 61 of them.
  for (int s = 0; s <= 100; ++s) {
    trace.OnReading(AxisId::Pan, static_cast<float>(s));
    clock.now += 1s;
  }
  const AxisTrace& pan = trace.Axis(AxisId::Pan);
  ASSERT_EQ(pan.points.size(), 61u);
  EXPECT_DOUBLE_EQ(pan.points.front().time, 40.0);
  EXPECT_DOUBLE_EQ(pan.points.back().time, 100.0);
}

TEST_F(TraceFixture, TrimDropsWhatAgedWithoutNewEvents) {
  for (int s = 0; s <= 10; ++s) {
    trace.OnReading(AxisId::Tilt, 1.0f);
    clock.now += 1s;
  }
  // Set absolutely to 65 s, 55 s after the last reading; Trim then keeps 5 s to 10 s and drops the
  // five older points.
  clock.now = std::chrono::steady_clock::time_point{} + 65s;
  const std::uint64_t revision = trace.TraceRevision();
  trace.Trim();
  EXPECT_EQ(trace.Axis(AxisId::Tilt).points.size(), 6u);  // 5 s to 10 s
  // Trimming also raises the revision counter.
  EXPECT_GT(trace.TraceRevision(), revision);
}

TEST_F(TraceFixture, PointsPerAxisNeverExceedTheirBound) {
  // All pushes share one time stamp, so only the count bound can drop points; the last command
  // shows that the newest point is the one kept.
  for (std::size_t i = 0; i < kTracePointsPerAxis + 500; ++i) {
    trace.OnJogSent(AxisId::Pan, static_cast<int>(i % 40));
  }
  const AxisTrace& pan = trace.Axis(AxisId::Pan);
  EXPECT_EQ(pan.points.size(), kTracePointsPerAxis);
  EXPECT_EQ(pan.points.back().command, static_cast<int>((kTracePointsPerAxis + 499) % 40));
}

TEST_F(TraceFixture, MonitorKeepsTheLastTenThousandFrames) {
  // One frame per millisecond; the bound keeps kMonitorFrames, while FramesRecorded counts all
  // 10050, dropped ones included.
  for (int i = 0; i < 10050; ++i) {
    trace.OnFrameBegin();
    trace.OnByteSent('A', true);
    trace.OnFrameEnd();
    clock.now += 1ms;
  }
  EXPECT_EQ(trace.Frames().size(), kMonitorFrames);
  EXPECT_EQ(trace.FramesRecorded(), 10050u);
  EXPECT_NEAR(trace.Frames()[0].time, 0.050, 1e-9);  // frames 0..49 have gone
}

TEST_F(TraceFixture, ClearFramesEmptiesTheMonitorOnly) {
  Jog(2, 10);
  // Clearing the monitor leaves the axis points alone.
  trace.ClearFrames();
  EXPECT_TRUE(trace.Frames().empty());
  EXPECT_EQ(trace.Axis(AxisId::Pan).points.size(), 1u);
  core.SendStop(AxisId::Pan);
  EXPECT_EQ(trace.Frames().size(), 3u);  // the stop, the limits and the reading
}

}  // namespace
}  // namespace quillon
