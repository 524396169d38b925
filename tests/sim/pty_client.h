#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qm4sim::test {

// Generous: only a broken simulator ever waits this long.
inline constexpr std::chrono::milliseconds kDeadline{5000};

// A client of the simulated line, as the panel uses a serial device: opened
// O_RDWR|O_NOCTTY, raw mode, bytes written and read with poll() deadlines.
class PtyClient {
 public:
  explicit PtyClient(const std::string& path, bool makeRaw = true);
  ~PtyClient();
  PtyClient(const PtyClient&) = delete;
  PtyClient& operator=(const PtyClient&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void Close();

  bool Write(std::string_view bytes);
  // What arrives until `count` bytes are in or the deadline passes.
  std::string Read(std::size_t count, std::chrono::milliseconds deadline = kDeadline);
  // Writes `request`, then reads `count` bytes.
  std::string Exchange(std::string_view request, std::size_t count);
  // True once the line reports a hang-up: POLLHUP/POLLERR, end of file or EIO.
  bool WaitForHangup(std::chrono::milliseconds deadline = kDeadline);

 private:
  int fd_ = -1;
};

// Polls `condition` every few milliseconds until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = kDeadline);

}  // namespace qm4sim::test
