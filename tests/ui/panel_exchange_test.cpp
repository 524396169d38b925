/*
 * Checks the two-way exchange between PanelState and the dialog's controls through FakeControls,
 * which record every control id read or written. A show copies state into the controls and a read
 * copies the controls back into state, always over the same 30 items in one fixed order. A read
 * that meets a bad item puts up one message, focuses that control and ends the run there, so later
 * items keep their old state. Table-driven suites list the rejected inputs and the accepted range
 * ends, and the last tests cover the port settings' index mapping and their three radio groups.
 */
#include "panel/panel_exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/port_settings.h"
#include "support/fake_serial_port.h"
#include "support/panel_messages.h"
#include "ui/fake_controls.h"

namespace quillon {
namespace {

using testing::FakeControls;
namespace msg = testing::messages;

// The 30 items in their fixed order, by control (radio groups by their first button).
const std::vector<int> kExchangeOrder{1048, 1049, 1045, 1029, 1046, 1030, 1043, 1040, 1050, 1053,
                                      1054, 1055, 1056, 1057, 1059, 1062, 1061, 1063, 1064, 1065,
                                      1066, 1067, 1068, 1069, 1074, 1073, 1058, 1075, 1072, 1070};

class PanelExchangeTest : public ::testing::Test {
 protected:
  // Startup values are applied before the first show, so each test begins with the controls
  // holding what the operator would first see.
  void SetUp() override {
    state.ApplyStartupValues();
    Show();
  }

  // toFields true copies controls into state. The recorded reads and writes are cleared first, so
  // a test sees only this run's order; the result is true unless an item failed.
  bool Run(bool toFields) {
    controls.reads.clear();
    controls.writes.clear();
    DataExchange dx(toFields, controls, controls);
    ExchangePanel(dx, state);
    return !dx.failed();
  }
  void Show() { Run(false); }
  bool Read() { return Run(true); }

