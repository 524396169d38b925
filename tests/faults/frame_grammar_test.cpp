/*
 * Checks ClassifyFrame against a table of byte strings, each paired with the FrameShape it must
 * return: whole, cut or malformed. One parameterised test runs once for every row of the table.
 */
#include "support/frame_grammar.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon::testing {
namespace {

// One row of the table: the input bytes and the shape ClassifyFrame is expected to give them.
struct GrammarCase {
  std::string bytes;
  FrameShape shape;
};

class FrameGrammarTest : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(FrameGrammarTest, Classifies) {
  // Streaming the bytes into the failure message names the failing row, which otherwise shows only
  // as a numbered instance.
  EXPECT_EQ(ClassifyFrame(GetParam().bytes), GetParam().shape) << GetParam().bytes;
}

// In this table, a frame stopped short, as As12 is of As128, is kCut. Bytes left over after a
// complete frame, as in As1280, are kMalformed, as are the empty string and characters no frame
// uses.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameGrammarTest,
    ::testing::Values(
        GrammarCase{"As128", FrameShape::kWhole}, GrammarCase{"A<005", FrameShape::kWhole},
        GrammarCase{"B>040", FrameShape::kWhole}, GrammarCase{"A?000", FrameShape::kWhole},
        GrammarCase{"Bf", FrameShape::kWhole}, GrammarCase{"@s128", FrameShape::kWhole},  // node 0
        GrammarCase{"`>010", FrameShape::kWhole},                                         // node 32
        GrammarCase{"A010", FrameShape::kWhole},  // jog without direction
        GrammarCase{"s128", FrameShape::kWhole},  // stop without address
        GrammarCase{"f", FrameShape::kWhole}, GrammarCase{"A", FrameShape::kCut},
        GrammarCase{"A>", FrameShape::kCut}, GrammarCase{"As12", FrameShape::kCut},
        GrammarCase{"A?0", FrameShape::kCut}, GrammarCase{"01", FrameShape::kCut},
        GrammarCase{"", FrameShape::kMalformed}, GrammarCase{"Aff", FrameShape::kMalformed},
        GrammarCase{"Afs128", FrameShape::kMalformed},  // two frames run together
        GrammarCase{"A>0f", FrameShape::kMalformed}, GrammarCase{"As1280", FrameShape::kMalformed},
        GrammarCase{"A>01x", FrameShape::kMalformed}, GrammarCase{"Axxx", FrameShape::kMalformed},
        GrammarCase{"A+++", FrameShape::kMalformed}, GrammarCase{"AB", FrameShape::kMalformed},
        GrammarCase{"a>010", FrameShape::kMalformed},  // 0x61 is no address
        GrammarCase{"A\x80", FrameShape::kMalformed}));

}  // namespace
}  // namespace quillon::testing
