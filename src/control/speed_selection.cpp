#include "control/panel_core.h"
#include "protocol/protocol.h"
#include "protocol/text_format.h"

namespace quillon {

std::string SpeedText(int position) {
  return FormatFixed(position * 0.5, 3, 1);
}

namespace {

// Moves the bar for every code but the thumb tracking; false when the code moves nothing.
void MoveBar(PanelHost& host, const AxisState& a, unsigned code, int thumbPosition) {
  const int current = host.GetScrollPos(a.axis);
  int next = current;
  switch (code) {
    case kScrollLineLeft:
      next = current - a.LineStep();
      if (next <= a.speedMin)
        next = a.speedMin;
      break;
    case kScrollLineRight:
      next = current + a.LineStep();
      if (next >= a.speedMax)
        next = a.speedMax;
      break;
    case kScrollPageLeft:
      next = current - a.PageStep();
      if (next <= a.speedMin)
        next = a.speedMin;
      break;
    case kScrollPageRight:
      next = current + a.PageStep();
      if (next > a.speedMax)
        next = a.speedMax;
      break;
    case kScrollThumbPosition:
      next = thumbPosition;
      break;
    default:
      return;  // end-scroll and the rest only re-read the bar
  }
  host.SetScrollPos(a.axis, next);
}

}  // namespace

void PanelCore::OnHScroll(int controlId, unsigned code, int thumbPosition) {
  for (AxisId axis : kAxes) {
    if (controlId == Traits(axis).controls.scrollBar) {
      OnSpeedScroll(axis, code, thumbPosition);
    }
  }
}

void PanelCore::OnSpeedScroll(AxisId axis, unsigned code, int thumbPosition) {
  Operation op(*this);
  AxisState& a = state_.Axis(axis);
  int position = thumbPosition;
  if (code == kScrollThumbTrack) {
    // The speed follows the thumb while it is dragged; the bar itself moves on release.
    a.speedText = SpeedText(thumbPosition);
    host_.UpdateData(false);
  } else {
    MoveBar(host_, a, code, thumbPosition);
    position = host_.GetScrollPos(axis);
    a.speedText = SpeedText(position);
    host_.UpdateData(false);
  }
  a.speedStep = position;
  if (a.direction != 0) {
    quillon::SendJog(state_, host_, axis);
  }
}

}  // namespace quillon
