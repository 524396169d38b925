// Arbitrary bytes from a browser as one WebSocket text frame, and as the query and
// Cookie header of its request: the parser accepts only commands in their domain and
// refuses everything else with one of its reasons; a token is found only when it is
// token text; a panel message of any bytes still makes a notice the page can read.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/web_messages.h"
#include "web/web_token.h"

namespace {

using namespace quillon::web;
using quillon::fuzz::Check;

constexpr std::array kReasons{kRefusedTooLong,        kRefusedNotJson, kRefusedNotObject,
                              kRefusedDuplicateField, kRefusedNoOp,    kRefusedUnknownOp,
                              kRefusedUnknownField,   kRefusedAxis,    kRefusedDir,
                              kRefusedStep,           kRefusedTarget};

bool KnownReason(std::string_view reason) {
  for (std::string_view r : kReasons) {
    if (r == reason) {
      return true;
    }
  }
  return false;
}

bool InDomain(const WebCommand& c) {
  switch (c.op) {
    case WebOp::Speed:
      return c.step >= kSpeedStepMin && c.step <= kSpeedStepMax;
    case WebOp::Goto:
      return c.target >= kGotoTargetMin && c.target <= kGotoTargetMax;
    case WebOp::Jog:
      return c.dir == JogDirection::Ccw || c.dir == JogDirection::Cw;
    default:
      return true;
  }
}

void CheckCommand(std::string_view frame) {
  const ParsedCommand parsed = ParseCommand(frame);
  Check(parsed.command.has_value() != !parsed.reason.empty());
  if (!parsed.command) {
    Check(KnownReason(parsed.reason) &&
          (frame.size() > kMaxCommandBytes) == (parsed.reason == kRefusedTooLong));
    return;
  }
  Check(InDomain(*parsed.command));
}

void CheckToken(std::string_view text) {
  const auto fromQuery = TokenFromQuery(text);
  const auto fromCookie = TokenFromCookie(text);
  Check((!fromQuery || IsTokenText(*fromQuery)) && (!fromCookie || IsTokenText(*fromCookie)));
  Check(!fromQuery || TokensEqual(*fromQuery, *fromQuery));
}

void CheckNotice(std::string_view text) {
  const std::string message = NoticeMessage({1, std::string(text)});
  const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(message));
  Check(d.isObject() && d.object().value("type") == QJsonValue("notice"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckCommand(text);
  CheckToken(text);
  CheckNotice(text);
  return 0;
}
