#pragma once

#include <QGroupBox>

namespace quillon {

// A group box drawn as in a classic dialog: an etched frame whose top line runs
// through the middle of the title, broken behind it. The title clears its own
// background, so the line of an enclosing frame never strikes through it either.
class FrameBox : public QGroupBox {
 public:
  FrameBox(const QString& title, QWidget* parent);

  // The etched frame's shadow line (the light line runs one pixel inside and below)
  // and where the title is drawn, in the box's coordinates.
  QRect FrameRect() const;
  QRect TitleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillon
