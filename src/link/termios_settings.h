#pragma once

#include <termios.h>

#include <cstdint>

#include "link/serial_port.h"

namespace quillon {

// The line settings a termios value describes; `native` is the value itself.
LineSettings ReadLineSettings(const termios& tio);

// Builds in `out` the termios value for `settings`: `settings.native` in raw mode
// with the given baud rate, data bits, parity and stop bits, every other field
// kept. False (and `out` untouched) when a value has no termios counterpart.
bool ApplyLineSettings(const LineSettings& settings, termios& out);

// Raw mode on `tio` as it stands: no echo, no line editing, no flow control, reads
// bounded by the caller. What a port must be in even when it refused its settings.
void MakeRaw(termios& tio);

// True when `actual` (read back from the port) carries what `wanted` asked for:
// the driver may accept a request and quietly keep some of its own settings.
bool SettingsTookEffect(const termios& wanted, const termios& actual);

// The termios speed constant for a baud rate, or B0 when there is none.
speed_t SpeedForBaud(std::uint32_t baudRate);
// The baud rate of a termios speed constant, or 0 when it is not known.
std::uint32_t BaudForSpeed(speed_t speed);

}  // namespace quillon
