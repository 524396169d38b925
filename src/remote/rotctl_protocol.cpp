/*
 * Turns a Reply into the text a client reads. WriteResponse picks the form: a refused line gets
 * only its status, a bare reply its records, and otherwise the normal form (WriteNormal) or the
 * extended form. StatusLine is shared by both forms, so "RPRT n" reads the same in each.
 */
#include "remote/rotctl_protocol.h"

#include "remote/rotctl_protocol_numbers.h"

namespace quillon::remote {

namespace {

using numbers::Fixed;
// No newline here: the extended form appends its own newline after it.
std::string StatusLine(Status status) {
  return "RPRT " + std::to_string(static_cast<int>(status));
}

std::string WriteNormal(const Reply& reply) {
  // A failure or an answer with no records is the one line "RPRT n", e.g. a successful set_pos
  // gives "RPRT 0\n".
  if (reply.status != Status::kOk || reply.records.empty()) {
    return WriteStatus(reply.status);
  }
  std::string out;
  for (const Record& r : reply.records) {
    out.append(r.normal);
    // A block carries its own newlines, so none is added.
    if (!r.block) {
      out.push_back('\n');
    }
  }
  if (reply.statusAfterRecords) {
    out.append(WriteStatus(reply.status));
  }
  return out;
}

}  // namespace

// For example, Value("Azimuth", "12.30") reads "12.30" normally and "Azimuth: 12.30" extended.
Record Value(std::string_view key, std::string_view value) {
  std::string extended(key);
  extended.append(": ").append(value);
  return {std::string(value), std::move(extended)};
}

std::string FormatAngle(double degrees) {
  return Fixed(degrees, 2);
}

Reply DumpStateReply(const RotatorRange& r) {
  const auto limit = [](std::string_view key, std::string_view name, double value) {
    const std::string text = Fixed(value, 6);
    return Record{std::string(key) + "=" + text, std::string(name) + ": " + text};
  };
  // A NET rotctl client waits for "done"; without it, it times out. The first line
  // is the protocol version (1: key=value records follow), the second the model.
  Reply reply;
  reply.records = {
      {"1", "rotctld Protocol Ver: 1"},
      {std::to_string(kReportedModel), "Rotor Model: " + std::to_string(kReportedModel)},
      limit("min_az", "Minimum Azimuth", r.minAzimuth),
      limit("max_az", "Maximum Azimuth", r.maxAzimuth),
      limit("min_el", "Minimum Elevation", r.minElevation),
      limit("max_el", "Maximum Elevation", r.maxElevation),
      {"south_zero=0", "South Zero: 0"},
      {"rot_type=AzEl", "rot_type=AzEl"},
      {"done", "done"},
  };
  return reply;
}

std::string WriteStatus(Status status) {
  return StatusLine(status) + "\n";
}

std::string WriteResponse(const Command& command, const Reply& reply) {
  if (command.spec == nullptr) {
    return WriteStatus(command.status);
  }
  if (reply.bare) {
    std::string out;
    for (const Record& r : reply.records) {
      out.append(r.normal);
    }
    return out;
  }
  if (!command.extended()) {
    return WriteNormal(reply);
  }
  const char sep = command.separator;
  std::string out;
  out.append(command.spec->longName).push_back(':');
  // The header echoes arguments only when the command had some, e.g. "set_pos: 10 20".
  if (!command.args.empty() || !command.echoedArgs.empty()) {
    out.append(" ").append(command.echoedArgs);
  }
  out.push_back(sep);
  // Records go out only on success; the status line always closes the reply, with a newline
  // instead of the separator.
  if (reply.status == Status::kOk) {
    for (const Record& r : reply.records) {
      out.append(r.extended);
      if (!r.block) {
        out.push_back(sep);
      }
    }
  }
  out.append(StatusLine(reply.status)).push_back('\n');
  return out;
}

}  // namespace quillon::remote
