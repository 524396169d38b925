#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "protocol/protocol.h"
#include "protocol/text_format.h"

namespace quillon {
namespace {

struct ConversionCase {
  int ccwLimit;
  int cwLimit;
  std::string reply;
  const char* shown;
};

class CountsToDegreesTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(CountsToDegreesTest, LandsOnTheHalfDegreeGrid) {
  const ConversionCase& c = GetParam();
  const float degrees = CountsToDegrees(c.reply, c.cwLimit, c.ccwLimit);
  EXPECT_EQ(FormatFixed(degrees, 0, 1), c.shown);
}

// Characters 1-3 of each reply are the count; the first character takes no part.
INSTANTIATE_TEST_SUITE_P(
    WorkedConversions, CountsToDegreesTest,
    ::testing::Values(
        ConversionCase{25, 990, "S025", "0.0"}, ConversionCase{25, 990, "S990", "360.0"},
        ConversionCase{25, 990, "S507", "180.0"}, ConversionCase{25, 990, "S508", "180.0"},
        ConversionCase{25, 990, "S509", "180.5"}, ConversionCase{25, 990, "S510", "181.0"},
        ConversionCase{25, 990, "S999", "363.5"}, ConversionCase{25, 990, "S+99", "27.5"},
        ConversionCase{0, 480, "S003", "2.5"}, ConversionCase{0, 480, "S001", "1.0"},
        ConversionCase{100, 900, "S152", "23.5"}, ConversionCase{100, 900, "S155", "25.0"},
        ConversionCase{990, 25, "S507", "180.0"}, ConversionCase{990, 25, "S025", "360.0"},
        ConversionCase{500, 500, "S600", "1.0"}, ConversionCase{500, 500, "S400", "0.0"},
        ConversionCase{500, 500, "S500", "0.0"},
        // Blanks of every kind are skipped; a digit stops at a non-digit.
        ConversionCase{0, 360, "S\t\n5", "5.0"}, ConversionCase{0, 360, "S5x9", "5.0"},
        ConversionCase{0, 360, "S--5", "0.0"}));

// Past the CCW limit (q < 0) the angle keeps its sign on the same half-degree grid.
// `unsigned` is what a reading gave when the sign was dropped: a go-to steering on it
// drove the axis further past the limit.
struct NegativeCase {
  int ccwLimit;
  int cwLimit;
  std::string reply;
  const char* unsignedShown;
  const char* shown;
};

class CountsPastCcwLimitTest : public ::testing::TestWithParam<NegativeCase> {};

TEST_P(CountsPastCcwLimitTest, KeepTheirSign) {
  const NegativeCase& c = GetParam();
  const std::string shown = FormatFixed(CountsToDegrees(c.reply, c.cwLimit, c.ccwLimit), 0, 1);
  EXPECT_EQ(shown, c.shown) << "reading " << c.reply << " once showed " << c.unsignedShown;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedConversions, CountsPastCcwLimitTest,
    ::testing::Values(NegativeCase{25, 990, "S024", "0.0", "-0.5"},    // q = -0.37
                      NegativeCase{25, 990, "S020", "1.0", "-2.0"},    // q = -1.87
                      NegativeCase{25, 990, "S000", "9.0", "-9.5"},    // q = -9.33
                      NegativeCase{25, 990, "S 12", "4.0", "-5.0"},    // q = -4.85
                      NegativeCase{25, 990, "Sabc", "9.0", "-9.5"},    // no digits: count 0
                      NegativeCase{0, 480, "S-03", "2.0", "-2.5"},     // q = -2.25
                      NegativeCase{0, 3600, "S-01", "0.0", "0.0"},     // q = -0.1: never "-0.0"
                      NegativeCase{990, 25, "S991", "0.0", "-0.5"}));  // limits reversed

TEST(CountsToDegreesTest, FirstCharacterTakesNoPart) {
  EXPECT_EQ(CountsToDegrees("S507", 990, 25), CountsToDegrees("M507", 990, 25));
  EXPECT_EQ(CountsToDegrees(std::string("\0"
                                        "507",
                                        4),
                            990, 25),
            180.0f);
}

TEST(CountsToDegreesTest, ExtremeLimitsNeverTrap) {
  // A span of 2^32 - 1 counts with the count just past the middle: 179.9999 degrees.
  EXPECT_EQ(CountsToDegrees("S999", INT_MIN, INT_MAX), 180.0f);
  EXPECT_EQ(CountsToDegrees("S000", 1, 999), 360.5f);
  EXPECT_EQ(CountsToDegrees("", 990, 25), -9.5f);  // no characters reads as a count of 0
}

TEST(TextFormatTest, IgnoresTheProcessLocale) {
  EXPECT_EQ(FormatFixed(5.0, 3, 1), "5.0");
  EXPECT_EQ(FormatFixed(0.5, 3, 1), "0.5");
  EXPECT_EQ(FormatFixed(20.0, 3, 1), "20.0");
  EXPECT_EQ(FormatFixed(180.0, 0, 1), "180.0");
  EXPECT_EQ(FormatGeneral(3.0, 6), "3");
  EXPECT_EQ(FormatGeneral(2.5, 6), "2.5");
  EXPECT_EQ(FormatGeneral(1234567.0, 6), "1.23457e+06");
}

}  // namespace
}  // namespace quillon
