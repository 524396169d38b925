#pragma once

#include "ui/axis_picture.h"

namespace quillon {

// One axis at a glance: the current angle as a needle on an arc from past the CCW
// factory limit (0 degrees) to past the CW one (360), the go-to's target while one
// runs, and the limits themselves. It only reads the trace it is given.
class AxisDial : public AxisPicture {
 public:
  AxisDial(const MotionTrace& trace, AxisId axis, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillon
