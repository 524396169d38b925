/*
 * Checks the text forms of a motion trace: the CSV of both axes' points, and the tab-separated
 * monitor line with its header. Events go straight into the trace under a hand-moved clock, with
 * no core behind it.
 */
#include "trace/trace_text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace quillon {
namespace {

using namespace std::chrono_literals;

struct ManualClock {
  std::chrono::steady_clock::time_point now{};
};

class TraceTextTest : public ::testing::Test {
 protected:
  ManualClock clock;
  // The lambda reads clock through this, and clock is declared first, so it exists before the
  // trace takes the function.
  MotionTrace trace{[this] { return clock.now; }};
};

TEST_F(TraceTextTest, CsvHasOneRowPerEventInTimeOrderAcrossBothAxes) {
  trace.OnGotoTarget(AxisId::Pan, 90);
  clock.now += 100ms;
  trace.OnReading(AxisId::Pan, 12.5f);
  trace.OnReading(AxisId::Tilt, -4.5f);
  clock.now += 50ms;
  trace.OnJogSent(AxisId::Pan, 4);
  trace.OnJogSent(AxisId::Tilt, -7);
  clock.now += 1250ms;
  trace.OnStopSent(AxisId::Tilt);
  trace.OnGotoEnded(AxisId::Pan);
  // Rows are merged by time; at 1.400 the pan row comes first though the tilt stop was logged
  // first. Position and target carry forward: the pan jog keeps 12.5 and 90, goto-end empties the
  // target but keeps command 4, and a missing value is an empty field.
  EXPECT_EQ(TracesCsv(trace),
            "time_s,axis,position_deg,target_deg,command_steps,event\n"
            "0.000,pan,,90,0,goto\n"
            "0.100,pan,12.5,90,0,reading\n"
            "0.100,tilt,-4.5,,0,reading\n"
            "0.150,pan,12.5,90,4,jog\n"
            "0.150,tilt,-4.5,,-7,jog\n"
            "1.400,pan,12.5,,4,goto-end\n"
            "1.400,tilt,-4.5,,0,stop\n");
}

TEST_F(TraceTextTest, CsvIgnoresTheProcessLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // That locale writes decimals with a comma, while the CSV must keep the point; the test skips
  // where the locale is not installed.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no German locale on this machine";
  }
  clock.now += 1500ms;
  trace.OnReading(AxisId::Pan, 180.5f);
  const std::string csv = TracesCsv(trace);
  // Restored before the check, so a failing expectation does not leave the locale changed for
  // later tests.
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_NE(csv.find("1.500,pan,180.5,,0,reading\n"), std::string::npos) << csv;
}

struct LineCase {
  const char* name;
  FrameRecord frame;
  const char* line;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

class MonitorLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(MonitorLineTest, WritesOneTabSeparatedLine) {
  EXPECT_EQ(MonitorLine(GetParam().frame), GetParam().line);
}

// Times take three decimals; a newline or tab inside a message is written as \n or \t so the
// record stays on one line, and messages are joined by " | ".
INSTANTIATE_TEST_SUITE_P(
    Table, MonitorLineTest,
    ::testing::Values(
        LineCase{"Jog", {1.25, "A>010", "", "A>010", "", {}}, "1.250\tA>010\t\tA>010\t\t\n"},
        LineCase{
            "FeedbackWithReply", {2.0, "Af", "", "Af", "S507", {}}, "2.000\tAf\t\tAf\tS507\t\n"},
        LineCase{"MissingEcho",
                 {3.5, "A", ">010", "\\-", "", {"No Response is received from the Positioner."}},
                 "3.500\tA\t>010\t\\-\t\tNo Response is received from the Positioner.\n"},
        LineCase{"MessagesWithNewlines",
                 {4.0, "", "", "", "", {"Failed to write\n", "a\tb"}},
                 "4.000\t\t\t\t\tFailed to write\\n | a\\tb\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(MonitorHeaderTest, NamesTheColumns) {
  EXPECT_EQ(MonitorHeader(), "time_s\tsent\tnot_sent\techo\treply\tmessages\n");
}

}  // namespace
}  // namespace quillon
