/*
 * Checks the two conversions between LineSettings and termios. ReadLineSettings takes baud rate
 * and framing out of a termios and keeps the whole struct as native. ApplyLineSettings starts from
 * native, writes rate and framing, puts the line into raw mode with flow control off, and returns
 * false for a rate or framing termios cannot express. Most cases start from CookedPort, so cleared
 * flags and kept fields both show in the result. The framing encoding used throughout: parity 0
 * none, 1 odd, 2 even; stopBits 0 one, 2 two.
 */
#include "link/termios_settings.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// A port as a driver might leave it: cooked, 7E2 at 2400 baud, hardware flow
// control and an unusual start character.
termios CookedPort() {
  // Value-initialised, so every flag and control character not set below is zero.
  termios tio{};
  tio.c_iflag = ICRNL | IXON | ISTRIP;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  tio.c_cflag = CS7 | PARENB | CSTOPB | CRTSCTS;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 5;
  tio.c_cc[VSTART] = 0x05;
  // Both directions at B2400, which ReadLineSettings reports back as 2400.
  cfsetispeed(&tio, B2400);
  cfsetospeed(&tio, B2400);
  return tio;
}

// Starts from CookedPort's settings, so native still carries the cooked flags, CRTSCTS and VSTART
// 0x05; only rate and framing are replaced with 8N1.
LineSettings EightNoneOne(std::uint32_t baud) {
  LineSettings s = ReadLineSettings(CookedPort());
  s.baudRate = baud;
  s.byteSize = 8;
  s.parity = 0;
  s.stopBits = 0;
  return s;
}

// Pairs a numeric rate with the termios speed constant it must map to.
struct BaudCase {
  std::uint32_t baud;
  speed_t speed;
};

class BaudRateTest : public ::testing::TestWithParam<BaudCase> {};

TEST_P(BaudRateTest, Apply_SetsBothSpeedsAndReadsBack) {
  termios out{};
  ASSERT_TRUE(ApplyLineSettings(EightNoneOne(GetParam().baud), out));
  EXPECT_EQ(cfgetospeed(&out), GetParam().speed);
  EXPECT_EQ(cfgetispeed(&out), GetParam().speed);
  // Reading the output back gives the same number, so the mapping holds in both directions.
  EXPECT_EQ(ReadLineSettings(out).baudRate, GetParam().baud);
}

INSTANTIATE_TEST_SUITE_P(StandardRates, BaudRateTest,
                         ::testing::Values(BaudCase{9600, B9600}, BaudCase{19200, B19200},
                                           BaudCase{57600, B57600}, BaudCase{115200, B115200},
                                           BaudCase{300, B300}, BaudCase{4800, B4800},
                                           BaudCase{38400, B38400}, BaudCase{230400, B230400},
                                           BaudCase{921600, B921600}),
                         [](const auto& info) { return std::to_string(info.param.baud); });

class UnsupportedBaudTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(UnsupportedBaudTest, Apply_FailsAndLeavesOutputUntouched) {
  termios out{};
  // CS6 marks the output, so any write by a failing call would show.
  out.c_cflag = CS6;
  EXPECT_FALSE(ApplyLineSettings(EightNoneOne(GetParam()), out));
  EXPECT_EQ(out.c_cflag, tcflag_t{CS6});
}

INSTANTIATE_TEST_SUITE_P(NoTermiosSpeed, UnsupportedBaudTest,
                         ::testing::Values(0u, 12345u, 9601u, 100000u, 4294967295u));

TEST(ApplyLineSettingsTest, EightNoneOne_ClearsParityStopAndSizeOfThePort) {
  termios out{};
  ASSERT_TRUE(ApplyLineSettings(EightNoneOne(9600), out));
  // The cooked port had CS7 with even parity and two stop bits in native; all of it must be
  // replaced.
  EXPECT_EQ(out.c_cflag & CSIZE, tcflag_t{CS8});
  EXPECT_EQ(out.c_cflag & (PARENB | PARODD | CSTOPB), 0u);
  const LineSettings back = ReadLineSettings(out);
  EXPECT_EQ(back.byteSize, 8);
  EXPECT_EQ(back.parity, 0);
  EXPECT_EQ(back.stopBits, 0);
}

