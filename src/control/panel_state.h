#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "link/serial_link.h"

namespace quillon {

enum class AxisId { Pan, Tilt };

class PanelObserver;

inline constexpr std::array<AxisId, 2> kAxes{AxisId::Pan, AxisId::Tilt};
// Where an axis stands in kAxes, and in every per-axis array kept in that order.
constexpr std::size_t AxisIndex(AxisId axis) {
  return axis == AxisId::Pan ? 0 : 1;
}

// Control identifiers of one axis in the main panel's template.
struct AxisControlIds {
  int node;
  int braking;
  int directionStop;
  int directionCcw;
  int directionCw;
  int scrollBar;
  int speedText;
  int feedbackButton;
  int rawFeedbackText;
  int positionText;
  int gotoTarget;
  int gotoStop;
  int gotoGo;
  int gain;
  int accel;
  int decel;
  int maxSpeed;
  int ccwLimitText;
  int cwLimitText;
};

// Everything in which the two axes differ; the rest is one code path over two records.
struct AxisTraits {
  const char* name;
  AxisControlIds controls;
  int startupNode;
  int startupMaxSpeed;
  int stoppedFeedbackSlot;  // written into feedbackTimerSlot by a stop
};

inline constexpr AxisTraits kPanTraits{"Pan",
                                       {1029, 1045, 1040, 1041, 1042, 1031, 1048, 1051, 1053, 1055,
                                        1057, 1059, 1060, 1062, 1063, 1061, 1064, 1066, 1067},
                                       1,
                                       20,
                                       -2};

inline constexpr AxisTraits kTiltTraits{"Tilt",
                                        {1030, 1046, 1043, 1044, 1047, 1032, 1049, 1052, 1054, 1056,
                                         1058, 1070, 1071, 1073, 1074, 1072, 1075, 1068, 1069},
                                        2,
                                        10,
                                        -3};

constexpr const AxisTraits& Traits(AxisId axis) {
  return axis == AxisId::Pan ? kPanTraits : kTiltTraits;
}

// Written into gotoTimerSlot when a go-to is stopped.
inline constexpr int kGotoStoppedSlot = -1;

// What the panel knows of one controller's voice: after an exchange with it fails it
// is silent until it is heard again, and reads of it back off meanwhile.
struct NodeVoice {
  bool silent = false;
  std::chrono::steady_clock::time_point lastTry{};  // when it last failed to answer
};

// Nodes 0..32 address a controller; the panel keeps a voice for each.
inline constexpr int kMaxNode = 32;

// The reply of the latest factory limits query, shared by both axes.
struct LimitsReply {
  std::string replyText;
  std::array<std::string, 4> fieldText{};
  std::array<std::int32_t, 4> fieldValue{25, 990, 25, 990};
};

struct AxisState {
  explicit AxisState(AxisId id) : axis(id), feedbackTimerSlot(Traits(id).stoppedFeedbackSlot) {}

  AxisId axis;

  // Operator settings, bound to the panel's controls.
  int node = 0;
  int braking = 0;
  int direction = -1;  // 0 stop, 1 CCW, 2 CW, -1 no button selected
  int speedStep = 0;
  std::string speedText;
  int gotoTarget = 0;
  int gotoMode = -1;  // 0 STOP, 1 GO, -1 no button selected
  float gain = 0.0f;
  int accel = 0;
  int decel = 0;
  int maxSpeed = 0;

  // Readings.
  std::string rawFeedbackText;
  std::string positionText;
  std::string ccwLimitText = "???";
  std::string cwLimitText = "???";
  // When `position` was last read; the epoch while no reading stands (a failed read
  // clears it), so a remote client is never answered with a stale angle.
  std::chrono::steady_clock::time_point positionReadAt{};

  // Internal.
  float position = 0.0f;  // before the first reading: 0 degrees
  float positionError = 0.0f;
  float commandSpeed = 0.0f;
  float previousSpeed = 0.0f;
  int gotoTimerSlot = 0;  // never the timer identifier before the first GO
  int feedbackTimerSlot;
  int limitsKnown = 0;
  std::array<std::int32_t, 4> limits{};
  // The last frame offered to this axis's controller was a jog, not a stop: the
  // axis may be moving, and closing the panel must stop it first.
  bool motionSent = false;
  // The scroll range and its divisors hold their start-up values from construction
  // on, so that no step is ever computed with a zero divisor.
  int speedMin = 1;
  int speedMax = 40;
  int lineDivisor = 40;
  int pageDivisor = 10;

  int ccwLimit() const { return limits[0]; }
  int cwLimit() const { return limits[1]; }
  int LineStep() const { return (speedMax - speedMin + 1) / lineDivisor; }
  int PageStep() const { return (speedMax - speedMin + 1) / pageDivisor; }
};

// Everything the panel knows while it runs.
struct PanelState {
  PanelState(SerialPort& port, LinkHost& host) : link(port, host) {}

  AxisState pan{AxisId::Pan};
  AxisState tilt{AxisId::Tilt};
  SerialLink link;
  LimitsReply limitsReply;
  std::string lastCommandText;
  int feedbackEnabled = 0;
  // Whoever watches the panel (the motion view); null when nobody does.
  PanelObserver* observer = nullptr;
  std::array<NodeVoice, kMaxNode + 1> voices{};
  // The exchanges under way only retry a controller known to be silent: what they
  // would say was said when it fell silent.
  bool quietMessages = false;

  // Null for a node that addresses no controller.
  NodeVoice* Voice(int node) {
    return node >= 0 && node <= kMaxNode ? &voices[static_cast<std::size_t>(node)] : nullptr;
  }
  bool Silent(int node) const {
    return node >= 0 && node <= kMaxNode && voices[static_cast<std::size_t>(node)].silent;
  }

  AxisState& Axis(AxisId id) { return id == AxisId::Pan ? pan : tilt; }
  const AxisState& Axis(AxisId id) const { return id == AxisId::Pan ? pan : tilt; }

  // Gives both axes and the feedback switch the values the panel first shows.
  void ApplyStartupValues();
};

}  // namespace quillon
