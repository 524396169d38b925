/*
 * Tests the conversion between panel controls and program fields. Tables pin down which texts
 * ScanInteger and ScanNumber accept and what they yield, and small tests cover FormatNumber,
 * ToSingle, character counting and message formatting. DataExchangeTest runs one DataExchange over
 * one control of each kind against FakeControls, which records texts, radio and check states,
 * writes, reads, focus and messages, in the direction chosen by toFields. The last test switches
 * the process to a comma-decimal locale to show that scanning and formatting ignore it.
 */
#include "panel/data_exchange.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/panel_messages.h"
#include "ui/fake_controls.h"

namespace quillon {
namespace {

using testing::FakeControls;
namespace msg = testing::messages;

struct IntegerCase {
  const char* text;
  bool ok;
  int value;
};

// Lets gtest show a failing row as its quoted input text instead of the raw bytes of the struct.
void PrintTo(const IntegerCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ScanIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ScanIntegerTest, ReadsAsTheExchangeDoes) {
  const IntegerCase& c = GetParam();
  const Scanned<int> scanned = ScanInteger(c.text);
  EXPECT_EQ(scanned.ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(scanned.value, c.value);
  }
}

// Blanks and tabs around the digits are skipped but a trailing newline is not, and a sign is taken
// only directly before the digits, so "- 5" fails; hexadecimal prefixes and decimal points are
// left over and fail. Saturation is exact at the limits: 2147483647 stays INT_MAX and 2147483648
// also gives INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanIntegerTest,
    ::testing::Values(
        IntegerCase{"5", true, 5}, IntegerCase{" 12 ", true, 12}, IntegerCase{"\t7\t", true, 7},
        IntegerCase{"+5", true, 5}, IntegerCase{"-5", true, -5}, IntegerCase{"0", true, 0},
        IntegerCase{"00", true, 0}, IntegerCase{"  0  ", true, 0}, IntegerCase{"007", true, 7},
        // A zero counts only when the text starts with "0".
        IntegerCase{"", false, 0}, IntegerCase{"   ", false, 0}, IntegerCase{"+0", false, 0},
        IntegerCase{"-0", false, 0}, IntegerCase{"+", false, 0}, IntegerCase{"-", false, 0},
        // Anything left over fails.
        IntegerCase{"abc", false, 0}, IntegerCase{"12a", false, 0}, IntegerCase{"1 2", false, 0},
        IntegerCase{"0abc", false, 0}, IntegerCase{"0x10", false, 0}, IntegerCase{"- 5", false, 0},
        IntegerCase{"5\n", false, 0}, IntegerCase{"1.0", false, 0},
        // Beyond 32 bits: the nearest limit.
        IntegerCase{"2147483647", true, INT_MAX}, IntegerCase{"2147483648", true, INT_MAX},
        IntegerCase{"99999999999999999999999", true, INT_MAX},
        IntegerCase{"-2147483648", true, INT_MIN}, IntegerCase{"-2147483649", true, INT_MIN},
        IntegerCase{"-99999999999999999999999", true, INT_MIN}));

struct NumberCase {
  const char* text;
  bool ok;
  double value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class ScanNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScanNumberTest, ReadsAsTheExchangeDoes) {
  const NumberCase& c = GetParam();
  const Scanned<double> scanned = ScanNumber(c.text);
  EXPECT_EQ(scanned.ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(scanned.value, c.value);
  }
}

// Forms like ".5", "5." and signed exponents are read; overflow gives HUGE_VAL with its sign,
// while "1e-999" underflows to zero and so fails by the zero rule, as do "-0.0" and ".0". Values
// are compared exactly, so "1.5E-1" must give the same double as 0.15.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanNumberTest,
    ::testing::Values(
        NumberCase{"2.5", true, 2.5}, NumberCase{" 2.5 ", true, 2.5},
        NumberCase{"\t3.0", true, 3.0}, NumberCase{".5", true, 0.5}, NumberCase{"5.", true, 5.0},
        NumberCase{"-.5", true, -0.5}, NumberCase{"+1e1", true, 10.0},
        NumberCase{"1.5E-1", true, 0.15}, NumberCase{"0", true, 0.0}, NumberCase{"0.0", true, 0.0},
        NumberCase{"1e999", true, HUGE_VAL}, NumberCase{"-1e999", true, -HUGE_VAL},
        // An exponent without digits is not part of the number: left over.
        NumberCase{"1e", false, 0}, NumberCase{"1e+", false, 0},
        // Zero only from a text that starts with "0".
        NumberCase{"", false, 0}, NumberCase{"-0.0", false, 0}, NumberCase{".0", false, 0},
        NumberCase{"1e-999", false, 0}, NumberCase{"abc", false, 0},
        // Decimal only, and the decimal point is always a point.
        NumberCase{"1,5", false, 0}, NumberCase{"inf", false, 0}, NumberCase{"nan", false, 0},
        NumberCase{"0x1p3", false, 0}, NumberCase{"2.5 x", false, 0}));

