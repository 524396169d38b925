#include "sim/replies.h"

#include <algorithm>
#include <cstdio>

namespace qm4sim {
namespace {

constexpr std::size_t kCheckedCommaAt = 30;
constexpr char kNotAComma = ';';
constexpr char kNonDigitField[] = "02A";
constexpr char kLongReplyTail[] = "+++";
constexpr char kGarbageByte = 'x';

std::string ThreeDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", std::clamp(value, 0, 999));
  return text;
}

}  // namespace

std::string LimitsReplyText(const std::array<int, 4>& fields, const Faults& faults) {
  std::string reply = "L";
  for (int value : fields) {
    reply += ',';
    reply += ThreeDigits(value);
  }
  reply += ",0,1,0100,0,0,OK";
  if (faults.nonDigitField) {
    reply.replace(2, 3, kNonDigitField);
  }
  if (faults.missingComma) {
    reply[kCheckedCommaAt] = kNotAComma;
  }
  return reply;
}

std::string FeedbackReplyText(bool moving, int count) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "x" + std::string at -O3.
  std::string reply(1, moving ? 'M' : 'S');
  reply += ThreeDigits(count);
  return reply;
}

std::string ShapeReply(std::string reply, const Faults& faults) {
  if (faults.shortReply && !reply.empty()) {
    reply.pop_back();
  }
  if (faults.longReply) {
    reply += kLongReplyTail;
  }
  reply.append(static_cast<std::size_t>(std::max(faults.garbageBytes, 0)), kGarbageByte);
  return reply;
}

}  // namespace qm4sim
