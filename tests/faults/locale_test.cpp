#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "control/panel_state.h"
#include "link/posix_serial_port.h"
#include "support/recording_panel_host.h"

namespace quillon {
namespace {

// Shows that the registration's locale is really in force, so the byte-exact
// expectations of the fault cases mean something under it.
TEST(LocaleTest, EnvironmentLocaleIsInForce) {
  const char* requested = std::getenv("LC_ALL");
  const std::string name = requested != nullptr ? requested : "";
  const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
  if (name.rfind("de_DE", 0) == 0) {
    EXPECT_EQ(numeric.rfind("de_DE", 0), 0u) << numeric;
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  }
  PosixSerialPort port;
  testing::RecordingPanelHost host;
  PanelState state(port, host);
  state.ApplyStartupValues();
  EXPECT_EQ(state.pan.speedText, "5.0");
}

}  // namespace
}  // namespace quillon
