#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

namespace quillon::testing {

// A device's terminal settings as another program finds them: opened without becoming
// its controlling terminal, read, closed.
inline std::optional<termios> SettingsOf(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return std::nullopt;
  }
  termios t{};
  const bool read = tcgetattr(fd, &t) == 0;
  close(fd);
  return read ? std::optional(t) : std::nullopt;
}

// Puts a terminal in a cooked mode unlike the raw one the panel uses, as a console or
// a serial terminal leaves it.
inline bool MakeCooked(const std::string& device) {
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  termios t{};
  bool ok = tcgetattr(fd, &t) == 0;
  t.c_lflag |= ICANON | ECHO | ISIG;
  t.c_iflag |= ICRNL;
  t.c_oflag |= OPOST | ONLCR;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  ok = ok && tcsetattr(fd, TCSANOW, &t) == 0;
  close(fd);
  return ok;
}

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace quillon::testing
