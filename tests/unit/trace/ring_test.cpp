/*
 * Checks the fixed-capacity Ring against a table: pushing past capacity drops the oldest,
 * pop_front removes from the front, and indexing runs from oldest to newest. Two extra tests cover
 * pushing after pops and reuse after clear.
 */
#include "trace/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillon {
namespace {

struct RingCase {
  const char* name;
  std::size_t capacity;
  int pushes;  // the values 1..pushes, in order
  int pops;    // then this many from the front
  std::vector<int> expected;
};

void PrintTo(const RingCase& c, std::ostream* os) {
  *os << c.name;
}

class RingTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(RingTest, KeepsTheNewestWithinItsCapacity) {
  const RingCase& c = GetParam();
  Ring<int> ring(c.capacity);
  for (int v = 1; v <= c.pushes; ++v) {
    ring.push_back(v);
    // Checked after each push, so the bound holds at every step, not only at the end.
    ASSERT_LE(ring.size(), c.capacity);
  }
  for (int i = 0; i < c.pops; ++i) {
    ring.pop_front();
  }
  std::vector<int> held;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    held.push_back(ring[i]);
  }
  EXPECT_EQ(held, c.expected);
}

// Capacity 3 and pushes 1..5 leave 3, 4, 5; two pops then leave only 5.
INSTANTIATE_TEST_SUITE_P(
    Table, RingTest,
    ::testing::Values(RingCase{"Empty", 3, 0, 0, {}}, RingCase{"BelowCapacity", 3, 2, 0, {1, 2}},
                      RingCase{"Full", 3, 3, 0, {1, 2, 3}},
                      RingCase{"OneOver_DropsTheOldest", 3, 4, 0, {2, 3, 4}},
                      RingCase{"ManyTimesOver", 3, 10, 0, {8, 9, 10}},
                      RingCase{"PopBeforeWrapping", 3, 2, 1, {2}},
                      RingCase{"PopAfterWrapping", 3, 5, 2, {5}}, RingCase{"PopAll", 3, 4, 3, {}},
                      RingCase{"CapacityOne", 1, 5, 0, {5}}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

// The pop comes before any wrap, so the front has already moved when the ring fills.
TEST(RingTest, PushAfterPopsBeforeWrappingKeepsTheOrder) {
  Ring<int> ring(4);
  ring.push_back(1);
  ring.push_back(2);
  ring.pop_front();
  ring.push_back(3);
  ring.push_back(4);
  ring.push_back(5);
  ring.push_back(6);  // wraps: 2 goes
  ASSERT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.front(), 3);
  EXPECT_EQ(ring.back(), 6);
}

TEST(RingTest, ClearStartsOver) {
  Ring<int> ring(2);
  for (int v = 1; v <= 5; ++v) {
    ring.push_back(v);
  }
  // After several wraps, clear must still let the next push become the front and only element.
  ring.clear();
  EXPECT_TRUE(ring.empty());
  ring.push_back(7);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_EQ(ring.front(), 7);
}

}  // namespace
}  // namespace quillon
