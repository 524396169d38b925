#pragma once

// The browser page's messages: JSON text frames over its WebSocket. The server
// writes state and notices; the page sends commands, which arrive as untrusted
// text and are parsed strictly.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "control/panel_state.h"

namespace quillon::web {

// ---- server -> page ----

// What the page shows of one axis.
struct WebAxis {
  explicit WebAxis(AxisId id = AxisId::Pan) : axis(id) {}

  AxisId axis;
  std::optional<double> position;  // degrees; empty while no reading stands
  bool limitsKnown = false;
  int ccwLimit = 0;  // counts at 0 and at 360 degrees
  int cwLimit = 0;
  bool gotoRunning = false;
  int gotoTarget = 0;  // degrees, meaningful while gotoRunning
  int jog = 0;         // 0 stop, 1 CCW, 2 CW
  int speedStep = 10;  // 1..40
  std::string speedText;
};

enum class LineState { Open, Lost, Reconnected };

// Everything a state message carries, shared by all clients.
struct WebView {
  WebAxis pan{AxisId::Pan};
  WebAxis tilt{AxisId::Tilt};
  LineState line = LineState::Open;
  std::string device;  // the line's device path
  int clients = 1;     // every connected page, the one receiving this included

  WebAxis& Axis(AxisId id) { return id == AxisId::Pan ? pan : tilt; }
  const WebAxis& Axis(AxisId id) const { return id == AxisId::Pan ? pan : tilt; }
};

// One of the panel's messages, as the page shows it until dismissed.
struct WebNotice {
  std::uint64_t id = 0;
  std::string text;  // may hold "\n"
};

// {"type":"state",...}: both axes, the line and how many OTHER pages are connected
// (view.clients less the receiving one).
std::string StateMessage(const WebView& view);

// {"type":"notice","id":N,"text":"..."}
std::string NoticeMessage(const WebNotice& notice);

// {"type":"refused","reason":"..."}: the answer to a frame that was not a command.
std::string RefusedMessage(std::string_view reason);

// ---- page -> server ----

enum class WebOp { StopAll, Jog, Release, Alive, Speed, Goto, GotoStop };

enum class JogDirection { Ccw = 1, Cw = 2 };  // the panel's direction numbers

inline constexpr int kSpeedStepMin = 1;
inline constexpr int kSpeedStepMax = 40;
inline constexpr int kGotoTargetMin = 0;
inline constexpr int kGotoTargetMax = 360;

// Commands are a few dozen bytes; anything longer is refused before it is parsed.
inline constexpr std::size_t kMaxCommandBytes = 2048;

struct WebCommand {
  WebOp op = WebOp::StopAll;
  AxisId axis = AxisId::Pan;             // all but stopAll and alive
  JogDirection dir = JogDirection::Ccw;  // jog
  int step = 0;                          // speed
  int target = 0;                        // goto
};

// Why a frame was refused. The reasons never repeat the client's bytes.
inline constexpr std::string_view kRefusedTooLong = "frame too long";
inline constexpr std::string_view kRefusedNotJson = "not JSON";
inline constexpr std::string_view kRefusedNotObject = "not a JSON object";
inline constexpr std::string_view kRefusedDuplicateField = "a field given twice";
inline constexpr std::string_view kRefusedNoOp = "op missing or not a string";
inline constexpr std::string_view kRefusedUnknownOp = "unknown op";
inline constexpr std::string_view kRefusedUnknownField = "unknown field for this op";
inline constexpr std::string_view kRefusedAxis = "axis must be \"pan\" or \"tilt\"";
inline constexpr std::string_view kRefusedDir = "dir must be \"ccw\" or \"cw\"";
inline constexpr std::string_view kRefusedStep = "step must be an integer 1..40";
inline constexpr std::string_view kRefusedTarget = "target must be an integer 0..360";

struct ParsedCommand {
  std::optional<WebCommand> command;
  std::string_view reason;  // one of kRefused*, when command is empty
};

// One text frame from a page. Accepted: a JSON object with "op" and exactly the
// fields that op takes, each of its type and in its range. Numbers must be exact
// integers (10 and 10.0 are the same JSON number; 10.5 and "10" are refused).
ParsedCommand ParseCommand(std::string_view frame);

// The names the messages use.
std::string_view AxisName(AxisId axis);
std::string_view OpName(WebOp op);

}  // namespace quillon::web
