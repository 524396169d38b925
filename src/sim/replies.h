#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sim/positioner.h"

namespace qm4sim {

inline constexpr std::size_t kLimitsReplyLength = 33;
inline constexpr std::size_t kFeedbackReplyLength = 4;

// A count as the replies carry it: three zero-padded digits, 000 to 999.
std::string CountText(int count);

// The 33-character limits reply: "L,ccw,cw ,f2 ,f3 ,0,1,0100,0,0,OK" with the four
// fields as three zero-padded digits, spoiled as the faults say. The characters
// between the fields are ours; the panel checks only the commas.
std::string LimitsReplyText(const std::array<int, 4>& fields, const Faults& faults);

// The 4-character feedback reply: 'M' while moving or 'S' at rest, then the three
// characters of the count.
std::string FeedbackReplyText(bool moving, std::string_view count);

// Applies the faults that bend any reply: a withheld last character, three extra
// characters, and unasked bytes after it.
std::string ShapeReply(std::string reply, const Faults& faults);

}  // namespace qm4sim
