/*
 * Builds the map from COM names to devices and hands it to the port.
 */
#include "app/port_devices.h"

namespace quillon {

bool MapPortDevices(const CommandLine& line, PosixSerialPort& port,
                    std::unique_ptr<qm4sim::Positioner>& simulator, std::string* error) {
  PosixSerialPort::DeviceMap devices = port.devices();
  for (const auto& [name, device] : line.devices) {
    devices[name] = device;
  }
  if (line.simulate) {
    simulator = std::make_unique<qm4sim::Positioner>();
    std::string why;
    if (!simulator->Start(&why)) {
      *error = "cannot start the simulated positioner: " + why;
      return false;
    }
    // Set after the --com1 and --com2 entries, so --simulate overrides them, with both names on
    // the same simulated device.
    devices["COM1"] = simulator->DevicePath();
    devices["COM2"] = simulator->DevicePath();
  }
  port.SetDevices(devices);
  return true;
}

}  // namespace quillon
