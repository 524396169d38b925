#pragma once

#include <cstdint>
#include <string>

#include "panel/data_exchange.h"

namespace quillon {

// Control identifiers of the port configuration dialog (local to its template).
namespace port_ids {
inline constexpr int kCom1 = 1065;
inline constexpr int kCom2 = 1066;
inline constexpr int kBaud9600 = 1036;
inline constexpr int kBaud19200 = 1037;
inline constexpr int kBaud57600 = 1038;
inline constexpr int kEchoDisable = 1067;
inline constexpr int kEchoEnable = 1068;
}  // namespace port_ids

// The three choices of the port configuration dialog, each the index of the
// selected button of its group (-1 when none was selected).
struct PortSettings {
  int portIndex = 0;    // 0 COM1, 1 COM2
  int baudIndex = 0;    // 0 9600, 1 19200, 2 57600
  int echoEnabled = 1;  // 0 the controller does not echo, 1 it echoes

  // Every index maps to something, so a group found empty still opens a port.
  std::string GetPortName() const;
  std::uint32_t GetBaudRate() const;
  int GetEchoEnabled() const { return echoEnabled; }
};

// The port dialog's data exchange: its three radio groups, no validation.
void ExchangePortSettings(DataExchange& dx, PortSettings& settings);

}  // namespace quillon
