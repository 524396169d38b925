#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sim/positioner.h"

namespace qm4sim {

// The readers of every value that qm4-sim takes, shared by its command line and its
// standard-input commands so that both take exactly the same values. Each returns
// why the text is refused, or an empty string when `value` holds what it says; a
// refused text leaves `value` as it was.
std::string ReadWhole(std::string_view text, int min, int max, int* value);
// As ReadWhole, and "off" gives -1.
std::string ReadWholeOrOff(std::string_view text, int min, int max, int* value);
std::string ReadNode(std::string_view text, int* node);
std::string ReadDegrees(std::string_view text, double* degrees);
std::string ReadLimits(std::string_view text, std::array<int, 4>* fields);
std::string ReadOnOff(std::string_view text, bool* on);
std::string ReadPath(std::string_view text, std::string* path);
// The fault switch called `text`: its member of Faults.
std::string ReadFaultName(std::string_view text, bool Faults::** member);

// A fault setting: --NAME VALUE on the command line, NAME VALUE on standard input.
struct FaultSetting {
  std::string_view name;
  std::string (*apply)(Faults& faults, std::string_view value);
};

// The setting called `name`, or null.
const FaultSetting* FindFaultSetting(std::string_view name);

// Switches the fault called `name` (see ReadFaultName). False for an unknown name.
bool SetNamedFault(Faults& faults, std::string_view name, bool on);

// The bytes with the non-printable ones (and the backslash) as \xHH.
std::string EscapeBytes(std::string_view bytes);

}  // namespace qm4sim
