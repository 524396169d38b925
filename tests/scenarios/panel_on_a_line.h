#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/panel_core.h"
#include "support/panel_driver.h"
#include "support/recording_panel_host.h"

namespace quillon::testing {

// How the controllers at the far end of the line misbehave.
enum class LineFault {
  kNone,
  kSilent,          // no echo, no reply: the controllers are gone
  kShortReply,      // every reply one character short
  kMissingComma,    // position 30 of the limits reply is no comma
  kNonDigitField,   // the limits reply's first field reads "02A"
  kSilentFeedback,  // echoes, but no answer to a feedback request
};

// The same two controllers on either line: pan (node 1) reports limits 025/990 with
// fields 030/980, tilt (node 2) 100/900 with 101/901.
inline constexpr std::array<std::array<int, 4>, 2> kLineFields{
    {{25, 990, 30, 980}, {100, 900, 101, 901}}};
// Where they stand at the start, in degrees: readings of 180.0 and 90.0.
inline constexpr std::array<double, 2> kLineStartDegrees{180.0, 90.0};

// A started panel core (start-up values applied, COM1 open with echo) and the far
// end of its line, as a scenario sees them. Two lines stand behind this: the
// in-memory port with scripted controllers, and the simulated positioner on a
// pseudo-terminal; each test executable is linked with one of them.
class PanelOnALine {
 public:
  virtual ~PanelOnALine() = default;

  virtual PanelCore& core() = 0;
  virtual RecordingPanelHost& host() = 0;
  virtual PanelDriver& drive() = 0;

  // Puts the axis of `node` at `degrees`.
  virtual void Place(int node, double degrees) = 0;
  virtual void Switch(LineFault fault) = 0;
  // Frames received since the last call, waiting for at least `expected` of them.
  virtual std::vector<std::string> NewFrames(std::size_t expected = 0) = 0;
  // Every byte that reached the controllers, framed or not.
  virtual std::size_t BytesReceived() = 0;
  // Where the axis stands once it has braked to a standstill; none on a line whose
  // axes do not move.
  virtual std::optional<double> SettledDegrees(int node) = 0;

  PanelState& state() { return core().state(); }
  AxisState& pan() { return state().pan; }
  AxisState& tilt() { return state().tilt; }
};

// Who is on the line. As on a real bus only the addressed controller echoes, so a
// frame for a node that no controller has, or one without its address, is heard by
// none of them.
struct LineConfig {
  int tiltNode = 2;  // node 0 puts a controller where a node typed as 0 finds one
  bool echo = true;  // false: the controllers echo nothing, and the port is opened so
};

// The line this executable is linked with, started; null (after a test failure that
// says why) when it could not start.
std::unique_ptr<PanelOnALine> StartPanelOnALine(const LineConfig& config = {});

}  // namespace quillon::testing
