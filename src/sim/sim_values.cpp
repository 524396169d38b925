/*
 * Turns the text of options and commands into values, for the command line and for standard input
 * alike. Each Read function and each fault setting returns an empty string on success and a short
 * reason otherwise, and writes its destination only after accepting the text. The tables map names
 * to parts of Faults: kSwitches to the on/off switches, kSettings to setters for the other fault
 * settings, and kFieldFaults to the ways a limits field can be spoiled. EscapeBytes renders raw
 * bytes for log and answer lines.
 */
#include "sim/sim_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qm4sim {
namespace {

constexpr int kMaxDelayMs = 60000;
constexpr int kMaxGarbageBytes = 4096;
constexpr int kMaxCloseAfterBytes = 1 << 30;
constexpr int kMaxCutReply = 32;
constexpr std::size_t kMaxPathLength = 4095;
constexpr std::size_t kFeedbackCountLength = 3;
constexpr char kOff[] = "off";

constexpr char kNotWhole[] = "not a whole number";
constexpr char kNotNumber[] = "not a number";
constexpr char kNotFinite[] = "not a finite number";
constexpr char kNotOnOff[] = "neither on nor off";
// Must name the same switches as kSwitches, so that the reason lists exactly what would be
// accepted.
constexpr char kUnknownFault[] =
    "no such fault (no-echo, wrong-echo, wrong-echo-once, silent, silent-feedback, short-reply, "
    "long-reply, non-digit-field, missing-comma)";

struct NamedSwitch {
  std::string_view name;
  bool Faults::*member;
};

// Each name points at a bool member of Faults, so one lookup serves both the --fault option and
// the fault command.
constexpr NamedSwitch kSwitches[] = {
    {"no-echo", &Faults::noEcho},
    {"wrong-echo", &Faults::wrongEcho},
    {"wrong-echo-once", &Faults::wrongEchoOnce},
    {"silent", &Faults::silent},
    {"silent-feedback", &Faults::silentFeedback},
    {"short-reply", &Faults::shortReply},
    {"long-reply", &Faults::longReply},
    {"non-digit-field", &Faults::nonDigitField},
    {"missing-comma", &Faults::missingComma},
};

struct NamedFieldFault {
  std::string_view name;
  FieldFault fault;
};

constexpr NamedFieldFault kFieldFaults[] = {
    {"none", FieldFault::kNone},
    {"space", FieldFault::kLeadingSpace},
    {"minus", FieldFault::kMinus},
    {"letter", FieldFault::kLetter},
};

std::string OutOfRange(int min, int max) {
  return "out of range " + std::to_string(min) + ".." + std::to_string(max);
}

// Whole text or nothing, locale independent.
bool ParseInt(std::string_view text, int* value) {
  // from_chars takes no plus sign, no blanks and no locale: "+5", " 5" and "5ms" are all refused,
  // and a value beyond int range fails with result_out_of_range.
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// A setting whose value is a whole number within a range.
template <int Faults::*Member, int Min, int Max>
std::string ApplyWhole(Faults& faults, std::string_view text) {
  return ReadWhole(text, Min, Max, &(faults.*Member));
}

// ReadWholeOrOff stores "off" as -1, so only the upper bound is a template argument. Both
// templates give plain functions that fit the kSettings table.
template <int Faults::*Member, int Max>
std::string ApplyWholeOrOff(Faults& faults, std::string_view text) {
  return ReadWholeOrOff(text, 0, Max, &(faults.*Member));
}

std::string ApplyFaultNode(Faults& faults, std::string_view text) {
  return ReadNode(text, &faults.faultNode);
}

// Exactly three bytes, whatever they are, or nothing for the true count. A NUL
// cannot come through a command line, so it is refused on standard input too.
std::string ApplyFeedbackCount(Faults& faults, std::string_view text) {
  // Empty text is accepted and stored, which clears a count set earlier so that the true count is
  // used again.
  if (!text.empty() && text.size() != kFeedbackCountLength) {
    return "not three characters (nothing: the true count)";
  }
  if (text.find('\0') != std::string_view::npos) {
    return "holds a NUL byte";
  }
  faults.feedbackCount = std::string(text);
  return {};
}

// F:KIND, F the field 1-4 and KIND one of kFieldFaults.
std::string ApplyFieldFault(Faults& faults, std::string_view text) {
  // Splits at the first colon: "2:minus" sets fieldFaults[1] to kMinus, while "0:minus", "5:space"
  // and a bare "2" are refused.
  const std::size_t colon = text.find(':');
  int field = 0;
  if (colon == std::string_view::npos || !ParseInt(text.substr(0, colon), &field) || field < 1 ||
      field > static_cast<int>(faults.fieldFaults.size())) {
    return "not FIELD:KIND with FIELD 1-4";
  }
  const std::string_view kind = text.substr(colon + 1);
  for (const NamedFieldFault& named : kFieldFaults) {
    if (named.name == kind) {
      faults.fieldFaults[static_cast<std::size_t>(field - 1)] = named.fault;
      return {};
    }
  }
  return "no such kind (space, minus, letter, none)";
}

// The names are the option names without "--"; through FindFaultSetting, one table serves --NAME
// on the command line and NAME VALUE on standard input.
constexpr FaultSetting kSettings[] = {
    {"fault-node", ApplyFaultNode},
    {"slow-ms", ApplyWhole<&Faults::slowMs, 0, kMaxDelayMs>},
    {"late-reply-ms", ApplyWhole<&Faults::lateReplyMs, 0, kMaxDelayMs>},
    {"unprompted-ms", ApplyWhole<&Faults::unpromptedMs, 0, kMaxDelayMs>},
    {"garbage", ApplyWhole<&Faults::garbageBytes, 0, kMaxGarbageBytes>},
    {"close-after", ApplyWholeOrOff<&Faults::closeAfterBytes, kMaxCloseAfterBytes>},
    {"cut-reply", ApplyWholeOrOff<&Faults::cutReplyAfter, kMaxCutReply>},
    {"feedback-count", ApplyFeedbackCount},
    {"field-fault", ApplyFieldFault},
};

}  // namespace

// On any refusal the destination keeps its old value: "70000" for a 0..60000 setting leaves it
// unchanged.
std::string ReadWhole(std::string_view text, int min, int max, int* value) {
  int read = 0;
  if (!ParseInt(text, &read)) {
    return kNotWhole;
  }
  if (read < min || read > max) {
    return OutOfRange(min, max);
  }
  *value = read;
  return {};
}

std::string ReadWholeOrOff(std::string_view text, int min, int max, int* value) {
  // "off" stores -1, which lies below every accepted range here since each starts at 0, so it
  // cannot be mistaken for a number that was given.
  if (text == kOff) {
    *value = -1;
    return {};
  }
  return ReadWhole(text, min, max, value);
}

std::string ReadNode(std::string_view text, int* node) {
  return ReadWhole(text, 0, kMaxNode, node);
}

std::string ReadDegrees(std::string_view text, double* degrees) {
  double read = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, read);
  // from_chars accepts "inf" and "nan"; they pass this test and are refused below as not finite.
  // "1e400" overflows to result_out_of_range and is refused below as well.
  if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return kNotNumber;
  }
  if (ec != std::errc() || !std::isfinite(read)) {
    return kNotFinite;
  }
  if (read < kMinPlaceDegrees || read > kMaxPlaceDegrees) {
    return "out of range -360..720";
  }
  *degrees = read;
  return {};
}

