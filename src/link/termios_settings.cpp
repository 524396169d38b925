/*
 * Converts between the link's LineSettings and POSIX termios values. ReadLineSettings decodes a
 * port's termios, and ApplyLineSettings checks a LineSettings and builds the termios to write, in
 * raw mode, from its `native` copy. SettingsTookEffect then compares what was asked for with what
 * the port reads back. Baud rates and data-bit sizes are mapped both ways by linear search through
 * two tables.
 */
#include "link/termios_settings.h"

#include <array>
#include <utility>

namespace quillon {
namespace {

// SpeedForBaud searches this table by rate and BaudForSpeed by constant; a rate not listed, such
// as 14400, gives B0, which ApplyLineSettings refuses.
constexpr std::array<std::pair<std::uint32_t, speed_t>, 30> kSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// The same codes LineSettings uses; stop bits have no code 1, only 0 for one stop bit and 2 for
// two.
constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kOddParity = 1;
constexpr std::uint8_t kEvenParity = 2;
constexpr std::uint8_t kOneStopBit = 0;
constexpr std::uint8_t kTwoStopBits = 2;

constexpr std::array<std::pair<std::uint8_t, tcflag_t>, 4> kSizes{
    {{5, CS5}, {6, CS6}, {7, CS7}, {8, CS8}}};

bool SizeFlag(std::uint8_t byteSize, tcflag_t& flag) {
  for (const auto& [size, f] : kSizes) {
    if (size == byteSize) {
      flag = f;
      return true;
    }
  }
  return false;
}

// Returns the first size whose flag equals the CSIZE field, and 8 when no entry matches.
std::uint8_t ByteSizeOf(tcflag_t cflag) {
  for (const auto& [size, f] : kSizes) {
    if (f == (cflag & CSIZE)) {
      return size;
    }
  }
  return 8;
}

bool ParityFlags(std::uint8_t parity, tcflag_t& flags) {
  switch (parity) {
    case kNoParity:
      flags = 0;
      return true;
    case kOddParity:
      flags = PARENB | PARODD;
      return true;
    case kEvenParity:
      flags = PARENB;
      return true;
    default:
      return false;
  }
}

}  // namespace

speed_t SpeedForBaud(std::uint32_t baudRate) {
  for (const auto& [baud, speed] : kSpeeds) {
    if (baud == baudRate) {
      return speed;
    }
  }
  return B0;
}

std::uint32_t BaudForSpeed(speed_t speed) {
  for (const auto& [baud, s] : kSpeeds) {
    if (s == speed) {
      return baud;
    }
  }
  return 0;
}

LineSettings ReadLineSettings(const termios& tio) {
  LineSettings settings;
  settings.baudRate = BaudForSpeed(cfgetospeed(&tio));
  settings.byteSize = ByteSizeOf(tio.c_cflag);
  // PARODD counts only when PARENB is set; without PARENB the line has no parity whatever PARODD
  // holds.
  if ((tio.c_cflag & PARENB) == 0) {
    settings.parity = kNoParity;
  } else {
    settings.parity = (tio.c_cflag & PARODD) != 0 ? kOddParity : kEvenParity;
  }
  settings.stopBits = (tio.c_cflag & CSTOPB) != 0 ? kTwoStopBits : kOneStopBit;
  settings.native = tio;
  return settings;
}

void MakeRaw(termios& tio) {
  // The controllers' bytes must reach the link unchanged, with no echo or line
  // editing by the tty driver.
  cfmakeraw(&tio);
  // This line has no handshake wires and no XON/XOFF: flow control left on from an
  // earlier user would hold every write on a CTS line that is never asserted.
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cflag &= ~CRTSCTS;
  tio.c_cflag |= CREAD | CLOCAL;
  // Reads are bounded by poll(), never by the driver.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
}

bool SettingsTookEffect(const termios& wanted, const termios& actual) {
  // Only these bits are compared, so the driver may change any other field without the settings
  // counting as refused.
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
  constexpr tcflag_t kLocal = ICANON | ECHO | ECHONL | ISIG | IEXTEN;
  constexpr tcflag_t kInput = IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR;
  return cfgetospeed(&wanted) == cfgetospeed(&actual) &&
         cfgetispeed(&wanted) == cfgetispeed(&actual) &&
         (wanted.c_cflag & kFraming) == (actual.c_cflag & kFraming) &&
         (wanted.c_lflag & kLocal) == (actual.c_lflag & kLocal) &&
         (wanted.c_iflag & kInput) == (actual.c_iflag & kInput);
}

bool ApplyLineSettings(const LineSettings& settings, termios& out) {
  const speed_t speed = SpeedForBaud(settings.baudRate);
  tcflag_t sizeFlag = 0;
  tcflag_t parityFlags = 0;
  // Every value is checked before anything is built, so on failure `out` keeps what it held.
  if (speed == B0 || !SizeFlag(settings.byteSize, sizeFlag) ||
      !ParityFlags(settings.parity, parityFlags) ||
      (settings.stopBits != kOneStopBit && settings.stopBits != kTwoStopBits)) {
    return false;
  }
  // Starting from the port's own record keeps the fields neither MakeRaw nor the framing below
  // sets.
  termios tio = settings.native;
  MakeRaw(tio);
  // The old framing bits are cleared first; otherwise a PARODD left from odd parity would stay set
  // when even parity is asked for.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
  tio.c_cflag |= sizeFlag | parityFlags;
  if (settings.stopBits == kTwoStopBits) {
    tio.c_cflag |= CSTOPB;
  }
  // Input and output get the same speed; either call failing refuses the whole record.
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) {
    return false;
  }
  out = tio;
  return true;
}

}  // namespace quillon
