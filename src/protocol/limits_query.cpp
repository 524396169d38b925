#include <algorithm>
#include <array>
#include <chrono>

#include "control/panel_observer.h"
#include "protocol/frames.h"
#include "protocol/node_exchange.h"
#include "protocol/protocol.h"

namespace quillon {

namespace {

constexpr char kMsgNoResponseDevice[] =
    "No Response is received from the device .\nClose the Application, Check Camera Power, "
    "Check RS-422 Connection \nand Try Again.";
constexpr char kMsgCommunicationError[] = "Communication Error. Please Try Again";
constexpr char kMsgIntegrityCheck[] =
    "The feedback received did not pass the integrity check.\nPlease try again";

constexpr std::size_t kReplyLength = 33;
constexpr std::array<std::size_t, 10> kCommaPositions{1, 5, 9, 13, 17, 19, 21, 26, 28, 30};
constexpr std::array<std::int32_t, 4> kFallbackValues{25, 990, 25, 990};
constexpr auto kNoEchoSettle = std::chrono::milliseconds(200);

// Takes the wait cursor down on every way out, after any message box has closed.
class WaitCursor {
 public:
  explicit WaitCursor(PanelHost& host) : host_(host) { host_.BeginWaitCursor(); }
  ~WaitCursor() { host_.EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  PanelHost& host_;
};

void SendRequest(SerialLink& link, int node) {
  for (std::uint8_t b :
       {AddressByte(node), kCmdLimits, std::uint8_t{'0'}, std::uint8_t{'0'}, std::uint8_t{'0'}}) {
    link.SendByte(b);
  }
}

// Without echo the controller sends two characters before its reply; they are read
// straight from the port and dropped, reporting nothing.
void DropPreamble(SerialLink& link) {
  for (int i = 0; i < 2; ++i) {
    link.port().ReadByte(link.lastByte, link.bytesRead);
  }
  link.Pause(kNoEchoSettle);
}

// Reads up to 33 characters; false after a character failed to arrive (or the link
// had already failed), with the messages shown.
bool ReadReply(PanelState& state, PanelHost& host) {
  SerialLink& link = state.link;
  std::string& text = state.limitsReply.replyText;
  text.clear();
  for (std::size_t i = 0; i < kReplyLength; ++i) {
    link.ReceiveByte();
    if (link.bytesRead == 0) {
      link.linkOk = 0;
      host.ShowMessage(kMsgNoResponseDevice);
    } else {
      text.push_back(static_cast<char>(link.lastByte));
    }
    if (link.linkOk == 0) {
      host.ShowMessage(kMsgCommunicationError);
      return false;
    }
  }
  return true;
}

bool CommasInPlace(const std::string& text) {
  return std::all_of(kCommaPositions.begin(), kCommaPositions.end(),
                     [&](std::size_t pos) { return pos < text.size() && text[pos] == ','; });
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool CheckLimitsReply(const LimitsReply& reply) {
  return std::all_of(reply.fieldText.begin(), reply.fieldText.end(), [](const std::string& f) {
    // Three digits always lie in 0..999, so the digit test is the whole check.
    return f.size() == 3 && std::all_of(f.begin(), f.end(), IsDigit);
  });
}

void QueryLimits(PanelState& state, PanelHost& host, int node) {
  WaitCursor wait(host);
  ObservedFrame frame(state);
  const bool silent = state.Silent(node);
  NodeExchange exchange(state, node);
  SerialLink& link = state.link;
  const bool linkWasOk = link.linkOk != 0;
  SendRequest(link, node);
  if (link.echoEnabled == 0) {
    DropPreamble(link);
  }
  // Known to be silent and not echoing this request: no reply is coming to wait for.
  if (silent && linkWasOk && link.linkOk == 0) {
    return;
  }
  if (!ReadReply(state, host)) {
    return;
  }
  LimitsReply& reply = state.limitsReply;
  if (!CommasInPlace(reply.replyText)) {
    return;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    reply.fieldText[k] = reply.replyText.substr(4 * k + 2, 3);
  }
  if (CheckLimitsReply(reply)) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::string& f = reply.fieldText[k];
      reply.fieldValue[k] = (f[0] - '0') * 100 + (f[1] - '0') * 10 + (f[2] - '0');
    }
  } else {
    host.ShowMessage(kMsgIntegrityCheck);
    reply.fieldValue = kFallbackValues;
  }
}

}  // namespace quillon
