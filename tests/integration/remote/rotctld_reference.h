#pragma once

// Debian's rotctld as a reference server for tests, and what a test needs around it:
// a silent pseudo-terminal for a backend that wants a device, one exchange of bytes
// with a server, and a check of a response's shape.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

// A port on the loopback that was free a moment ago.
int FreeLoopbackPort();

// The pair of a pseudo-terminal whose device side nobody answers on.
class SilentPty {
 public:
  SilentPty();
  ~SilentPty();
  SilentPty(const SilentPty&) = delete;
  SilentPty& operator=(const SilentPty&) = delete;
  bool ok() const { return master_ >= 0; }
  const std::string& device() const { return device_; }
  void Drain();  // what the backend wrote, read and dropped, so it never blocks

 private:
  int master_ = -1;
  std::string device_;
};

// rotctld on the loopback, its output thrown away, stopped by its process id.
class Rotctld {
 public:
  // False when it did not take connections in time.
  bool Start(const std::string& program, const std::vector<std::string>& backendArgs);
  ~Rotctld();
  int port() const { return port_; }

 private:
  void Stop();
  pid_t pid_ = -1;
  int port_ = 0;
};

// Connects, sends `bytes`, ends the sending side and reads until the server closes.
// Nothing when it could not connect or the server did not close in time.
std::optional<std::string> Exchange(int port, std::string_view bytes);

// Whether `text` has the shape of `pattern`. Placeholders: {angle} "-?D+.DD",
// {num} "-?D+.D+", {int} "-?D+", {text} anything up to the pattern's next character,
// {caps} one dump_caps block. Everything else must be equal, byte for byte.
bool MatchesShape(std::string_view pattern, std::string_view text);

}  // namespace quillon::testing
