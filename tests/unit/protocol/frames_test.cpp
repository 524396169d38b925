/*
 * Checks two frame helpers. EncodeThreeDigits turns an int into exactly three characters:
 * zero-padded for 0 to 999, the three leading digits of larger values, and "000" for negatives.
 * AddressByte adds 0x40 to a node number.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "protocol/frames.h"

namespace quillon {
namespace {

struct EncodeCase {
  int value;
  const char* field;
};

class EncodeThreeDigitsTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeThreeDigitsTest, GivesThreeCharacters) {
  const std::array<char, 3> field = EncodeThreeDigits(GetParam().value);
  EXPECT_EQ(std::string(field.begin(), field.end()), GetParam().field);
}

// Larger values keep their leading digits, not a remainder: 1234 gives "123" and INT_MAX,
// 2147483647, gives "214".
INSTANTIATE_TEST_SUITE_P(Values, EncodeThreeDigitsTest,
                         ::testing::Values(EncodeCase{0, "000"}, EncodeCase{5, "005"},
                                           EncodeCase{9, "009"}, EncodeCase{10, "010"},
                                           EncodeCase{40, "040"}, EncodeCase{80, "080"},
                                           EncodeCase{99, "099"}, EncodeCase{100, "100"},
                                           EncodeCase{128, "128"}, EncodeCase{999, "999"},
                                           EncodeCase{1000, "100"}, EncodeCase{1234, "123"},
                                           EncodeCase{9999999, "999"}, EncodeCase{12345678, "123"},
                                           EncodeCase{INT_MAX, "214"}, EncodeCase{-5, "000"},
                                           EncodeCase{INT_MIN, "000"}));

TEST(AddressByteTest, IsNodePlus0x40) {
  EXPECT_EQ(AddressByte(0), 0x40);
  EXPECT_EQ(AddressByte(1), 'A');
  EXPECT_EQ(AddressByte(2), 'B');
  EXPECT_EQ(AddressByte(26), 'Z');
  // Node 1 gives 'A' (0x41) and node 32 gives 0x60.
  EXPECT_EQ(AddressByte(32), 0x60);
}

}  // namespace
}  // namespace quillon
