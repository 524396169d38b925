#pragma once

#include "ui/axis_picture.h"

namespace quillon {

// One axis over the last minute: the position readings, the go-to's target while one
// runs, and the commanded signed speed on a scale of its own; a mark at each stop.
// It only reads the trace it is given.
class TracePlot : public AxisPicture {
 public:
  TracePlot(const MotionTrace& trace, AxisId axis, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillon
