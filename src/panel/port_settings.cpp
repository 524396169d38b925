/*
 * Converts the port dialog's three radio indexes into a port name, a baud rate and an echo flag,
 * and binds them to the dialog's radio groups.
 */
#include "panel/port_settings.h"

namespace quillon {

std::string PortSettings::GetPortName() const {
  // Any index but 0, including -1, gives COM2.
  return portIndex == 0 ? "COM1" : "COM2";
}

std::uint32_t PortSettings::GetBaudRate() const {
  switch (baudIndex) {
    case 0:
      return 9600;
    case 1:
      return 19200;
    case 2:
      return 57600;
    default:
      return 115200;
  }
}

void ExchangePortSettings(DataExchange& dx, PortSettings& settings) {
  dx.Radio(port_ids::kCom1, settings.portIndex);
  dx.Radio(port_ids::kBaud9600, settings.baudIndex);
  dx.Radio(port_ids::kEchoDisable, settings.echoEnabled);
}

}  // namespace quillon