  testing::FakeSerialPort port;
  testing::RecordingLinkHost linkHost;
  // Declared after port and linkHost so both exist when the state is built from them.
  PanelState state{port, linkHost};
  FakeControls controls;
};

// Gains show in short form ("3") while the two 1048/1049 texts keep a decimal ("5.0"); every radio
// group starts on its first button.
TEST_F(PanelExchangeTest, StartupValuesAsTheyFirstShow) {
  const std::map<int, std::string> expected{
      {1048, "5.0"},  {1049, "5.0"}, {1045, "128"},  {1046, "128"},  {1029, "1"},
      {1030, "2"},    {1050, ""},    {1053, "????"}, {1054, "????"}, {1055, "????"},
      {1056, "????"}, {1057, "0"},   {1058, "0"},    {1062, "3"},    {1073, "3"},
      {1063, "4"},    {1074, "4"},   {1061, "7"},    {1072, "7"},    {1064, "20"},
      {1075, "10"},   {1066, "???"}, {1067, "???"},  {1068, "???"},  {1069, "???"}};
  for (const auto& [id, text] : expected) {
    EXPECT_EQ(controls.texts[id], text) << "control " << id;
  }
  for (int group : {1040, 1043, 1059, 1070}) {
    EXPECT_EQ(controls.radios[group], 0) << "group " << group;
  }
  EXPECT_EQ(controls.checks[1065], 1);
}

TEST_F(PanelExchangeTest, ConstructionValuesLeaveRadioGroupsEmpty) {
  testing::FakeSerialPort freshPort;
  PanelState fresh{freshPort, linkHost};
  DataExchange dx(false, controls, controls);
  ExchangePanel(dx, fresh);
  for (int group : {1040, 1043, 1059, 1070}) {
    EXPECT_EQ(controls.radios[group], -1) << "group " << group;
  }
  EXPECT_EQ(controls.checks[1065], 0);
  EXPECT_EQ(controls.texts[1066], "???");
}

TEST_F(PanelExchangeTest, ReadsThe30ItemsInTheirFixedOrder) {
  EXPECT_TRUE(Read());
  EXPECT_EQ(controls.reads, kExchangeOrder);
}

// Every text and radio is given a value the state does not hold, so the show has something to
// replace in each of the 30 items.
TEST_F(PanelExchangeTest, ShowsThe30ItemsInTheirFixedOrder) {
  for (int id : kExchangeOrder) {
    controls.texts[id] = "stale";
  }
  for (auto& [id, index] : controls.radios) {
    index = 9;
  }
  Show();
  EXPECT_EQ(controls.writes, kExchangeOrder);
}

// The last command and the raw feedback are labels the operator cannot edit, yet a read still
// stores their texts in state.
TEST_F(PanelExchangeTest, DisplayOnlyTextsAreCopiedBackToo) {
  controls.texts[1050] = "A>010";
  controls.texts[1053] = "S507";
  EXPECT_TRUE(Read());
  EXPECT_EQ(state.lastCommandText, "A>010");
  EXPECT_EQ(state.pan.rawFeedbackText, "S507");
}

// Surrounding blanks do not make the gain invalid, and the show writes the stored float back in
// its shortest form: typed "3.0" comes back as "3".
TEST_F(PanelExchangeTest, GainWithBlanksIsAcceptedAndShownBackShort) {
  controls.texts[1062] = " 2.5 ";
  controls.texts[1073] = "3.0";
  EXPECT_TRUE(Read());
  EXPECT_EQ(state.pan.gain, 2.5f);
  EXPECT_EQ(state.tilt.gain, 3.0f);
  Show();
  EXPECT_EQ(controls.texts[1062], "2.5");
  EXPECT_EQ(controls.texts[1073], "3");
  EXPECT_TRUE(controls.messages.empty());
}

// field turns the checked state member into text and fieldAfter is what it must hold afterwards. A
// number outside its range is still stored ("200" for braking), while text that does not parse
// leaves the old value ("128").
struct FailureCase {
  const char* name;
  int id;
  const char* typed;
  std::string message;
  std::function<std::string(const PanelState&)> field;
  const char* fieldAfter;
};

std::string Int(int v) {
  return std::to_string(v);
}

class PanelExchangeFailureTest : public PanelExchangeTest,
                                 public ::testing::WithParamInterface<FailureCase> {};

// Tilt decel is set to 15 because it is read second to last; whatever item fails earlier, the run
// must end before it, so decel keeps its startup 7.
TEST_P(PanelExchangeFailureTest, MessageFocusAndTheRunEndsThere) {
  const FailureCase& c = GetParam();
  controls.texts[c.id] = c.typed;
  controls.texts[1072] = "15";  // tilt decel, the second to last item
  EXPECT_FALSE(Read());
  EXPECT_EQ(controls.messages, (std::vector<std::string>{c.message}));
  EXPECT_EQ(controls.focused, (std::vector<int>{c.id}));
  EXPECT_EQ(c.field(state), c.fieldAfter);
  ASSERT_FALSE(controls.reads.empty());
  EXPECT_EQ(controls.reads.back(), c.id);
  // The reads must be exactly the first n items of the fixed order, n being how many were read,
  // with the failing control last.
  const std::vector<int> prefix(kExchangeOrder.begin(),
                                kExchangeOrder.begin() + static_cast<long>(controls.reads.size()));
  EXPECT_EQ(controls.reads, prefix);
  EXPECT_EQ(state.tilt.decel, 7);
  EXPECT_EQ(controls.texts[c.id], c.typed);  // the typing stays until the next show
}

// "+0" is refused as an integer, so max speed stays 20; an empty gain asks for a number and keeps
// 3, while an empty node asks for an integer and keeps 2.
INSTANTIATE_TEST_SUITE_P(
    Table, PanelExchangeFailureTest,
    ::testing::Values(
        FailureCase{"PanBrakingNotANumber", 1045, "abc", msg::kEnterInteger,
                    [](const PanelState& s) { return Int(s.pan.braking); }, "128"},
        FailureCase{"PanBrakingAboveRange", 1045, "200", msg::IntegerBetween(80, 128),
                    [](const PanelState& s) { return Int(s.pan.braking); }, "200"},
        FailureCase{"TiltBrakingBelowRange", 1046, "79", msg::IntegerBetween(80, 128),
                    [](const PanelState& s) { return Int(s.tilt.braking); }, "79"},
        FailureCase{"PanNodeZero", 1029, "0", msg::IntegerBetween(1, 32),
                    [](const PanelState& s) { return Int(s.pan.node); }, "0"},
        FailureCase{"TiltNodeEmpty", 1030, "", msg::kEnterInteger,
                    [](const PanelState& s) { return Int(s.tilt.node); }, "2"},
        FailureCase{"PanTargetAboveRange", 1057, "361", msg::IntegerBetween(0, 360),
                    [](const PanelState& s) { return Int(s.pan.gotoTarget); }, "361"},
        FailureCase{"PanGainEmpty", 1062, "", msg::kEnterNumber,
                    [](const PanelState& s) { return FormatNumber(s.pan.gain); }, "3"},
        FailureCase{"PanGainBelowRange", 1062, "0.5", msg::NumberBetween(1, 10),
                    [](const PanelState& s) { return FormatNumber(s.pan.gain); }, "0.5"},
        FailureCase{"PanDecelZero", 1061, "0", msg::IntegerBetween(1, 20),
                    [](const PanelState& s) { return Int(s.pan.decel); }, "0"},
        FailureCase{"PanMaxSpeedPlusZero", 1064, "+0", msg::kEnterInteger,
                    [](const PanelState& s) { return Int(s.pan.maxSpeed); }, "20"},
        FailureCase{"PanPositionTooLong", 1055, "12345678901", msg::NoMoreThan(10),
                    [](const PanelState& s) { return s.pan.positionText; }, "12345678901"},
        FailureCase{"TiltCwLimitTooLong", 1069, "123456", msg::NoMoreThan(5),
                    [](const PanelState& s) { return s.tilt.cwLimitText; }, "123456"},
        FailureCase{"TiltGainAboveRange", 1073, "10.5", msg::NumberBetween(1, 10),
                    [](const PanelState& s) { return FormatNumber(s.tilt.gain); }, "10.5"},
        FailureCase{"PanGainJustBelowRange", 1062, "0.99", msg::NumberBetween(1, 10),
                    [](const PanelState& s) { return FormatNumber(s.pan.gain); }, "0.99"},
        FailureCase{"TiltGainJustAboveRange", 1073, "10.01", msg::NumberBetween(1, 10),
                    [](const PanelState& s) { return FormatNumber(s.tilt.gain); }, "10.01"},
        FailureCase{"PanAccelZero", 1063, "0", msg::IntegerBetween(1, 20),
                    [](const PanelState& s) { return Int(s.pan.accel); }, "0"},
        FailureCase{"TiltAccelAboveRange", 1074, "21", msg::IntegerBetween(1, 20),
                    [](const PanelState& s) { return Int(s.tilt.accel); }, "21"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The ends of each range are inside it.
struct RangeEndCase {
  const char* name;
  int id;
  const char* typed;
  // The returned text is compared with the typed text itself, so each typed end must already be in
  // the form FormatNumber or Int gives back.
  std::function<std::string(const PanelState&)> field;
};

class PanelExchangeRangeEndTest : public PanelExchangeTest,
                                  public ::testing::WithParamInterface<RangeEndCase> {};

// Both ends of every range listed are inclusive: 1 and 10 for gain, 1 and 20 for accel.
TEST_P(PanelExchangeRangeEndTest, IsAcceptedAndStored) {
  const RangeEndCase& c = GetParam();
  controls.texts[c.id] = c.typed;
  EXPECT_TRUE(Read());
  EXPECT_EQ(controls.messages, std::vector<std::string>{});
  EXPECT_EQ(c.field(state), c.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PanelExchangeRangeEndTest,
    ::testing::Values(RangeEndCase{"PanGainLow", 1062, "1",
                                   [](const PanelState& s) { return FormatNumber(s.pan.gain); }},
                      RangeEndCase{"PanGainHigh", 1062, "10",
                                   [](const PanelState& s) { return FormatNumber(s.pan.gain); }},
                      RangeEndCase{"TiltGainLow", 1073, "1",
                                   [](const PanelState& s) { return FormatNumber(s.tilt.gain); }},
                      RangeEndCase{"TiltGainHigh", 1073, "10",
                                   [](const PanelState& s) { return FormatNumber(s.tilt.gain); }},
                      RangeEndCase{"PanAccelLow", 1063, "1",
                                   [](const PanelState& s) { return Int(s.pan.accel); }},
                      RangeEndCase{"PanAccelHigh", 1063, "20",
                                   [](const PanelState& s) { return Int(s.pan.accel); }},
                      RangeEndCase{"TiltAccelLow", 1074, "1",
                                   [](const PanelState& s) { return Int(s.tilt.accel); }},
                      RangeEndCase{"TiltAccelHigh", 1074, "20",
                                   [](const PanelState& s) { return Int(s.tilt.accel); }}),
    [](const ::testing::TestParamInfo<RangeEndCase>& info) { return info.param.name; });

// Braking is the third item read, so the node, direction and max speed typed after it are never
// read and keep 1, 0 and 20.
TEST_F(PanelExchangeTest, BadBrakingLeavesEveryLaterItemAlone) {
  controls.texts[1045] = "abc";
  controls.texts[1029] = "9";
  controls.radios[1040] = 2;
  controls.texts[1064] = "5";
  EXPECT_FALSE(Read());
  EXPECT_EQ(state.pan.node, 1);
  EXPECT_EQ(state.pan.direction, 0);
  EXPECT_EQ(state.pan.maxSpeed, 20);
  EXPECT_EQ(controls.reads, (std::vector<int>{1048, 1049, 1045}));
}

struct PortCase {
  int portIndex;
  int baudIndex;
  const char* portName;
  unsigned baudRate;
};

class PortSettingsMappingTest : public ::testing::TestWithParam<PortCase> {};

// By the table, port index 0 gives COM1 and each other index shown (1, -1, 5) gives COM2; baud
// index -1 gives 115200, as 3 does. The echo value 1 plays no part in either mapping.
TEST_P(PortSettingsMappingTest, EveryIndexMapsToAPortAndARate) {
  const PortCase& c = GetParam();
  const PortSettings s{c.portIndex, c.baudIndex, 1};
  EXPECT_EQ(s.GetPortName(), c.portName);
  EXPECT_EQ(s.GetBaudRate(), c.baudRate);
}

INSTANTIATE_TEST_SUITE_P(Table, PortSettingsMappingTest,
                         ::testing::Values(PortCase{0, 0, "COM1", 9600},
                                           PortCase{1, 1, "COM2", 19200},
                                           PortCase{-1, 2, "COM2", 57600},
                                           PortCase{5, -1, "COM2", 115200},
                                           PortCase{0, 3, "COM1", 115200}));

// Default settings show the first port and baud buttons and the second echo button.
TEST(PortExchangeTest, ThreeRadioGroupsBothWays) {
  FakeControls controls;
  PortSettings settings;
  DataExchange show(false, controls, controls);
  ExchangePortSettings(show, settings);
  EXPECT_EQ(controls.radios, (std::map<int, int>{{1065, 0}, {1036, 0}, {1067, 1}}));

  controls.radios = {{1065, 1}, {1036, -1}};  // no echo button selected either
  // Each group with no button selected, whether at -1 or absent from the map, is stored as -1, and
  // GetEchoEnabled hands that -1 back unchanged.
  DataExchange read(true, controls, controls);
  ExchangePortSettings(read, settings);
  EXPECT_EQ(settings.portIndex, 1);
  EXPECT_EQ(settings.baudIndex, -1);
  EXPECT_EQ(settings.echoEnabled, -1);
  EXPECT_EQ(settings.GetEchoEnabled(), -1);
}

}  // namespace
}  // namespace quillon
