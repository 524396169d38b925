/*
 * Builds the text the simulated controllers send: three-digit counts, the 33-character limits
 * reply, the 4-character feedback reply, and the faults that bend a reply's shape. LimitsReplyText
 * builds the fault-free form and spoils it in place, and ShapeReply runs last on any reply.
 */
#include "sim/replies.h"

#include <algorithm>
#include <cstdio>

namespace qm4sim {
namespace {

// The index of the comma before "OK": "L" and the four ",ddd" fields fill indexes 0 to 16, so the
// tail's commas fall at 17, 19, 21, 26, 28 and 30.
constexpr std::size_t kCheckedCommaAt = 30;
constexpr char kNotAComma = ';';
constexpr char kLongReplyTail[] = "+++";
constexpr char kGarbageByte = 'x';

// "025" becomes " 25", "-25" or "02A".
std::string SpoilField(std::string field, FieldFault fault) {
  switch (fault) {
    case FieldFault::kLeadingSpace:
      field[0] = ' ';
      break;
    case FieldFault::kMinus:
      field[0] = '-';
      break;
    case FieldFault::kLetter:
      field[2] = 'A';
      break;
    case FieldFault::kNone:
      break;
  }
  return field;
}

}  // namespace

std::string CountText(int count) {
  char text[8];
  // Clamping keeps every count at three digits, so the limits reply stays 33 characters long: -5
  // gives "000" and 1234 gives "999".
  std::snprintf(text, sizeof text, "%03d", std::clamp(count, 0, 999));
  return text;
}

std::string LimitsReplyText(const std::array<int, 4>& fields, const Faults& faults) {
  std::string reply = "L";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const bool letter = k == 0 && faults.nonDigitField;
    reply += ',';
    reply += SpoilField(CountText(fields[k]), letter ? FieldFault::kLetter : faults.fieldFaults[k]);
  }
  reply += ",0,1,0100,0,0,OK";
  if (faults.missingComma) {
    reply[kCheckedCommaAt] = kNotAComma;
  }
  return reply;
}

std::string FeedbackReplyText(bool moving, std::string_view count) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "x" + std::string at -O3.
  std::string reply(1, moving ? 'M' : 'S');
  reply += count;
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
