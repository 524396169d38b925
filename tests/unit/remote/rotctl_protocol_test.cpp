// The rotctld text protocol: how a line splits into commands, how bytes split into
// lines, and how responses are written. Expected texts were checked against Debian's
// rotctld 4.5.4 (`rotctld -m 1`) and rotctl -m 2; where this service answers otherwise
// on purpose, the case says so (see docs/rotctld-differences.md).
#include "remote/rotctl_protocol.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace quillon::remote {
namespace {

using namespace std::string_literals;

// A line's commands in brief: "[;]" before a command in the extended form with ';'
// ("+" for a newline), its arguments in brackets, "{list}" when it asks for names,
// and "=n" when it is refused.
std::string Describe(const std::vector<Command>& commands) {
  std::string out;
  for (const Command& c : commands) {
    if (!out.empty()) {
      out += " ";
    }
    // A newline separator is written as "+" so the expected strings stay on one line; any other
    // extended separator is shown in brackets, e.g. ";p" gives "[;]get_pos".
    if (c.separator == '\n') {
      out += "+";
    } else if (c.extended()) {
      out += "["s + c.separator + "]";
    }
    // A null spec marks a command that matched no table entry; in these tests that is the refusal
    // added after a line's 32nd command, shown as "?".
    out += c.spec == nullptr ? "?" : std::string(c.spec->longName);
    // The echoed text is shown only when arguments were read, so "P" alone gives "set_pos=-1" with
    // no parentheses, while "P 30" gives "set_pos(30)=-1".
    if (!c.args.empty()) {
      out += "(" + c.echoedArgs + ")";
    }
    if (c.listRequest) {
      out += "{list}";
    }
    // A refused command shows its status as a number, e.g. "=-1", and a command that succeeded
    // shows nothing.
    if (c.status != Status::kOk) {
      out += "=" + std::to_string(static_cast<int>(c.status));
    }
  }
  return out;
}

// Each field feeds the parameterised test below: the name becomes the test name and must be
// unique, the line is the input, and the commands text is the expected Describe output.
struct SplitCase {
  const char* name;
  std::string line;
  std::string commands;
};

// Prints only the case name, so gtest never writes lines that hold NUL or bytes above ASCII.
void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class ParseCommandsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ParseCommandsTest, SplitsTheLineAsRotctldDoes) {
  EXPECT_EQ(Describe(ParseCommands(GetParam().line)), GetParam().commands);
}

