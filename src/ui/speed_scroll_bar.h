#pragma once

#include <QScrollBar>
#include <functional>

namespace quillon {

// A horizontal scroll bar that never moves by itself: each of Qt's own moves is
// undone and reported as the platform's scroll code instead (0/1 line left/right,
// 2/3 page left/right, 4 thumb released at a position, 5 thumb dragged to a
// position, 8 end of scrolling when the mouse is released). Only setValue, called
// by whoever handles the codes, moves the thumb; while it is dragged, the thumb
// follows the mouse but value() keeps the position last set. A setValue while the
// thumb is held changes value() alone: the thumb stays under the mouse and the move
// is not reported as a drag.
class SpeedScrollBar : public QScrollBar {
 public:
  using Handler = std::function<void(unsigned code, int position)>;

  explicit SpeedScrollBar(QWidget* parent);

  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Ends a press without reporting anything: a modal window took the mouse.
  void CancelTracking();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void sliderChange(SliderChange change) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void OnAction(int action);
  void OnThumbMoved(int position);
  void OnReleased();
  void Dispatch(unsigned code, int position);

  Handler handler_;
  bool pressed_ = false;
  bool dispatching_ = false;
  bool cancelling_ = false;
  bool byMouse_ = false;  // inside a mouse handler, where a thumb move is the operator's
  int heldPosition_ = 0;  // where the operator holds the thumb
};

}  // namespace quillon
