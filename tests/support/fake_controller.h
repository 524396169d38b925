#pragma once

#include <map>
#include <string>

#include "support/fake_serial_port.h"

namespace quillon::testing {

// Answers limits and feedback requests on a FakeSerialPort the way a controller
// would, from canned replies per node; enough for fast tests of the panel's side.
// A node without a canned reply stays silent after its echoes.
class FakeController {
 public:
  explicit FakeController(FakeSerialPort& port) {
    port.responder = [this](std::uint8_t b, FakeSerialPort& p) { OnByte(b, p); };
  }

  std::map<int, std::string> limitsReply;    // full text sent after "?000"
  std::map<int, std::string> feedbackReply;  // full text sent after "f"

  static std::string Limits(const std::string& f0, const std::string& f1, const std::string& f2,
                            const std::string& f3) {
    return "L," + f0 + "," + f1 + "," + f2 + "," + f3 + ",0,1,0100,0,0,OK";
  }

 private:
  void OnByte(std::uint8_t b, FakeSerialPort& port) {
    if (b >= 0x40 && b <= 0x60) {
      node_ = b - 0x40;
      frame_.clear();
      return;
    }
    frame_.push_back(static_cast<char>(b));
    const std::map<int, std::string>* replies = nullptr;
    if (frame_ == "f")
      replies = &feedbackReply;
    if (frame_ == "?000")
      replies = &limitsReply;
    if (replies != nullptr) {
      auto it = replies->find(node_);
      if (it != replies->end())
        port.Queue(it->second);
    }
  }

  int node_ = -1;
  std::string frame_;
};

}  // namespace quillon::testing