// Tracing "LongNameEndsAtBackslash": "\get_pos" ends at the second backslash, which is used up.
// "stop" is then read letter by letter: s is get_status, t and o are unknown and answer nothing,
// and p is get_pos. In "LongNameHolds33" the long name swallows all 33 S bytes and ends at ';'. In
// "ThirtyFourthCharacterStartsACommand" the p right after them begins a command of its own. In
// "NulCutsAWord" the bytes after NUL up to the next blank are dropped, so 10 and 5 become the
// arguments.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseCommandsTest,
    ::testing::Values(
        SplitCase{"OneLetter", "p", "get_pos"}, SplitCase{"StopThenRead", "S p", "stop get_pos"},
        SplitCase{"SetThenRead", "P 10 10 p", "set_pos(10 10) get_pos"},
        SplitCase{"TwoReads", "p p", "get_pos get_pos"},
        SplitCase{"LettersNeedNoBlank", "Sp", "stop get_pos"},
        SplitCase{"InfoThenRead", "_ p", "get_info get_pos"},
        SplitCase{"LongNames", "\\get_pos \\stop", "get_pos stop"},
        SplitCase{"ArgumentsNeedNoBlank", "P10 20", "set_pos(10 20)"},
        SplitCase{"ExtraWordsAreCommands", "P 10 20 S", "set_pos(10 20) stop"},
        SplitCase{"TabsAndBlanks", " \tP  30\t 20 ", "set_pos(30 20)"},
        // A form mark applies to the one command after it.
        SplitCase{"MarkAppliesToOne", "+p p", "+get_pos get_pos"},
        SplitCase{"EachItsOwnMark", ";p +p", "[;]get_pos +get_pos"},
        SplitCase{"MarkBeforeLongName", "|\\set_pos 1 2", "[|]set_pos(1 2)"},
        SplitCase{"PlusThenMark", "+;p", "[;]get_pos"},
        SplitCase{"PlusAsSecondMark", "++p", "[+]get_pos"},
        SplitCase{"MarkThenPlusIsNoCommand", ";+p", "get_pos"},
        SplitCase{"MarkThenBlankIsNoCommand", "+ p", "get_pos"},
        SplitCase{"BlankThenMark", " +p", "+get_pos"},
        SplitCase{"QuestionMarkIsAMark", "?p", "[?]get_pos"},
        SplitCase{"QuestionMarkAfterAMarkIsHelp", ";?", "[;]help"},
        SplitCase{"MarkAtTheEndMarksNothing", "p +", "get_pos"},
        // Long names end at any character that cannot be in a name, which is used up.
        SplitCase{"LongNameEndsAtPunctuation", "\\get_pos;p", "get_pos get_pos"},
        SplitCase{"LongNameEndsAtBackslash", "\\get_pos\\stop", "get_pos get_status get_pos"},
        SplitCase{"EmptyLongName", "\\ S", "stop"},
        SplitCase{"LongNamesAreCaseSensitive", "\\STOP p", "get_pos"},
        SplitCase{"LongNameHolds33", "\\" + std::string(33, 'S') + ";p", "[;]get_pos"},
        SplitCase{"ThirtyFourthCharacterStartsACommand", "\\" + std::string(33, 'S') + "p",
                  "get_pos"},
        // Unknown commands answer nothing.
        SplitCase{"UnknownLetter", "Z p", "get_pos"},
        SplitCase{"UnknownLongName", "\\foo p", "get_pos"},
        SplitCase{"QuitAndExitHaveNoLongName", "\\quit \\exit p", "get_pos"},
        SplitCase{"HelpHasNoLongName", "\\help", ""},
        SplitCase{"LongNameWithoutBackslash", "get_pos", "dec2dmmm(t_pos)"},
        // Comments, and NUL bytes.
        SplitCase{"Comment", "# p", ""}, SplitCase{"CommentAfterCommand", "p #S", "get_pos"},
        SplitCase{"CommentAfterMark", "+#p", ""},
        SplitCase{"HashInArgumentsIsText", "P 10 #20", "set_pos(10 #20)=-1"},
        SplitCase{"NulBetweenCommands", "S\0p"s, "stop get_pos"},
        SplitCase{"NulCutsAWord",
                  "+P 10\x00"
                  "20 5"s,
                  "+set_pos(10 5)"},
        SplitCase{"NulAlone", "\0"s, ""},
        // The first argument starting with '?' ends the arguments.
        SplitCase{"QuestionMarkEndsArguments", "P ?x 5", "set_pos(?x)=-1"},
        SplitCase{"QuestionMarkListsNames", "v ?", "get_level(?){list}"},
        SplitCase{"ListReadsNoValue", "C ? 1", "set_conf(?){list} dump_caps"},
        SplitCase{"QuestionMarkOnlyFirst", "M 8 ?", "move(8 ?)=-1"},
        // send_cmd takes the rest of the line after one blank.
        SplitCase{"SendCmdTakesTheRest", "w  x y S", "send_cmd( x y S)"},
        SplitCase{"SendCmdByName", "\\send_cmd x", "send_cmd(x)"},
        SplitCase{"SendCmdEmptyText", "w ", "send_cmd()"},
        SplitCase{"SendCmdNulEndsText", "w x\0S"s, "send_cmd(x)"},
        // Letters beyond ASCII and the rest of the table.
        SplitCase{"DumpStateLetter", "\x8f", "dump_state"},
        SplitCase{"PauseLetter", "\x8c 5", "pause(5)"},
        SplitCase{"StatusAndCaps", "s 1", "get_status dump_caps"},
        SplitCase{"Arithmetic", "L 0 0 2 l JJ B 1 2 3 4",
                  "lonlat2loc(0 0 2) loc2lonlat(JJ) qrb(1 2 3 4)"},
        SplitCase{"Quit", "p q p", "get_pos quit"}, SplitCase{"CapitalQuit", "Q", "exit"},
        SplitCase{"Blank", "", ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// What this service refuses where rotctld is lax, or where it would wait for the next
// line: each is answered RPRT -1 and moves nothing.
INSTANTIATE_TEST_SUITE_P(
    Refused, ParseCommandsTest,
    ::testing::Values(SplitCase{"MissingElevation", "P 30", "set_pos(30)=-1"},
                      SplitCase{"NoArguments", "P", "set_pos=-1"},
                      SplitCase{"MissingSpeedDoesNotWait", "M 8", "move(8)=-1"},
                      SplitCase{"SendCmdWithoutText", "w", "send_cmd=-1"},
                      SplitCase{"LongSendCmdWithoutText", "\\send_cmd", "send_cmd=-1"},
                      SplitCase{"TrailingJunk", "P 10x 20", "set_pos(10x 20)=-1"},
                      SplitCase{"TrailingCommand", "P 10 20p", "set_pos(10 20p)=-1"},
                      SplitCase{"DecimalComma", "P 30,5 20", "set_pos(30,5 20)=-1"},
                      SplitCase{"NotANumber", "P nan 0", "set_pos(nan 0)=-1"},
                      SplitCase{"Infinity", "P inf 0", "set_pos(inf 0)=-1"},
                      SplitCase{"Huge", "P 1e400 0", "set_pos(1e400 0)=-1"},
                      SplitCase{"Hexadecimal", "P 0x10 0", "set_pos(0x10 0)=-1"},
                      SplitCase{"MoveDirectionJunk", "M 8x 50", "move(8x 50)=-1"},
                      SplitCase{"MoveTwoDirections", "M 10 50", "move(10 50)=-1"},
                      SplitCase{"MoveLowerCaseKeyword", "M left 50", "move(left 50)=-1"},
                      SplitCase{"MoveSpeedTooHigh", "M 8 101", "move(8 101)=-1"},
                      SplitCase{"MoveSpeedTooLow", "M 8 -2", "move(8 -2)=-1"},
                      SplitCase{"MoveSpeedFraction", "M 8 50.5", "move(8 50.5)=-1"},
                      SplitCase{"PauseNegative", "\\pause -1", "pause(-1)=-1"},
                      SplitCase{"PauseTooLong", "\\pause 61", "pause(61)=-1"},
                      SplitCase{"PauseNotANumber", "\\pause x", "pause(x)=-1"}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

// A plain argument keeps its first 127 bytes and loses the rest of the word: "CD" is neither kept
// nor read as commands, so only the following S becomes a second command.
TEST(ParseCommandsTest, KeepsWhatRotctldKeepsOfLongArguments) {
  const std::string word = std::string(127, 'B') + "CD";
  const auto commands = ParseCommands("l " + word + " S");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].args.at(0), std::string(127, 'B'));
  EXPECT_TRUE(commands[1].Is(Verb::Stop));

  // send_cmd keeps 125 bytes; the rest of the line is read as commands.
  const auto text = ParseCommands("w " + std::string(127, 'S'));
  // Of the 127 S bytes, send_cmd keeps 125 as text, and the remaining two are each read as a stop,
  // which makes three commands.
  ASSERT_EQ(text.size(), 3u);
  EXPECT_EQ(text[0].args.at(0), std::string(125, 'S'));
  EXPECT_TRUE(text[1].Is(Verb::Stop));
  EXPECT_TRUE(text[2].Is(Verb::Stop));
}

// Forty S letters give 32 stop commands. A 33rd command takes the place of the other eight: it has
// a null spec and protocol status and keeps the connection open, which is why the size is
// kMaxCommandsPerLine + 1.
TEST(ParseCommandsTest, ALineRunsAtMost32Commands) {
  const auto commands = ParseCommands(std::string(40, 'S'));
  ASSERT_EQ(commands.size(), kMaxCommandsPerLine + 1);
  EXPECT_TRUE(commands[kMaxCommandsPerLine - 1].Is(Verb::Stop));
  const Command& refusal = commands.back();
  EXPECT_EQ(refusal.spec, nullptr);
  EXPECT_EQ(refusal.status, Status::kProtocol);
  EXPECT_FALSE(refusal.closesConnection);
  // Exactly 32, and what asks for nothing does not count.
  EXPECT_EQ(ParseCommands(std::string(32, 'S') + " Z #S").size(), kMaxCommandsPerLine);
}

// The line is 5 bytes of "P 30 ", 1017 zeros and "20", exactly 1024 bytes. Its second argument
// reads as 20, so it still parses as set_pos, and only the start is compared because the echo is
// long.
TEST(ParseCommandsTest, ALineOver1024BytesIsOneRefusalThatCloses) {
  const std::string longest = "P 30 " + std::string(1024 - 5 - 2, '0') + "20";
  ASSERT_EQ(longest.size(), kMaxLineBytes);
  EXPECT_EQ(Describe(ParseCommands(longest)).substr(0, 8), "set_pos(");
  // One byte more, 1025 in all, yields a single refusal with no spec that closes the connection,
  // instead of any of the line's commands.
  const auto tooLong = ParseCommands(longest + "0");
  ASSERT_EQ(tooLong.size(), 1u);
  EXPECT_EQ(tooLong[0].spec, nullptr);
  EXPECT_EQ(tooLong[0].status, Status::kProtocol);
  EXPECT_TRUE(tooLong[0].closesConnection);
}

// q and Q close the connection whether they are marked or follow another command, and the closing
// one is always the last command returned.
TEST(ParseCommandsTest, OnlyQuitClosesTheConnection) {
  for (const char* line : {"q", "Q", "+q", "p q"}) {
    EXPECT_TRUE(ParseCommands(line).back().closesConnection) << line;
  }
  // Every letter on this line is known, so each command has a spec and none of them closes the
  // connection.
  for (const Command& c : ParseCommands("p P 1 2 S K M 8 5 _ s 1 \x8f R 1 w x")) {
    EXPECT_FALSE(c.closesConnection) << c.spec->longName;
  }
}

TEST(ParseCommandsTest, ReadsTheValues) {
  const Command set = ParseLine("P 30.4 -0.2");
  EXPECT_DOUBLE_EQ(set.azimuth, 30.4);
  EXPECT_DOUBLE_EQ(set.elevation, -0.2);
  // A pause argument of "1x" is read by its leading digits as 1, while the strict pause checks in
  // the Refused cases still reject "x" and out-of-range values.
  EXPECT_EQ(ParseLine("\\pause 1x").seconds, 1);  // read as rotctld reads it
  struct {
    const char* line;
    int direction;
    int speed;
  } const moves[] = {
      {"M 2 1", kMoveUp, 1},          {"M 4 100", kMoveDown, 100},   {"M LEFT 0", kMoveLeft, 0},
      {"M RIGHT -1", kMoveRight, -1}, {"M CCW 5", kMoveLeft, 5},     {"M CW 5", kMoveRight, 5},
      {"M DOWN 7", kMoveDown, 7},     {"M +16 +50", kMoveRight, 50}, {"M 08 050", kMoveLeft, 50}};
  // Per the table, the numeric codes are 2 up, 4 down, 8 left and 16 right, and the upper-case
  // keywords CCW and CW map to left and right. A leading '+' or zeros are accepted, and speed -1
  // is allowed, since the Refused cases reject -2 and 101.
  for (const auto& m : moves) {
    const Command move = ParseLine(m.line);
    EXPECT_EQ(move.status, Status::kOk) << m.line;
    EXPECT_EQ(move.direction, m.direction) << m.line;
    EXPECT_EQ(move.speed, m.speed) << m.line;
  }
}

// In a German numeric locale, C conversions use a comma as the decimal mark. The parser must still
// read "30.5" and FormatAngle must still write "30.50".
TEST(ParseCommandsTest, NumbersIgnoreTheProcessLocale) {
  // The locale name is copied into a std::string because the buffer returned by setlocale may be
  // overwritten by the next call.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale";
  }
  const Command set = ParseLine("P 30.5 20");
  const std::string angle = FormatAngle(30.5);
  // The old locale is restored before any check runs, so the following tests run under it whatever
  // the outcome here.
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(set.status, Status::kOk);
  EXPECT_DOUBLE_EQ(set.azimuth, 30.5);
  EXPECT_EQ(angle, "30.50");
}

TEST(ParseLineTest, IsTheFirstCommandOrBlank) {
  EXPECT_TRUE(ParseLine("S p").Is(Verb::Stop));
  // Each of these lines yields no command: nothing, white space, a lone form mark, a comment, an
  // unknown letter or an unknown long name. ParseLine reports that as blank.
  for (const char* line : {"", " ", "\t", "+", "# a comment", "  #p", "Z", "\\foo"}) {
    EXPECT_TRUE(ParseLine(line).blank) << '"' << line << '"';
  }
  EXPECT_FALSE(ParseLine("p").blank);
}

// Long names must differ pairwise. A '\0' short name means the entry has no letter, so only
// entries with a letter have their short name compared.
TEST(CommandTableTest, ShortAndLongNamesAreUnique) {
  const auto table = CommandTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].longName, table[j].longName);
      if (table[i].shortName != '\0') {
        EXPECT_NE(table[i].shortName, table[j].shortName);
      }
    }
  }
}

