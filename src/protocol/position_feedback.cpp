#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "control/panel_observer.h"
#include "protocol/frames.h"
#include "protocol/node_exchange.h"
#include "protocol/protocol.h"
#include "protocol/text_format.h"

namespace quillon {

namespace {

constexpr char kMsgNoByte[] = "No byte was read within the timeout setup";
constexpr std::size_t kReplyLength = 4;

bool IsSpace(char c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// The decimal value of reply characters 1..3 and no others: blanks skipped, an
// optional sign, digits up to the first non-digit; no digits gives 0.
int ParseCount(std::string_view reply) {
  std::string_view field = reply.substr(std::min<std::size_t>(1, reply.size()), 3);
  std::size_t i = 0;
  while (i < field.size() && IsSpace(field[i])) {
    ++i;
  }
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  int value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
  }
  return negative ? -value : value;
}

void TakeLimits(PanelState& state, PanelHost& host, AxisState& a) {
  QueryLimits(state, host, a.node);
  // Whatever the query's outcome, the axis keeps what the shared reply now holds and
  // is never asked again in this run.
  for (std::size_t k = 0; k < 4; ++k) {
    a.limits[k] = state.limitsReply.fieldValue[k];
  }
  a.ccwLimitText = state.limitsReply.fieldText[0];
  a.cwLimitText = state.limitsReply.fieldText[1];
  host.UpdateData(false);
  a.limitsKnown = 1;
  if (state.observer != nullptr) {
    state.observer->OnLimits(a.axis, a.ccwLimit(), a.cwLimit());
  }
}

void SendRequest(PanelState& state, const AxisState& a) {
  const std::uint8_t address = AddressByte(a.node);
  state.link.SendByte(address);
  state.lastCommandText.assign(1, static_cast<char>(address));
  state.link.SendByte(kCmdFeedback);
  state.lastCommandText.push_back(static_cast<char>(kCmdFeedback));
}

void ReadReply(PanelState& state, PanelHost& host, AxisState& a) {
  SerialLink& link = state.link;
  a.rawFeedbackText.clear();
  for (std::size_t i = 0; i < kReplyLength; ++i) {
    link.ReceiveByte();
    if (link.bytesRead == 0) {
      host.ShowMessage(kMsgNoByte);
      link.linkOk = 0;
      return;
    }
    a.rawFeedbackText.push_back(static_cast<char>(link.lastByte));
  }
}

// A non-negative quotient on the half-degree grid: below .25 the whole degree, from
// .25 the half, from .75 the next whole. Kept in floating point so no quotient can
// overflow an integer.
double OnHalfDegreeGrid(double q) {
  const double w = std::trunc(q);
  const double f = q - w;
  if (f >= 0.75) {
    return w + 1.0;
  }
  if (f >= 0.25) {
    return w + 0.5;
  }
  return w;
}

}  // namespace

float CountsToDegrees(std::string_view reply, int cwLimit, int ccwLimit) {
  const std::int64_t count = ParseCount(reply);
  const std::int64_t span = static_cast<std::int64_t>(cwLimit) - ccwLimit;
  if (span == 0) {
    // Equal limits leave no quotient; the sign of the count's offset decides.
    return count > ccwLimit ? 1.0f : 0.0f;
  }
  const double q = static_cast<double>(count - ccwLimit) * 360.0 / static_cast<double>(span);
  // Past the CCW limit the angle keeps its sign: a go-to steering on a reading that
  // had lost it would drive further away from its target. The grid is the same on
  // both sides of the limit.
  const double magnitude = OnHalfDegreeGrid(std::fabs(q));
  if (q >= 0.0 || magnitude == 0.0) {
    return static_cast<float>(magnitude);  // never "-0.0"
  }
  return static_cast<float>(-magnitude);
}

bool ReadPositionFeedback(PanelState& state, PanelHost& host, AxisId axis) {
  AxisState& a = state.Axis(axis);
  // Decided before the first exchange: the reading that finds it silent says so whole.
  const bool silent = state.Silent(a.node);
  if (a.limitsKnown == 0) {
    TakeLimits(state, host, a);
  }
  {
    ObservedFrame frame(state);
    NodeExchange exchange(state, a.node);
    const bool linkWasOk = state.link.linkOk != 0;
    SendRequest(state, a);
    // A controller known to be silent that did not echo this request will not answer
    // it either: waiting out a reply as well would hold the line twice as long.
    if (silent && linkWasOk && state.link.linkOk == 0) {
      a.rawFeedbackText.clear();
    } else {
      ReadReply(state, host, a);
    }
  }
  a.positionText.clear();
  a.positionReadAt = {};
  if (state.link.linkOk == 0) {
    // A failed reading is reported only by its messages; the next command is tried
    // normally. The emptied angle shows at the next refresh.
    state.link.linkOk = 1;
    return false;
  }
  a.position = CountsToDegrees(a.rawFeedbackText, a.cwLimit(), a.ccwLimit());
  a.positionText = FormatFixed(a.position, 0, 1);
  a.positionReadAt = std::chrono::steady_clock::now();
  if (state.observer != nullptr) {
    state.observer->OnReading(axis, a.position);
  }
  host.UpdateData(false);
  return true;
}

}  // namespace quillon
