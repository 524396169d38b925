// Ports left as found: whatever settings a terminal device had before the port was
// opened, it has again once the port lets go of it, at the end and when the line is
// lost; a device that comes back is left as it came back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "integration/link/lock_files.h"
#include "integration/link/pty_pair.h"
#include "link/posix_serial_port.h"
#include "link/serial_link.h"
#include "support/fake_serial_port.h"
#include "support/terminal_settings.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::PtyPair;
using testing::RecordingLinkHost;
using testing::TempDir;

// All zero where the device cannot be read, as a failed read leaves them.
termios Settings(const std::string& device) {
  return testing::SettingsOf(device).value_or(termios{});
}

// Every field, so that a difference shows which one it is.
std::string Describe(const termios& tio) {
  std::ostringstream text;
  text << std::oct << "iflag " << tio.c_iflag << " oflag " << tio.c_oflag << " cflag "
       << tio.c_cflag << " lflag " << tio.c_lflag << std::dec << " line " << int{tio.c_line}
       << " speed " << cfgetispeed(&tio) << "/" << cfgetospeed(&tio) << " cc";
  for (const cc_t c : tio.c_cc) {
    text << ' ' << int{c};
  }
  return text.str();
}

// Settings a terminal program might leave: cooked, 7E2 with flow control, odd
// control characters; `variant` makes two devices differ.
std::string LeaveUnusual(const std::string& device, int variant) {
  termios tio = Settings(device);
  tio.c_iflag = ICRNL | IXON | ISTRIP;
  tio.c_oflag = OPOST | ONLCR;
  tio.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  tio.c_cflag = (tio.c_cflag & ~(CSIZE | CBAUD)) | CS7 | PARENB | CSTOPB | CRTSCTS | CREAD;
  tio.c_cc[VSTART] = static_cast<cc_t>(0x05 + variant);
  tio.c_cc[VTIME] = static_cast<cc_t>(5 + variant);
  cfsetspeed(&tio, variant == 1 ? B2400 : B4800);
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  tcsetattr(fd, TCSANOW, &tio);
  close(fd);
  return Describe(Settings(device));  // as the driver kept them
}

// The port reaches the device by a stable name (like /dev/serial/by-id/...) that
// can be pointed at another pty, as a replugged adapter would appear.
class PortAsFoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty->ok());
    ASSERT_FALSE(dir.path().empty());
    stableName = dir.path() + "/by-id-adapter";
    fs::create_symlink(pty->slavePath(), stableName);
    found = LeaveUnusual(pty->slavePath(), 1);
    port->SetDevices({{"COM1", stableName}});
    link->SetSleeper([](std::chrono::milliseconds) {});
  }

  void OpenRaw(std::uint32_t baudRate = 9600) {
    ASSERT_TRUE(link->OpenPort("COM1", baudRate, 1));
    ASSERT_TRUE(PortIsRaw());
  }

  // Through the port: the device itself is closed to others while the port holds it.
  bool PortIsRaw() {
    LineSettings settings;
    return port->GetLineSettings(settings) && (settings.native.c_lflag & (ICANON | ECHO)) == 0;
  }

  void PointStableNameAt(const std::string& device) {
    fs::remove(stableName);
    fs::create_symlink(device, stableName);
  }

  std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
  TempDir dir;
  std::string stableName;
  std::string found;
  std::unique_ptr<PosixSerialPort> port = std::make_unique<PosixSerialPort>();
  RecordingLinkHost host;
  std::unique_ptr<SerialLink> link = std::make_unique<SerialLink>(*port, host);
};

enum class LetGo { kClose, kDestroy, kOpenAgainThenClose, kRefusedSettingsThenClose };

struct LetGoCase {
  const char* name;
  LetGo how;
};

void PrintTo(const LetGoCase& row, std::ostream* out) {
  *out << row.name;
}

class LetGoTest : public PortAsFoundTest, public ::testing::WithParamInterface<LetGoCase> {};

TEST_P(LetGoTest, DeviceIsLeftAsFound) {
  switch (GetParam().how) {
    case LetGo::kClose:
      OpenRaw();
      port->Close();
      break;
    case LetGo::kDestroy:  // the end of the program
      OpenRaw();
      link.reset();
      port.reset();
      break;
    case LetGo::kOpenAgainThenClose:  // remembers the device as found, not as we left it
      OpenRaw();
      OpenRaw(19200);
      port->Close();
      break;
    case LetGo::kRefusedSettingsThenClose:  // raw all the same
      OpenRaw(12345);
      port->Close();
      break;
  }
  EXPECT_EQ(Describe(Settings(pty->slavePath())), found);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LetGoTest,
    ::testing::Values(LetGoCase{"Close", LetGo::kClose}, LetGoCase{"Destroy", LetGo::kDestroy},
                      LetGoCase{"OpenAgainThenClose", LetGo::kOpenAgainThenClose},
                      LetGoCase{"RefusedSettingsThenClose", LetGo::kRefusedSettingsThenClose}),
    [](const auto& info) { return info.param.name; });

// The stable name now names another device: the line is lost, and the device the
// port held is still there to be put back.
TEST_F(PortAsFoundTest, LineLostWhileTheDeviceStays_DeviceIsLeftAsFound) {
  OpenRaw();
  PtyPair other;
  ASSERT_TRUE(other.ok());
  PointStableNameAt(other.slavePath());
  ASSERT_TRUE(link->NoticeLineLoss());
  EXPECT_FALSE(port->IsOpen());
  EXPECT_EQ(Describe(Settings(pty->slavePath())), found);
}

// The device vanished: nothing can be put back, and that must not stop the port
// from closing. The device that comes back is remembered as it came, not as the
// port set the one before.
TEST_F(PortAsFoundTest, DeviceVanishedAndCameBack_NewDeviceIsLeftAsItCame) {
  OpenRaw();
  pty->CloseMaster();
  fs::remove(stableName);
  ASSERT_TRUE(link->NoticeLineLoss());
  EXPECT_FALSE(port->IsOpen());

  pty = std::make_unique<PtyPair>();
  ASSERT_TRUE(pty->ok());
  const std::string cameBack = LeaveUnusual(pty->slavePath(), 2);
  ASSERT_NE(cameBack, found);
  PointStableNameAt(pty->slavePath());
  ASSERT_TRUE(link->Reconnect());
  EXPECT_TRUE(PortIsRaw());
  port->Close();
  EXPECT_EQ(Describe(Settings(pty->slavePath())), cameBack);
}

}  // namespace
}  // namespace quillon