std::string ReadLimits(std::string_view text, std::array<int, 4>* fields) {
  std::array<int, 4> read{};
  // Each of the first three fields must end at a comma and the last must not: "1,2,3" fails at the
  // third field and "1,2,3,4,5" at the fourth.
  for (std::size_t i = 0; i < read.size(); ++i) {
    const std::size_t comma = text.find(',');
    const bool last = i + 1 == read.size();
    if (last != (comma == std::string_view::npos)) {
      return "not four fields A,B,C,D";
    }
    if (std::string why = ReadWhole(text.substr(0, comma), 0, kMaxLimitCount, &read[i]);
        !why.empty()) {
      return "field " + std::to_string(i + 1) + ": " + why;
    }
    text.remove_prefix(last ? text.size() : comma + 1);
  }
  *fields = read;
  return {};
}

std::string ReadOnOff(std::string_view text, bool* on) {
  // Exact lowercase match only: "On", "1" and " on" are refused.
  if (text != "on" && text != kOff) {
    return kNotOnOff;
  }
  *on = text == "on";
  return {};
}

std::string ReadPath(std::string_view text, std::string* path) {
  if (text.empty() || text.size() > kMaxPathLength) {
    return "not a path of 1 to 4095 bytes";
  }
  *path = std::string(text);
  return {};
}

std::string ReadFaultName(std::string_view text, bool Faults::** member) {
  for (const NamedSwitch& named : kSwitches) {
    if (named.name == text) {
      *member = named.member;
      return {};
    }
  }
  return kUnknownFault;
}

const FaultSetting* FindFaultSetting(std::string_view name) {
  for (const FaultSetting& setting : kSettings) {
    if (setting.name == name) {
      return &setting;
    }
  }
  return nullptr;
}

// An unknown name returns false and leaves faults unchanged.
bool SetNamedFault(Faults& faults, std::string_view name, bool on) {
  bool Faults::*member = nullptr;
  if (!ReadFaultName(name, &member).empty()) {
    return false;
  }
  faults.*member = on;
  return true;
}

std::string EscapeBytes(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Printable ASCII passes through unchanged. Every other byte, and the backslash so that
    // escapes stay unambiguous, becomes \xHH: a line feed gives "\x0A" and a backslash gives
    // "\x5C".
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

}  // namespace qm4sim
