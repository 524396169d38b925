#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "link/posix_serial_port.h"
#include "sim/positioner.h"

namespace quillon {

// Puts the devices the command line names behind COM1 and COM2: the defaults, those
// given with --com1 and --com2, or with --simulate both on a simulated positioner
// started here, which `simulator` then holds. False, with `error` set, when the
// simulator cannot start.
bool MapPortDevices(const CommandLine& line, PosixSerialPort& port,
                    std::unique_ptr<qm4sim::Positioner>& simulator, std::string* error);

}  // namespace quillon
