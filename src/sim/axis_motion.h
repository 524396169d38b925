#pragma once

#include <array>

namespace qm4sim {

// Degrees per second for one speed step of a jog.
inline constexpr double kDegPerSecPerStep = 0.5;
// The axis travels between its two factory limits, 0 and 360 degrees.
inline constexpr double kTravelDegrees = 360.0;

// Position count of an axis at `degrees`, placed linearly between the factory CCW
// limit count (0 degrees) and the CW limit count (360 degrees); the counter has
// three digits, so it saturates at 0 and 999.
int CountForDegrees(double degrees, int ccwCount, int cwCount);

// Where the mechanical stops hold an axis, in degrees.
struct Travel {
  double minDegrees = 0.0;
  double maxDegrees = kTravelDegrees;
};

// The stops of an axis with these factory limit counts: at the limits themselves, or
// with overtravel where the three-digit count runs out (000 and 999).
Travel TravelFor(int ccwCount, int cwCount, bool overtravel);

// Motion of one axis, integrated piecewise from the times of the commands. Within
// a piece the acceleration is constant, so the result does not depend on how
// often Advance() is called.
class AxisMotion {
 public:
  AxisMotion(double degrees, double now, Travel travel = {});

  void Advance(double now);
  // Runs at `degPerSec` (signed, + CW) from now on; 0 halts at once.
  void Jog(double degPerSec, double now);
  // Decelerates to standstill with a ramp of braking / 4 degrees per second squared.
  void Brake(int braking, double now);
  // Puts the axis at `degrees`, at rest.
  void Place(double degrees, double now);

  double Degrees() const { return degrees_; }
  double DegPerSec() const { return velocity_; }
  bool Moving() const { return velocity_ != 0.0; }

 private:
  void Halt();
  void StopAtLimit(double start);

  double degrees_;
  double velocity_ = 0.0;
  double deceleration_ = 0.0;  // > 0 while braking
  double lastTime_;
  Travel travel_;
};

}  // namespace qm4sim
