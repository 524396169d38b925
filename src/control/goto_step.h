#pragma once

namespace quillon {

// What one step of the go-to loop works from.
struct GotoInput {
  int gotoTarget = 0;
  float position = 0.0f;
  float gain = 0.0f;
  int accel = 0;
  int decel = 0;
  int maxSpeed = 0;
  float previousSpeed = 0.0f;
};

// What it decides. `signedCommand` becomes the next step's previousSpeed;
// `commandSpeed` is its magnitude, 0 when the go-to ends.
struct GotoOutput {
  float positionError = 0.0f;
  float signedCommand = 0.0f;
  float commandSpeed = 0.0f;
  int direction = 0;  // 1 CCW, 2 CW
  int speedStep = 0;  // meaningful only while commandSpeed is not 0
};

// One step of the closed loop: a proportional command truncated toward zero,
// limited in its change per tick (accel away from zero, decel back towards it,
// chosen by the sign of the new raw command) and capped at 2 x maxSpeed steps.
GotoOutput ComputeGotoStep(const GotoInput& in);

}  // namespace quillon
