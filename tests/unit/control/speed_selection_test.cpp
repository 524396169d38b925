/*
 * Runs speed scroll messages through the core's horizontal-scroll handler and checks the stored
 * step, the bar's position, the speed text and any frame sent. Each row runs twice: once on still
 * pan, where only the speed changes, and once on jogging tilt, where the new step goes out at once
 * as a jog.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/panel_fixture.h"

namespace quillon {
namespace {

// The speed text is the step halved to one decimal, so step 9 reads "4.5" and step 40 reads
// "20.0".
struct ScrollCase {
  const char* name;
  unsigned code;
  int start;
  int thumb;
  int speedStep;     // stored afterwards
  int bar;           // bar position afterwards
  const char* text;  // speed text afterwards
};

class SpeedScrollTest : public testing::PanelFixture,
                        public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(SpeedScrollTest, StillAxis_ChangesSpeedOnly) {
  const ScrollCase& c = GetParam();
  host.scroll[0] = c.start;
  // 1031 is pan's bar; a still axis sends nothing.
  core.OnHScroll(1031, c.code, c.thumb);
  EXPECT_EQ(pan().speedStep, c.speedStep);
  EXPECT_EQ(host.scroll[0], c.bar);
  EXPECT_EQ(pan().speedText, c.text);
  EXPECT_EQ(port.written, "");
}

TEST_P(SpeedScrollTest, MovingAxis_SendsTheNewSpeedAtOnce) {
  const ScrollCase& c = GetParam();
  host.scroll[1] = c.start;
  // A nonzero direction marks tilt as moving; direction 1 sends "<", so step 9 goes out as
  // "B<009".
  tilt().direction = 1;
  core.OnHScroll(1032, c.code, c.thumb);
  char field[4];
  std::snprintf(field, sizeof field, "%03d", c.speedStep);
  EXPECT_EQ(port.written, std::string("B<") + field);
  EXPECT_EQ(tilt().feedbackTimerSlot, 1);  // each jog re-arms the timer
}

// Line codes move one step and page codes four, clamped to 1..40: PageLeft from 3 gives -1,
// clamped to 1.
INSTANTIATE_TEST_SUITE_P(
    Codes, SpeedScrollTest,
    ::testing::Values(ScrollCase{"LineLeft", kScrollLineLeft, 10, 0, 9, 9, "4.5"},
                      ScrollCase{"LineLeftAtMin", kScrollLineLeft, 1, 0, 1, 1, "0.5"},
                      ScrollCase{"LineRight", kScrollLineRight, 10, 0, 11, 11, "5.5"},
                      ScrollCase{"LineRightAtMax", kScrollLineRight, 40, 0, 40, 40, "20.0"},
                      ScrollCase{"PageLeftClamps", kScrollPageLeft, 3, 0, 1, 1, "0.5"},
                      ScrollCase{"PageLeft", kScrollPageLeft, 10, 0, 6, 6, "3.0"},
                      ScrollCase{"PageRightClamps", kScrollPageRight, 38, 0, 40, 40, "20.0"},
                      ScrollCase{"PageRight", kScrollPageRight, 10, 0, 14, 14, "7.0"},
                      ScrollCase{"ThumbPosition", kScrollThumbPosition, 10, 25, 25, 25, "12.5"},
                      // Tracking follows the thumb without moving the bar.
                      ScrollCase{"ThumbTrack", kScrollThumbTrack, 10, 33, 33, 10, "16.5"},
                      ScrollCase{"EndScrollRereads", kScrollEnd, 17, 0, 17, 17, "8.5"},
                      ScrollCase{"LeftDoesNothingButReread", kScrollLeft, 12, 0, 12, 12, "6.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The line click sends step 11, then the end code rereads the bar, still 11, and sends it again.
TEST_F(SpeedScrollTest, ArrowClickOnMovingAxis_SendsTwoIdenticalFrames) {
  pan().direction = 2;
  core.OnHScroll(1031, kScrollLineRight, 0);
  core.OnHScroll(1031, kScrollEnd, 0);
  EXPECT_EQ(port.written, "A>011A>011");
}

// Pan's bar keeps the fixture's 10.
TEST_F(SpeedScrollTest, OtherControl_IsIgnored) {
  pan().direction = 2;
  core.OnHScroll(1033, kScrollLineRight, 0);
  EXPECT_EQ(port.written, "");
  EXPECT_EQ(host.scroll[0], 10);
}

}  // namespace
}  // namespace quillon
