#include "ui/speed_scroll_bar.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include "control/panel_core.h"

namespace quillon {

SpeedScrollBar::SpeedScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  // Without tracking a drag moves only the drawn thumb, not value().
  setTracking(false);
  setFocusPolicy(Qt::NoFocus);
  setContextMenuPolicy(Qt::NoContextMenu);  // Qt's own scroll menu would move the bar
  setSingleStep(1);
  setPageStep(4);
  connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { OnAction(action); });
  connect(this, &QAbstractSlider::sliderMoved, this,
          [this](int position) { OnThumbMoved(position); });
  connect(this, &QAbstractSlider::sliderReleased, this, [this] { OnReleased(); });
}

void SpeedScrollBar::OnAction(int action) {
  // Qt has already moved the slider position; put it back before anyone looks.
  setSliderPosition(value());
  switch (action) {
    case SliderSingleStepSub:
      return Dispatch(kScrollLineLeft, value());
    case SliderSingleStepAdd:
      return Dispatch(kScrollLineRight, value());
    case SliderPageStepSub:
      return Dispatch(kScrollPageLeft, value());
    case SliderPageStepAdd:
      return Dispatch(kScrollPageRight, value());
    case SliderToMinimum:
      return Dispatch(kScrollLeft, value());
    case SliderToMaximum:
      return Dispatch(kScrollRight, value());
    default:
      return;  // a drag reports through sliderMoved and sliderReleased
  }
}

void SpeedScrollBar::OnThumbMoved(int position) {
  // QAbstractSlider also reports setValue on a held thumb as a move; only the
  // mouse drags it.
  if (!byMouse_ || dispatching_) {
    return;
  }
  heldPosition_ = position;
  Dispatch(kScrollThumbTrack, position);
}

void SpeedScrollBar::sliderChange(SliderChange change) {
  QScrollBar::sliderChange(change);
  if (change == SliderValueChange && isSliderDown()) {
    setSliderPosition(heldPosition_);  // setValue took the thumb from under the mouse
  }
}

void SpeedScrollBar::OnReleased() {
  if (cancelling_) {
    return;
  }
  const int position = sliderPosition();
  setSliderPosition(value());
  Dispatch(kScrollThumbPosition, position);
}

void SpeedScrollBar::Dispatch(unsigned code, int position) {
  // A message box raised by the handler runs its own loop; the auto-repeat of a
  // held arrow must not reach the handler again from inside it.
  if (dispatching_ || !handler_) {
    return;
  }
  dispatching_ = true;
  handler_(code, position);
  dispatching_ = false;
}

void SpeedScrollBar::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton || pressed_;
  heldPosition_ = sliderPosition();
  const bool outer = byMouse_;
  byMouse_ = true;  // a click may place the thumb at once (middle button, Shift)
  QScrollBar::mousePressEvent(event);
  byMouse_ = outer;
}

void SpeedScrollBar::mouseMoveEvent(QMouseEvent* event) {
  const bool outer = byMouse_;
  byMouse_ = true;
  QScrollBar::mouseMoveEvent(event);
  byMouse_ = outer;
}

void SpeedScrollBar::mouseReleaseEvent(QMouseEvent* event) {
  QScrollBar::mouseReleaseEvent(event);
  if (pressed_ && event->buttons() == Qt::NoButton) {
    pressed_ = false;
    Dispatch(kScrollEnd, value());
  }
}

void SpeedScrollBar::wheelEvent(QWheelEvent* event) {
  event->ignore();  // the speed changes only by the bar's arrows, page areas and thumb
}

void SpeedScrollBar::CancelTracking() {
  pressed_ = false;
  setRepeatAction(SliderNoAction);
  if (isSliderDown()) {
    cancelling_ = true;
    setSliderDown(false);
    cancelling_ = false;
  }
  setSliderPosition(value());
}

}  // namespace quillon