TEST(ApplyLineSettingsTest, RawMode_NoEchoEditingOrTranslationAndPollBoundedReads) {
  termios out{};
  ASSERT_TRUE(ApplyLineSettings(EightNoneOne(19200), out));
  // With ICANON off and VMIN and VTIME both 0, a read returns at once with whatever bytes are
  // waiting, so reads are bounded by polling and not by the driver.
  EXPECT_EQ(out.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
  EXPECT_EQ(out.c_iflag & (ICRNL | IXON | ISTRIP | INLCR | IGNCR), 0u);
  EXPECT_EQ(out.c_oflag & OPOST, 0u);
  // CREAD enables the receiver and CLOCAL ignores modem control lines.
  EXPECT_EQ(out.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
  EXPECT_EQ(out.c_cc[VMIN], 0);
  EXPECT_EQ(out.c_cc[VTIME], 0);
}

TEST(ApplyLineSettingsTest, OtherSettingsOfThePort_AreKept) {
  termios out{};
  ASSERT_TRUE(ApplyLineSettings(EightNoneOne(9600), out));
  // VSTART is not a framing field, so the value from CookedPort passes through native untouched.
  EXPECT_EQ(out.c_cc[VSTART], 0x05);
}

// A port left with handshaking on by its last user would hold every write on a CTS
// line this wiring never asserts.
TEST(ApplyLineSettingsTest, FlowControlOfThePort_IsTurnedOff) {
  LineSettings settings = EightNoneOne(9600);
  // Flow control is added on top of native to prove ApplyLineSettings clears it and does not
  // merely keep a clear value.
  settings.native.c_cflag |= CRTSCTS;
  settings.native.c_iflag |= IXON | IXOFF | IXANY;
  termios out{};
  ASSERT_TRUE(ApplyLineSettings(settings, out));
  EXPECT_EQ(out.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(out.c_iflag & (IXON | IXOFF | IXANY), 0u);
}

struct FramingCase {
  std::uint8_t byteSize;
  std::uint8_t parity;
  std::uint8_t stopBits;
  // With 8 data bits, parity 1 maps to PARENB|PARODD, parity 2 to PARENB alone, and stopBits 2 to
  // CSTOPB.
  tcflag_t flags;  // expected CSIZE | PARENB | PARODD | CSTOPB bits
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, Apply_SetsFlagsAndReadsBackTheSameFraming) {
  const FramingCase& c = GetParam();
  LineSettings s = EightNoneOne(9600);
  s.byteSize = c.byteSize;
  s.parity = c.parity;
  s.stopBits = c.stopBits;
  termios out{};
  ASSERT_TRUE(ApplyLineSettings(s, out));
  EXPECT_EQ(out.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB), c.flags);
  const LineSettings back = ReadLineSettings(out);
  EXPECT_EQ(back.byteSize, c.byteSize);
  EXPECT_EQ(back.parity, c.parity);
  EXPECT_EQ(back.stopBits, c.stopBits);
}

INSTANTIATE_TEST_SUITE_P(
    Framings, FramingTest,
    ::testing::Values(FramingCase{8, 0, 0, CS8}, FramingCase{8, 1, 0, CS8 | PARENB | PARODD},
                      FramingCase{8, 2, 0, CS8 | PARENB}, FramingCase{8, 0, 2, CS8 | CSTOPB},
                      FramingCase{7, 2, 2, CS7 | PARENB | CSTOPB}, FramingCase{5, 0, 0, CS5}));

struct BadFramingCase {
  std::uint8_t byteSize;
  std::uint8_t parity;
  std::uint8_t stopBits;
};

class BadFramingTest : public ::testing::TestWithParam<BadFramingCase> {};

TEST_P(BadFramingTest, Apply_Fails) {
  LineSettings s = EightNoneOne(9600);
  s.byteSize = GetParam().byteSize;
  s.parity = GetParam().parity;
  s.stopBits = GetParam().stopBits;
  termios out{};
  EXPECT_FALSE(ApplyLineSettings(s, out));
}

INSTANTIATE_TEST_SUITE_P(NoTermiosFlags, BadFramingTest,
                         ::testing::Values(BadFramingCase{9, 0, 0}, BadFramingCase{4, 0, 0},
                                           BadFramingCase{8, 3, 0}, BadFramingCase{8, 0, 1}));

TEST(ReadLineSettingsTest, CookedPort_ReportsItsFramingAndKeepsItAsNative) {
  const termios tio = CookedPort();
  const LineSettings s = ReadLineSettings(tio);
  EXPECT_EQ(s.baudRate, 2400u);
  EXPECT_EQ(s.byteSize, 7);
  EXPECT_EQ(s.parity, 2);
  EXPECT_EQ(s.stopBits, 2);
  // native keeps the cooked flags exactly; only ApplyLineSettings removes them.
  EXPECT_EQ(s.native.c_cflag, tio.c_cflag);
  EXPECT_EQ(s.native.c_lflag, tio.c_lflag);
  EXPECT_EQ(s.native.c_cc[VSTART], tio.c_cc[VSTART]);
}

TEST(ReadLineSettingsTest, OddParity_IsOne) {
  termios tio = CookedPort();
  // CookedPort already sets PARENB, so adding PARODD turns even parity into odd, which reads as 1.
  tio.c_cflag |= PARODD;
  EXPECT_EQ(ReadLineSettings(tio).parity, 1);
}

}  // namespace
}  // namespace quillon