// Where a buffer holds a whole line: (line, where the next starts), or none yet.
struct FrameCase {
  const char* name;
  std::string buffer;
  // When atEof is set, no more bytes will arrive, so a final line without an end still counts.
  bool atEof;
  // This is the expected result; nullopt means the buffer does not yet hold a whole line.
  std::optional<LineEnd> end;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.name;
}

class FindLineEndTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FindLineEndTest, FindsTheEndOfTheFirstLine) {
  const FrameCase& c = GetParam();
  const auto end = FindLineEnd(c.buffer, c.atEof);
  // Both must agree on whether a line was found before the lengths are compared.
  ASSERT_EQ(end.has_value(), c.end.has_value());
  if (end) {
    EXPECT_EQ(end->length, c.end->length);
    EXPECT_EQ(end->next, c.end->next);
  }
}

// The buffer is exactly kMaxLineBytes long, the longest line still accepted.
const std::string kFull(kMaxLineBytes, 'S');

// length excludes the line end, and next counts the bytes to drop. CR LF is dropped as one end
// (next 3), but LF CR is two ends, so the CR later makes an empty line. A CR at the buffer's end
// is reported at once. A full 1024-byte buffer waits, because a newline may still come. At 1025
// bytes the result is length 1025, the over-long marker, without waiting for an end.
INSTANTIATE_TEST_SUITE_P(
    Buffers, FindLineEndTest,
    ::testing::Values(FrameCase{"Newline", "p\nS", false, LineEnd{1, 2}},
                      FrameCase{"CarriageReturn", "p\rS", false, LineEnd{1, 2}},
                      FrameCase{"CrLfIsOneEnd", "p\r\nS\n", false, LineEnd{1, 3}},
                      FrameCase{"LfCrIsTwoEnds", "p\n\rS", false, LineEnd{1, 2}},
                      FrameCase{"CrAtTheEndOfTheBuffer", "p\r", false, LineEnd{1, 2}},
                      FrameCase{"EmptyLine", "\n", false, LineEnd{0, 1}},
                      FrameCase{"NulIsNoEnd", "p\0S\n"s, false, LineEnd{3, 4}},
                      FrameCase{"NoEndYet", "p", false, std::nullopt},
                      FrameCase{"LastLineWithoutEnd", "p", true, LineEnd{1, 1}},
                      FrameCase{"NothingLeft", "", true, std::nullopt},
                      FrameCase{"LongestLine", kFull + "\n", false, LineEnd{kMaxLineBytes, 1025}},
                      FrameCase{"LongestLineWaits", kFull, false, std::nullopt},
                      FrameCase{"TooLong", kFull + "S", false, LineEnd{1025, 1025}},
                      FrameCase{"TooLongEndLate", kFull + "S\n", false, LineEnd{1025, 1025}}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// Bytes as a client sends them, cut into lines and parsed, as the server must do it.
std::string Commands(std::string_view stream) {
  // With atEof true, a last line without an end is still parsed. The loop stops once FindLineEnd
  // returns nullopt on the empty remainder.
  std::vector<Command> all;
  while (const auto end = FindLineEnd(stream, true)) {
    for (Command& c : ParseCommands(stream.substr(0, end->length))) {
      all.push_back(std::move(c));
    }
    // The line and its end are dropped together, so the next search starts at the following line.
    stream.remove_prefix(end->next);
  }
  return Describe(all);
}

TEST(FramingTest, ACommandNeverTakesTheNextLinesWords) {
  // rotctld would move at speed "S", or go to 10 20, and lose the stop.
  EXPECT_EQ(Commands("M 8\nS\n"), "move(8)=-1 stop");
  // The CR ends the first line, so "20" is never an elevation; it forms a line of its own whose
  // digits add no commands.
  EXPECT_EQ(Commands("P 10\r20\n"), "set_pos(10)=-1");
}

TEST(FramingTest, EveryLineEndEndsALine) {
  EXPECT_EQ(Commands("p\r\nS\rK\n_"), "get_pos stop park get_info");
  // A comment reaches only to the CR, so the p after it still runs.
  EXPECT_EQ(Commands("#S\rp"), "get_pos");
  EXPECT_EQ(Commands("\\get_pos"), "get_pos");  // rotctld waits for an end that never comes
}

// The response to a line, given what running each command gave.
struct WriteCase {
  const char* name;
  std::string line;
  // The reply holds what running the command gave, its status and values; WriteResponse formats it
  // according to the command's form.
  Reply reply;
  std::string response;
};

void PrintTo(const WriteCase& c, std::ostream* os) {
  *os << c.name;
}

class WriteResponseTest : public ::testing::TestWithParam<WriteCase> {};

// ParseLine supplies the first command, so its form mark and echoed arguments decide the layout.
TEST_P(WriteResponseTest, WritesWhatRotctldWrites) {
  const WriteCase& c = GetParam();
  EXPECT_EQ(WriteResponse(ParseLine(c.line), c.reply), c.response);
}

Reply Position(double az, double el) {
  // The normal form writes only the formatted values, one per line. The extended form writes
  // "Azimuth: 90.00" and similar, from the names given here.
  return {Status::kOk, {Value("Azimuth", FormatAngle(az)), Value("Elevation", FormatAngle(el))}};
}

// A default reply has status ok and no values, so a set command answers "RPRT 0".
const Reply kDone{};
const Reply kInfo{Status::kOk, {Value("Info", "QM-4")}};
const Reply kIoError{Status::kIo, {}};
// The record's text already ends in newlines, so the writer puts no separator after it in either
// form.
const Reply kBlock{Status::kOk, {Record{"A\nB\n", "A\nB\n", true}}, true};

// In the normal form, a get command that succeeds writes its values with no RPRT line, while a set
// command writes only "RPRT 0". The extended form writes "name:", then a blank and the echoed
// arguments if any, then the separator, then each "Name: value" followed by the separator. It ends
// with "RPRT n" and a newline, even when the separator is ';' or '|'.
INSTANTIATE_TEST_SUITE_P(
    Responses, WriteResponseTest,
    ::testing::Values(
        WriteCase{"GetPos", "p", Position(30, 20.5), "30.00\n20.50\n"},
        WriteCase{"GetPosNegative", "p", Position(-5, 0), "-5.00\n0.00\n"},
        WriteCase{"GetPosExtended", "+p", Position(90, 45),
                  "get_pos:\nAzimuth: 90.00\nElevation: 45.00\nRPRT 0\n"},
        WriteCase{"GetPosExtendedLong", "+\\get_pos", Position(90, 45),
                  "get_pos:\nAzimuth: 90.00\nElevation: 45.00\nRPRT 0\n"},
        WriteCase{"GetPosSemicolon", ";p", Position(90, 45),
                  "get_pos:;Azimuth: 90.00;Elevation: 45.00;RPRT 0\n"},
        WriteCase{"GetPosPipe", "|p", Position(2.5, 1),
                  "get_pos:|Azimuth: 2.50|Elevation: 1.00|RPRT 0\n"},
        WriteCase{"GetPosFailed", "p", kIoError, "RPRT -6\n"},
        WriteCase{"GetPosFailedExtended", "+p", kIoError, "get_pos:\nRPRT -6\n"},
        WriteCase{"SetPos", "P 30 20", kDone, "RPRT 0\n"},
        WriteCase{"SetPosExtended", "+P 90 45", kDone, "set_pos: 90 45\nRPRT 0\n"},
        WriteCase{"SetPosExtendedInline", "|\\set_pos 135 22.5", kDone,
                  "set_pos: 135 22.5|RPRT 0\n"},
        WriteCase{"SetPosRefused", "P 400 0", Reply{Status::kInvalid, {}}, "RPRT -1\n"},
        WriteCase{"Stop", "S", kDone, "RPRT 0\n"},
        WriteCase{"StopExtended", "+S", kDone, "stop:\nRPRT 0\n"},
        WriteCase{"StopInline", ",S", kDone, "stop:,RPRT 0\n"},
        WriteCase{"ParkRefused", ";K", Reply{Status::kNotAvailable, {}}, "park:;RPRT -11\n"},
        WriteCase{"MoveExtendedKeyword", "+M UP 20", kDone, "move: UP 20\nRPRT 0\n"},
        WriteCase{"GetInfo", "_", kInfo, "QM-4\n"},
        WriteCase{"GetInfoInline", ";_", kInfo, "get_info:;Info: QM-4;RPRT 0\n"},
        WriteCase{"BadArgumentExtended", "+P abc 2", Reply{Status::kInvalid, {}},
                  "set_pos: abc 2\nRPRT -1\n"},
        WriteCase{"EmptyArgumentIsEchoed", "+C a \0"s, Reply{Status::kInvalid, {}},
                  "set_conf: a \nRPRT -1\n"},
        // A block keeps its own newlines in either form; no separator follows it.
        WriteCase{"BlockThenStatus", "1", kBlock, "A\nB\nRPRT 0\n"},
        WriteCase{"BlockExtended", ";1", kBlock, "dump_caps:;A\nB\nRPRT 0\n"},
        WriteCase{"BareReply", ";?", Reply{Status::kOk, {Record{"H\n", "H\n", true}}, false, true},
                  "H\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The fields appear in dump_state as min_az 0, max_az 360, min_el 0 and max_el 360.
const RotatorRange kPanelRange{0, 360, 0, 360};

TEST(DumpStateTest, NormalFormIsWhatNetRotctlReads) {
  // The normal form ends in "done" and has no RPRT line.
  EXPECT_EQ(WriteResponse(ParseLine("\\dump_state"), DumpStateReply(kPanelRange)),
            "1\n2\nmin_az=0.000000\nmax_az=360.000000\nmin_el=0.000000\nmax_el=360.000000\n"
            "south_zero=0\nrot_type=AzEl\ndone\n");
}

TEST(DumpStateTest, ExtendedFormNamesEachValue) {
  EXPECT_EQ(WriteResponse(ParseLine(";\\dump_state"), DumpStateReply(kPanelRange)),
            "dump_state:;rotctld Protocol Ver: 1;Rotor Model: 2;Minimum Azimuth: 0.000000;"
            "Maximum Azimuth: 360.000000;Minimum Elevation: 0.000000;Maximum Elevation: "
            "360.000000;South Zero: 0;rot_type=AzEl;done;RPRT 0\n");
}

TEST(WriteStatusTest, IsOneRprtLine) {
  EXPECT_EQ(WriteStatus(Status::kOk), "RPRT 0\n");
  EXPECT_EQ(WriteStatus(Status::kProtocol), "RPRT -8\n");
  // The refusal that follows the 32nd command writes "RPRT -8" even with an ok reply, so the
  // command's own refused status decides the answer.
  EXPECT_EQ(WriteResponse(ParseCommands(std::string(40, 'S')).back(), {}), "RPRT -8\n");
}

}  // namespace
}  // namespace quillon::remote
