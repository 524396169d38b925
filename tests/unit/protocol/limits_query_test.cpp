/*
 * Checks QueryLimits for one node, with the fixture's controller answering from limitsReply per
 * node. A 33-character reply is read as four three-digit fields at positions 2, 6, 10 and 14, with
 * commas required at positions 1, 5, 9, 13, 17, 19, 21, 26, 28 and 30 and every other byte
 * ignored. Good fields fill fieldText and fieldValue. A non-digit field shows kIntegrity and
 * leaves the values at 25, 990, 25, 990, while a missing comma changes nothing and shows nothing.
 * Other tests cover read failures, missing echo and an already failed link, each with its own
 * message sequence.
 */
#include <gtest/gtest.h>

#include <string>

#include "protocol/protocol.h"
#include "support/panel_fixture.h"
#include "support/panel_messages.h"

namespace quillon {
namespace {

namespace msg = testing::messages;

using Texts = std::array<std::string, 4>;
using Values = std::array<std::int32_t, 4>;

class LimitsQueryTest : public testing::PanelFixture {
 protected:
  // The one LimitsReply held in the panel state, whichever node was queried.
  const LimitsReply& reply() { return state().limitsReply; }
};

TEST_F(LimitsQueryTest, GoodReply_KeepsFieldsAsTextAndValues) {
  controller.limitsReply[1] = "L,025,990,030,980,0,1,0100,0,0,OK";
  QueryLimits(state(), host, 1);
  EXPECT_EQ(reply().fieldText, (Texts{"025", "990", "030", "980"}));
  EXPECT_EQ(reply().fieldValue, (Values{25, 990, 30, 980}));
  EXPECT_EQ(reply().replyText, "L,025,990,030,980,0,1,0100,0,0,OK");
  EXPECT_TRUE(host.messages.empty());
  // The wait cursor is raised before the exchange and lowered after it.
  EXPECT_EQ(host.log.front(), "wait-begin");
  EXPECT_EQ(host.log.back(), "wait-end");
  EXPECT_EQ(state().lastCommandText, "");  // the query leaves the transcript alone
}

TEST_F(LimitsQueryTest, UnexaminedPositionsDoNotMatter) {
  // Commas at the unexamined places, and arbitrary bytes including NUL.
  controller.limitsReply[1] = "X,123,456,789,012" + std::string(14, ',') + std::string("\0\xff", 2);
  // Position 0 and position 22 are not examined, so a NUL and a high byte there must not matter.
  controller.limitsReply[1][0] = '\0';
  controller.limitsReply[1][22] = '\x80';
  ASSERT_EQ(controller.limitsReply[1].size(), 33u);
  QueryLimits(state(), host, 1);
  // The last field "012" parses as 12.
  EXPECT_EQ(reply().fieldValue, (Values{123, 456, 789, 12}));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(reply().replyText.size(), 33u);  // NUL bytes keep their place
}

struct BadFieldCase {
  const char* name;
  const char* field0;
};

class LimitsIntegrityTest : public LimitsQueryTest,
                            public ::testing::WithParamInterface<BadFieldCase> {};

TEST_P(LimitsIntegrityTest, NonDigitField_FallsBackAndKeepsTexts) {
  controller.limitsReply[1] =
      testing::FakeController::Limits(GetParam().field0, "990", "030", "980");
  QueryLimits(state(), host, 1);
  EXPECT_EQ(host.messages, std::vector<std::string>{msg::kIntegrity});
  // The values stay at 25, 990, 25, 990 while the texts keep exactly what arrived, bad field
  // included.
  EXPECT_EQ(reply().fieldValue, (Values{25, 990, 25, 990}));
  EXPECT_EQ(reply().fieldText[0], GetParam().field0);
  EXPECT_EQ(reply().fieldText[3], "980");
  EXPECT_EQ(host.log.back(), "wait-end");  // taken down after the box closed
}

INSTANTIATE_TEST_SUITE_P(Fields, LimitsIntegrityTest,
                         ::testing::Values(BadFieldCase{"LeadingSpace", " 25"},
                                           BadFieldCase{"MinusSign", "-25"},
                                           BadFieldCase{"HighByte",
                                                        "2\xb5"
                                                        "5"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of the ten commas is required; without any one of them the reply changes
// nothing and says nothing, even with good fields around it.
class LimitsCommaTest : public LimitsQueryTest, public ::testing::WithParamInterface<int> {};

TEST_P(LimitsCommaTest, MissingComma_ChangesNothingSilently) {
  std::string text = testing::FakeController::Limits("030", "980", "030", "980");
  // Guards the parameter: each listed position must hold a comma in a good reply.
  ASSERT_EQ(text[static_cast<std::size_t>(GetParam())], ',');
  text[static_cast<std::size_t>(GetParam())] = ';';
  controller.limitsReply[1] = text;
  QueryLimits(state(), host, 1);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(reply().fieldValue, (Values{25, 990, 25, 990}));
  // fieldText stays empty, so no part of a reply with a missing comma is taken, though replyText
  // keeps the whole reply.
  EXPECT_EQ(reply().fieldText, Texts{});
  EXPECT_EQ(reply().replyText, text);
  // A misplaced comma is not treated as a link failure.
  EXPECT_EQ(state().link.linkOk, 1);
}

INSTANTIATE_TEST_SUITE_P(Positions, LimitsCommaTest,
                         ::testing::Values(1, 5, 9, 13, 17, 19, 21, 26, 28, 30),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

TEST_F(LimitsQueryTest, AllCommasInPlace_FieldsTakenAfterAnEarlierMissingOne) {
  std::string text = testing::FakeController::Limits("030", "980", "031", "981");
  // The first reply lacks the comma at 26 and is ignored; the second, complete one is taken, so a
  // broken reply does not block later ones.
  controller.limitsReply[1] = text.substr(0, 26) + ";" + text.substr(27);
  QueryLimits(state(), host, 1);
  controller.limitsReply[1] = text;
  QueryLimits(state(), host, 1);
  EXPECT_EQ(reply().fieldValue, (Values{30, 980, 31, 981}));
}

TEST_F(LimitsQueryTest, FailedRead_ShowsThreeBoxesInOrder) {
  // Without echo nothing is read while sending, and the two dropped reads report nothing.
  state().link.echoEnabled = 0;
  port.echo = false;
  port.failRead = true;
  QueryLimits(state(), host, 1);
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{msg::kReadFailed, msg::kNoResponseDevice, msg::kCommError}));
  // A failed read marks the link as failed.
  EXPECT_EQ(state().link.linkOk, 0);
  EXPECT_EQ(host.log.back(), "wait-end");
}

TEST_F(LimitsQueryTest, LongReply_LeavesTheRestUnread) {
  controller.limitsReply[1] = testing::FakeController::Limits("030", "980", "030", "980") + "XYZ";
  QueryLimits(state(), host, 1);
  EXPECT_EQ(reply().fieldValue, (Values{30, 980, 30, 980}));
  // Only the 33 reply bytes are read; the surplus stays queued on the port.
  EXPECT_EQ(std::string(port.incoming.begin(), port.incoming.end()), "XYZ");
}

TEST_F(LimitsQueryTest, EchoDisabled_DropsTwoCharactersAndPauses) {
  state().link.echoEnabled = 0;
  port.echo = false;
  // Without echo the two leading characters are dropped before the reply, so the fields still line
  // up.
  controller.limitsReply[1] = "\r\n" + testing::FakeController::Limits("030", "980", "030", "980");
  QueryLimits(state(), host, 1);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(reply().fieldValue, (Values{30, 980, 30, 980}));
  // One 10 ms pause per request byte, then the settling pause.
  ASSERT_EQ(pauses.size(), 6u);
  // The request "A?000" is 5 bytes, giving five 10 ms pauses plus one 200 ms pause: 6 in all.
  EXPECT_EQ(pauses.back(), std::chrono::milliseconds(200));
}

TEST_F(LimitsQueryTest, LinkAlreadyFailed_ReadsOnceThenGivesUp) {
  state().link.linkOk = 0;
  controller.limitsReply[1] = testing::FakeController::Limits("030", "980", "030", "980");
  QueryLimits(state(), host, 1);  // nothing is sent, so nothing answers
  // With the link already failed each of the 5 request bytes only beeps.
  EXPECT_EQ(host.beeps, 5);
  EXPECT_EQ(host.messages, (std::vector<std::string>{msg::kNoResponseDevice, msg::kCommError}));
  EXPECT_TRUE(reply().replyText.empty());

  int reads = 0;
  // Counts log entries beginning with "read"; rfind at position 0 is a prefix test.
  for (const std::string& e : port.log)
    reads += e.rfind("read", 0) == 0 ? 1 : 0;
  EXPECT_EQ(reads, 1);
}

TEST_F(LimitsQueryTest, MissingEcho_ReportsPositionerThenDevice) {
  port.echo = false;
  QueryLimits(state(), host, 1);
  EXPECT_EQ(host.messages,
            (std::vector<std::string>{msg::kNoResponse, msg::kNoResponseDevice, msg::kCommError}));
  // Only the address byte is written; the missing echo stops the send and the 4 remaining bytes
  // beep.
  EXPECT_EQ(port.written, "A");  // the rest of the request only beeped
  EXPECT_EQ(host.beeps, 4);
}

TEST_F(LimitsQueryTest, SecondQueryForAnotherNode_OverwritesTheFirst) {
  controller.limitsReply[1] = testing::FakeController::Limits("030", "980", "031", "981");
  // Replies are scripted per node, but both queries write into the same LimitsReply.
  controller.limitsReply[2] = testing::FakeController::Limits("100", "900", "101", "901");
  QueryLimits(state(), host, 1);
  QueryLimits(state(), host, 2);
  EXPECT_EQ(reply().fieldText, (Texts{"100", "900", "101", "901"}));
  EXPECT_EQ(reply().fieldValue, (Values{100, 900, 101, 901}));
}

}  // namespace
}  // namespace quillon