// Six significant digits with trailing zeros dropped, switching to exponent form with a two-digit
// exponent for 1234567 and 0.00001; the float 0.1f, not exactly 0.1, still shows as 0.1 at six
// digits.
TEST(FormatNumberTest, SixSignificantDigitsLikeG) {
  EXPECT_EQ(FormatNumber(3.0), "3");
  EXPECT_EQ(FormatNumber(2.5), "2.5");
  EXPECT_EQ(FormatNumber(10.0), "10");
  EXPECT_EQ(FormatNumber(0.1f), "0.1");
  EXPECT_EQ(FormatNumber(1234567.0), "1.23457e+06");
  EXPECT_EQ(FormatNumber(0.00001), "1e-05");
}

// Rounds a double to float; values beyond the float range become infinity with the same sign, but
// 3.4028235e38 is within rounding of the largest float and gives max rather than infinity.
TEST(ToSingleTest, RoundsAndSaturatesToInfinity) {
  EXPECT_EQ(ToSingle(0.1), 0.1f);
  EXPECT_EQ(ToSingle(1e300), std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(-1e300), -std::numeric_limits<float>::infinity());
  EXPECT_EQ(ToSingle(3.4028235e38), std::numeric_limits<float>::max());
}

// Each two-byte sequence here counts as one character, so two characters take four bytes and a
// five-byte text counts as three.
TEST(FirstCharactersTest, CountsCharactersNotBytes) {
  EXPECT_EQ(FirstCharacters("12345", 3), "123");
  EXPECT_EQ(FirstCharacters("\xC3\xA9\xC3\xA9x", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(CharacterCount("\xC3\xA9t\xC3\xA9"), 3);
}

TEST(FormatMessageTest, SubstitutesBothArguments) {
  EXPECT_EQ(FormatMessage(kEnterIntegerBetween, "80", "128"),
            "Please enter an integer between 80 and 128.");
  EXPECT_EQ(FormatMessage(kEnterNoMoreThan, "5"), "Please enter no more than 5 characters.");
}

// One control of each kind, exchanged in both directions.
class DataExchangeTest : public ::testing::Test {
 protected:
  // A fresh DataExchange per call visits controls 10 to 14 in this order, and a failure stops the
  // exchanges after it. The integer must lie in 80 to 128, the number in 1 to 10, the text within
  // 5 characters. Returns true when no exchange failed.
  bool Run(bool toFields) {
    DataExchange dx(toFields, controls, controls);
    dx.Integer(10, integer, 80, 128);
    dx.Number(11, number, 1.0f, 10.0f);
    dx.Text(12, text, 5);
    dx.Radio(13, radio);
    dx.Check(14, check);
    return !dx.failed();
  }

  // The fields start at these values in every test; towards the fields, only exchanges that run
  // overwrite them.
  FakeControls controls;
  int integer = 100;
  float number = 3.0f;
  std::string text = "abc";
  int radio = 1;
  int check = 1;
};

TEST_F(DataExchangeTest, TowardsControlsShowsEveryKind) {
  EXPECT_TRUE(Run(false));
  EXPECT_EQ(controls.texts[10], "100");
  EXPECT_EQ(controls.texts[11], "3");
  EXPECT_EQ(controls.texts[12], "abc");
  EXPECT_EQ(controls.radios[13], 1);
  EXPECT_EQ(controls.checks[14], 1);
}

// Controls already holding "100" and "abc" are not rewritten, but "3.0" differs from the formatted
// "3" and is; the radio and check controls are written every time.
TEST_F(DataExchangeTest, TowardsControlsReplacesOnlyTextThatDiffers) {
  controls.texts = {{10, "100"}, {11, "3.0"}, {12, "abc"}};
  Run(false);
  EXPECT_EQ(controls.writes, (std::vector<int>{11, 13, 14}));
}

// A check value outside 0 to 2 is reset to 0 in the field itself before it is shown, while 2 is
// kept as a third state.
TEST_F(DataExchangeTest, CheckFieldOutsideItsRangeIsFirstSetToZero) {
  for (int value : {-1, 3, 1000}) {
    check = value;
    Run(false);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(controls.checks[14], 0);
  }
  check = 2;
  Run(false);
  EXPECT_EQ(controls.checks[14], 2);
}

// With no radio state set for control 13, reading gives -1, and -1 written back is shown
// unchanged.
TEST_F(DataExchangeTest, RadioWithoutSelectionReadsMinusOne) {
  controls.texts = {{10, "90"}, {11, "2"}, {12, "x"}};
  EXPECT_TRUE(Run(true));
  EXPECT_EQ(radio, -1);
  radio = -1;
  Run(false);
  EXPECT_EQ(controls.radios[13], -1);
}

TEST_F(DataExchangeTest, TowardsFieldsStoresEveryKind) {
  controls.texts = {{10, " 90 "}, {11, " 2.5 "}, {12, "hello"}};
  controls.radios[13] = 2;
  controls.checks[14] = 0;
  EXPECT_TRUE(Run(true));
  EXPECT_EQ(integer, 90);
  EXPECT_EQ(number, 2.5f);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(radio, 2);
  EXPECT_EQ(check, 0);
  EXPECT_TRUE(controls.messages.empty());
}

TEST_F(DataExchangeTest, FloatIsStoredRoundedToSinglePrecision) {
  controls.texts = {{10, "90"}, {11, "1.1"}};
  Run(true);
  EXPECT_EQ(number, 1.1f);
}

TEST_F(DataExchangeTest, OnlyTheFirst31CharactersOfANumberAreRead) {
  // 31 characters hold "95" and blanks; what follows them is never seen.
  controls.texts = {{10, "95" + std::string(29, ' ') + "junk"}, {11, "2"}};
  EXPECT_TRUE(Run(true));
  EXPECT_EQ(integer, 95);
  // With 28 blanks the 31st character is the "j" of junk, which is left over, so the run fails.
  controls.texts[10] = "95" + std::string(28, ' ') + "junk";
  EXPECT_FALSE(Run(true));
}

// The number control fails: only controls 10 and 11 are read, the message and focus go to 11, the
// integer already read keeps its new value, and the later text and radio fields are untouched.
TEST_F(DataExchangeTest, FailureFocusesTheControlAndStopsTheRun) {
  controls.texts = {{10, "90"}, {11, "abc"}, {12, "zzz"}};
  controls.radios[13] = 0;
  EXPECT_FALSE(Run(true));
  EXPECT_EQ(controls.messages, (std::vector<std::string>{msg::kEnterNumber}));
  EXPECT_EQ(controls.focused, (std::vector<int>{11}));
  EXPECT_EQ(controls.reads, (std::vector<int>{10, 11}));
  EXPECT_EQ(integer, 90);
  EXPECT_EQ(number, 3.0f);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(radio, 1);
}

// An out-of-range value is stored in the field before the failure is reported; the number limits
// 1.0 and 10.0 appear in the message as 1 and 10.
TEST_F(DataExchangeTest, OutOfRangeValueIsStoredBeforeTheMessage) {
  controls.texts = {{10, "200"}};
  EXPECT_FALSE(Run(true));
  EXPECT_EQ(integer, 200);
  EXPECT_EQ(controls.messages, (std::vector<std::string>{msg::IntegerBetween(80, 128)}));
  controls.texts = {{10, "99"}, {11, "0.5"}};
  controls.messages.clear();
  EXPECT_FALSE(Run(true));
  EXPECT_EQ(number, 0.5f);
  EXPECT_EQ(controls.messages, (std::vector<std::string>{msg::NumberBetween(1, 10)}));
}

// The limit counts characters, so ten bytes forming five characters pass; six characters fail yet
// are stored, with the message and focus on control 12.
TEST_F(DataExchangeTest, TooLongTextIsStoredAndReported) {
  controls.texts = {{10, "99"}, {11, "5"}, {12, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}};
  EXPECT_TRUE(Run(true));  // five characters, ten bytes
  controls.texts[12] = "123456";
  EXPECT_FALSE(Run(true));
  EXPECT_EQ(text, "123456");
  EXPECT_EQ(controls.messages.back(), msg::NoMoreThan(5));
  EXPECT_EQ(controls.focused.back(), 12);
}

// Qt takes the process locale from the environment; numbers on the panel must not.
TEST(DataExchangeLocaleTest, CommaLocaleChangesNothing) {
  const char* dir = std::getenv("QUILLON_TEST_LOCPATH");
  if (dir != nullptr) {
    setenv("LOCPATH", dir, 1);
  }
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  const Scanned<double> scanned = ScanNumber(" 2.5 ");
  const bool commaOk = ScanNumber("2,5").ok;
  const std::string shown = FormatNumber(2.5);
  std::setlocale(LC_ALL, "C");
  EXPECT_TRUE(scanned.ok);
  EXPECT_EQ(scanned.value, 2.5);
  EXPECT_FALSE(commaOk);
  EXPECT_EQ(shown, "2.5");
}

}  // namespace
}  // namespace quillon
