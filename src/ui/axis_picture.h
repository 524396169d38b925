#pragma once

#include <QWidget>

#include "trace/motion_trace.h"

namespace quillon {

// A picture of one axis drawn from the motion trace, which it only reads.
class AxisPicture : public QWidget {
 protected:
  AxisPicture(const MotionTrace& trace, AxisId axis, QWidget* parent)
      : QWidget(parent), trace_(trace), axis_(axis) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted
  }

  const MotionTrace& trace_;
  AxisId axis_;
};

}  // namespace quillon
