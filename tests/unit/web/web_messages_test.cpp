// The page's messages: every command a page may send, what is refused and why, and
// the state and notice messages as the page reads them.
#include "web/web_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillon::web {
namespace {

// ---- commands ----

struct AcceptCase {
  // One accepted frame and the command it must yield. Fields an op does not use are expected at
  // Pan, Ccw, 0 and 0, so a parser that leaves stray values in them fails the case.
  const char* name;
  std::string frame;
  WebOp op;
  AxisId axis;
  JogDirection dir;
  int step;
  int target;
};

class AcceptedCommandTest : public ::testing::TestWithParam<AcceptCase> {};

// has_value is asserted first so the field checks never dereference an empty optional. The reason
// is printed so that a wrongly refused frame shows why it was refused.
TEST_P(AcceptedCommandTest, ParsesIntoTheCommand) {
  const AcceptCase& c = GetParam();
  const ParsedCommand parsed = ParseCommand(c.frame);
  ASSERT_TRUE(parsed.command.has_value()) << parsed.reason;
  EXPECT_EQ(parsed.command->op, c.op);
  EXPECT_EQ(parsed.command->axis, c.axis);
  EXPECT_EQ(parsed.command->dir, c.dir);
  EXPECT_EQ(parsed.command->step, c.step);
  EXPECT_EQ(parsed.command->target, c.target);
}

// These short names keep each case on one or two lines. Pan and Ccw also serve as the expected
// defaults for commands that carry no axis or dir.
constexpr auto kPan = AxisId::Pan;
constexpr auto kTilt = AxisId::Tilt;
constexpr auto kCcw = JogDirection::Ccw;
constexpr auto kCw = JogDirection::Cw;

// The last argument makes each case's name its test name, so names must be unique identifiers. The
// cases pin the edges: step 1 and 40 bound speed and target 0 and 360 bound goto. Whole numbers
// written as 10.0 or 1e1 count as 10, and -0 counts as 0. Whitespace around the object is allowed,
// and a JSON escape inside a value is decoded before the op is matched.
INSTANTIATE_TEST_SUITE_P(
    Commands, AcceptedCommandTest,
    ::testing::Values(
        AcceptCase{"StopAll", R"({"op":"stopAll"})", WebOp::StopAll, kPan, kCcw, 0, 0},
        AcceptCase{"JogPanCcw", R"({"op":"jog","axis":"pan","dir":"ccw"})", WebOp::Jog, kPan, kCcw,
                   0, 0},
        AcceptCase{"JogTiltCw", R"({"op":"jog","axis":"tilt","dir":"cw"})", WebOp::Jog, kTilt, kCw,
                   0, 0},
        AcceptCase{"FieldsInAnyOrder", R"({"dir":"cw","axis":"tilt","op":"jog"})", WebOp::Jog,
                   kTilt, kCw, 0, 0},
        AcceptCase{"Release", R"({"op":"release","axis":"tilt"})", WebOp::Release, kTilt, kCcw, 0,
                   0},
        AcceptCase{"Alive", R"({"op":"alive"})", WebOp::Alive, kPan, kCcw, 0, 0},
        AcceptCase{"SpeedLowest", R"({"op":"speed","axis":"pan","step":1})", WebOp::Speed, kPan,
                   kCcw, 1, 0},
        AcceptCase{"SpeedHighest", R"({"op":"speed","axis":"tilt","step":40})", WebOp::Speed, kTilt,
                   kCcw, 40, 0},
        AcceptCase{"SpeedWrittenAsFraction", R"({"op":"speed","axis":"pan","step":10.0})",
                   WebOp::Speed, kPan, kCcw, 10, 0},
        AcceptCase{"SpeedWithExponent", R"({"op":"speed","axis":"pan","step":1e1})", WebOp::Speed,
                   kPan, kCcw, 10, 0},
        AcceptCase{"GotoZero", R"({"op":"goto","axis":"pan","target":0})", WebOp::Goto, kPan, kCcw,
                   0, 0},
        AcceptCase{"Goto360", R"({"op":"goto","axis":"tilt","target":360})", WebOp::Goto, kTilt,
                   kCcw, 0, 360},
        AcceptCase{"GotoNegativeZero", R"({"op":"goto","axis":"pan","target":-0})", WebOp::Goto,
                   kPan, kCcw, 0, 0},
        AcceptCase{"GotoStop", R"({"op":"gotoStop","axis":"pan"})", WebOp::GotoStop, kPan, kCcw, 0,
                   0},
        AcceptCase{"BlanksAndNewlines", " {\n\t\"op\" : \"stopAll\" }\r\n", WebOp::StopAll, kPan,
                   kCcw, 0, 0},
        AcceptCase{"EscapedLettersInAName", R"({"op":"\u0073topAll"})", WebOp::StopAll, kPan, kCcw,
                   0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One refused frame and the exact reason constant it must produce. Reasons are compared as text,
// so which check fires first decides the reason a frame with several faults gets.
struct RefuseCase {
  const char* name;
  std::string frame;
  std::string_view reason;
};

class RefusedCommandTest : public ::testing::TestWithParam<RefuseCase> {};

// The reason must match as well as the command being absent, so a frame refused for the wrong
// reason still fails.
TEST_P(RefusedCommandTest, RefusesWithItsReason) {
  const RefuseCase& c = GetParam();
  const ParsedCommand parsed = ParseCommand(c.frame);
  EXPECT_FALSE(parsed.command.has_value());
  EXPECT_EQ(parsed.reason, c.reason);
}

// Pads a valid stopAll frame with trailing spaces, which JSON allows, to exactly size bytes. A
// size below the frame's 16 bytes would instead cut the frame short.
std::string Padded(std::size_t size) {
  std::string frame = R"({"op":"stopAll"})";
  frame.resize(size, ' ');
  return frame;
}

// Some cases fix which check wins. DuplicateOp is refused as a duplicate even though jog without
// an axis would fail later. 1e300 parses and reaches the step check, while 1e400 is refused as not
// JSON. NulInside is built with an explicit length of 17 so the embedded NUL stays in the frame.
// An escaped field name counts as the same key as its plain form. 360.0000001 shows that targets
// are not rounded into range.
INSTANTIATE_TEST_SUITE_P(
    Frames, RefusedCommandTest,
    ::testing::Values(
        RefuseCase{"TooLong", Padded(kMaxCommandBytes + 1), kRefusedTooLong},
        RefuseCase{"Empty", "", kRefusedNotJson}, RefuseCase{"NotJson", "stopAll", kRefusedNotJson},
        RefuseCase{"Truncated", R"({"op":"stopAll")", kRefusedNotJson},
        RefuseCase{"TrailingComma", R"({"op":"stopAll",})", kRefusedNotJson},
        RefuseCase{"TrailingText", R"({"op":"stopAll"} {"op":"alive"})", kRefusedNotJson},
        RefuseCase{"NulInside", std::string("{\"op\":\"stopAll\"\0}", 17), kRefusedNotJson},
        RefuseCase{"BadUtf8", "{\"op\":\"\xff\"}", kRefusedNotJson},
        RefuseCase{"Array", R"([{"op":"stopAll"}])", kRefusedNotObject},
        RefuseCase{"String", R"("stopAll")", kRefusedNotJson},  // QtCore reads only {} and []
        RefuseCase{"NoOp", R"({"axis":"pan"})", kRefusedNoOp},
        RefuseCase{"EmptyObject", "{}", kRefusedNoOp},
        RefuseCase{"OpNumber", R"({"op":1})", kRefusedNoOp},
        RefuseCase{"OpNull", R"({"op":null})", kRefusedNoOp},
        RefuseCase{"OpUnknown", R"({"op":"park"})", kRefusedUnknownOp},
        RefuseCase{"OpOtherCase", R"({"op":"StopAll"})", kRefusedUnknownOp},
        RefuseCase{"OpWithBlank", R"({"op":"stopAll "})", kRefusedUnknownOp},
        RefuseCase{"OpWithNul", R"({"op":"stopAll\u0000"})", kRefusedUnknownOp},
        RefuseCase{"OpHoldingAColon", R"({"op":"stop\":All"})", kRefusedUnknownOp},
        RefuseCase{"StopAllWithAxis", R"({"op":"stopAll","axis":"pan"})", kRefusedUnknownField},
        RefuseCase{"AliveWithAxis", R"({"op":"alive","axis":"pan"})", kRefusedUnknownField},
        RefuseCase{"JogWithStep", R"({"op":"jog","axis":"pan","dir":"cw","step":3})",
                   kRefusedUnknownField},
        RefuseCase{"ReleaseWithDir", R"({"op":"release","axis":"pan","dir":"cw"})",
                   kRefusedUnknownField},
        RefuseCase{"FieldOtherCase", R"({"op":"release","Axis":"pan"})", kRefusedUnknownField},
        RefuseCase{"DuplicateOp", R"({"op":"jog","op":"stopAll"})", kRefusedDuplicateField},
        RefuseCase{"DuplicateAxis", R"({"op":"release","axis":"pan","axis":"tilt"})",
                   kRefusedDuplicateField},
        RefuseCase{"DuplicateByEscape", R"({"op":"release","axis":"pan","\u0061xis":"tilt"})",
                   kRefusedDuplicateField},
        RefuseCase{"JogNoAxis", R"({"op":"jog","dir":"cw"})", kRefusedAxis},
        RefuseCase{"JogAxisCapital", R"({"op":"jog","axis":"Pan","dir":"cw"})", kRefusedAxis},
        RefuseCase{"JogAxisNumber", R"({"op":"jog","axis":0,"dir":"cw"})", kRefusedAxis},
        RefuseCase{"JogAxisObject", R"({"op":"jog","axis":{"pan":1},"dir":"cw"})", kRefusedAxis},
        RefuseCase{"AxisHoldingAColon", R"({"op":"release","axis":"pan:"})", kRefusedAxis},
        RefuseCase{"JogNoDir", R"({"op":"jog","axis":"pan"})", kRefusedDir},
        RefuseCase{"JogDirWord", R"({"op":"jog","axis":"pan","dir":"left"})", kRefusedDir},
        RefuseCase{"JogDirNumber", R"({"op":"jog","axis":"pan","dir":2})", kRefusedDir},
        RefuseCase{"SpeedNoStep", R"({"op":"speed","axis":"pan"})", kRefusedStep},
        RefuseCase{"SpeedZero", R"({"op":"speed","axis":"pan","step":0})", kRefusedStep},
        RefuseCase{"Speed41", R"({"op":"speed","axis":"pan","step":41})", kRefusedStep},
        RefuseCase{"SpeedFraction", R"({"op":"speed","axis":"pan","step":10.5})", kRefusedStep},
        RefuseCase{"SpeedText", R"({"op":"speed","axis":"pan","step":"10"})", kRefusedStep},
        RefuseCase{"SpeedTrue", R"({"op":"speed","axis":"pan","step":true})", kRefusedStep},
        RefuseCase{"SpeedHuge", R"({"op":"speed","axis":"pan","step":1e300})", kRefusedStep},
        RefuseCase{"SpeedOutOfDouble", R"({"op":"speed","axis":"pan","step":1e400})",
                   kRefusedNotJson},
        RefuseCase{"GotoNegative", R"({"op":"goto","axis":"pan","target":-1})", kRefusedTarget},
        RefuseCase{"Goto361", R"({"op":"goto","axis":"pan","target":361})", kRefusedTarget},
        RefuseCase{"GotoFraction", R"({"op":"goto","axis":"pan","target":90.5})", kRefusedTarget},
        RefuseCase{"GotoJustAbove360", R"({"op":"goto","axis":"pan","target":360.0000001})",
                   kRefusedTarget},
        RefuseCase{"GotoText", R"({"op":"goto","axis":"pan","target":"90"})", kRefusedTarget},
        RefuseCase{"GotoNull", R"({"op":"goto","axis":"pan","target":null})", kRefusedTarget}),
    [](const auto& info) { return std::string(info.param.name); });

// Together with the TooLong case, this makes the limit inclusive: a frame of kMaxCommandBytes
// bytes is read and one byte more is refused.
TEST(CommandSizeTest, AFrameOfExactlyTheLimitIsStillRead) {
  EXPECT_TRUE(ParseCommand(Padded(kMaxCommandBytes)).command.has_value());
}

// A thousand nested arrays under an extra key x. Only refusal is required, since either the
// nesting or the unknown field may stop it; the call must simply return.
TEST(CommandSizeTest, DeepNestingIsRefusedWithoutCrashing) {
  const std::string deep =
      R"({"op":"alive","x":)" + std::string(1000, '[') + std::string(1000, ']') + "}";
  EXPECT_FALSE(ParseCommand(deep).command.has_value());
}

// Whatever a command names, the reason never carries the client's bytes back.
TEST(RefusedMessageTest, IsATypedObjectWithTheReason) {
  // The message is read back as JSON, so the test checks its meaning rather than its exact
  // spelling.
  const QJsonObject o =
      QJsonDocument::fromJson(QByteArray::fromStdString(RefusedMessage(kRefusedAxis))).object();
  EXPECT_EQ(o.value("type").toString(), "refused");
  EXPECT_EQ(o.value("reason").toString().toStdString(), kRefusedAxis);
}

// ---- server -> page ----

QJsonObject Parsed(const std::string& text) {
  // A parse error is reported as a test failure together with the text. An object, empty when
  // parsing failed, is still returned so the caller can go on.
  QJsonParseError error{};
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
  return d.object();
}

// Pan has every field set and tilt is left mostly at its defaults. One expected string therefore
// covers both the filled and the empty form of each part.
WebView SampleView() {
  WebView view;
  view.pan.position = 123.5;
  view.pan.limitsKnown = true;
  view.pan.ccwLimit = 25;
  view.pan.cwLimit = 990;
  view.pan.gotoRunning = true;
  view.pan.gotoTarget = 90;
  view.pan.jog = 2;
  view.pan.speedStep = 10;
  view.pan.speedText = "5.0";
  view.tilt.speedStep = 1;
  view.tilt.speedText = "0.5";
  view.line = LineState::Lost;
  view.device = "/dev/ttyUSB0";
  view.clients = 3;
  return view;
}

// The whole shape, as the page reads it (keys come out sorted).
TEST(StateMessageTest, CarriesBothAxesTheLineAndTheOtherClients) {
  // Compared as exact text. Tilt shows the defaults: position null, limits reduced to known false,
  // goto not running at target 0, and jog 0. Three clients give others 2 because the receiver is
  // not counted.
  EXPECT_EQ(StateMessage(SampleView()),
            R"({"axes":[)"
            R"({"axis":"pan","goto":{"running":true,"target":90},"jog":2,)"
            R"("limits":{"ccw":25,"cw":990,"known":true},"position":123.5,)"
            R"("speed":{"step":10,"text":"5.0"}},)"
            R"({"axis":"tilt","goto":{"running":false,"target":0},"jog":0,)"
            R"("limits":{"known":false},"position":null,)"
            R"("speed":{"step":1,"text":"0.5"}}],)"
            R"("line":{"device":"/dev/ttyUSB0","state":"lost"},"others":2,"type":"state"})");
}

struct PositionCase {
  const char* name;
  std::optional<double> position;
  QJsonValue expected;
};

class StatePositionTest : public ::testing::TestWithParam<PositionCase> {};

// Tilt is the second entry of axes, index 1. Only its position is set, so each case isolates how
// one reading is written.
TEST_P(StatePositionTest, WritesTheReadingOrNull) {
  WebView view;
  view.tilt.position = GetParam().position;
  const QJsonObject tilt = Parsed(StateMessage(view)).value("axes").toArray().at(1).toObject();
  EXPECT_EQ(tilt.value("position"), GetParam().expected);
}

// Readings past a full turn or slightly negative are written as they are, not clamped. NaN and
// infinity have no JSON form and come out as null, the same as a missing reading.
INSTANTIATE_TEST_SUITE_P(
    Positions, StatePositionTest,
    ::testing::Values(PositionCase{"NoReading", std::nullopt, QJsonValue(QJsonValue::Null)},
                      PositionCase{"SlightlyNegative", -0.5, QJsonValue(-0.5)},
                      PositionCase{"AboveAFullTurn", 360.5, QJsonValue(360.5)},
                      PositionCase{"Zero", 0.0, QJsonValue(0.0)},
                      PositionCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(),
                                   QJsonValue(QJsonValue::Null)},
                      PositionCase{"Infinite", std::numeric_limits<double>::infinity(),
                                   QJsonValue(QJsonValue::Null)}),
    [](const auto& info) { return std::string(info.param.name); });

struct ClientsCase {
  const char* name;
  int clients;
  int others;
};

class StateOthersTest : public ::testing::TestWithParam<ClientsCase> {};

// toInt(-1) makes a missing or non-numeric others fail instead of passing as zero.
TEST_P(StateOthersTest, CountsEveryoneButTheReceiver) {
  WebView view;
  view.clients = GetParam().clients;
  EXPECT_EQ(Parsed(StateMessage(view)).value("others").toInt(-1), GetParam().others);
}

// Others is clients minus one, except that a count of zero still gives 0 rather than -1.
INSTANTIATE_TEST_SUITE_P(Clients, StateOthersTest,
                         ::testing::Values(ClientsCase{"Alone", 1, 0}, ClientsCase{"Two", 2, 1},
                                           ClientsCase{"Five", 5, 4},
                                           ClientsCase{"NoneCountedYet", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// One view is reused and only line changes between rounds, so each state name is checked against
// otherwise identical output.
TEST(StateMessageTest, NamesEachLineState) {
  WebView view;
  for (auto [state, name] : {std::pair{LineState::Open, "open"}, std::pair{LineState::Lost, "lost"},
                             std::pair{LineState::Reconnected, "reconnected"}}) {
    view.line = state;
    EXPECT_EQ(Parsed(StateMessage(view)).value("line").toObject().value("state").toString(), name);
  }
}

TEST(NoticeMessageTest, KeepsTheTextWhole) {
  // The newline, quotes, tab, backslash and non-ASCII UTF-8 bytes all need escaping or encoding,
  // and the round trip must give back the same bytes.
  const std::string text = "The application can not read\nfrom \"COM1\" \xc3\xa9\t\\";
  const QJsonObject o = Parsed(NoticeMessage({7, text}));
  EXPECT_EQ(o.value("type").toString(), "notice");
  // toInteger reads the id as a 64-bit value rather than a 32-bit int.
  EXPECT_EQ(o.value("id").toInteger(), 7);
  EXPECT_EQ(o.value("text").toString().toStdString(), text);
}

TEST(NoticeMessageTest, IdsStayExactAsFarAsThePageCanCount) {
  // 2^53 - 1 is 9007199254740991, the largest integer a double holds exactly. The exact text shows
  // it is written as a plain integer, with no exponent and no rounding.
  const std::uint64_t id = (std::uint64_t{1} << 53) - 1;
  EXPECT_EQ(NoticeMessage({id, "x"}), R"({"id":9007199254740991,"text":"x","type":"notice"})");
}

}  // namespace
}  // namespace quillon::web
