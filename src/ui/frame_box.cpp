/*
 * Paints FrameBox itself instead of using the style's group box. paintEvent draws a two-line
 * etched rectangle from FrameRect, then paints a window-coloured patch and the title over it at
 * TitleRect, which breaks the top line behind the title. TitleFlags is shared so that measuring
 * and drawing use the same mnemonic handling.
 */
#include "ui/frame_box.h"

#include <QPainter>
#include <QStyle>

namespace quillon {

namespace {

constexpr int kTitleGap = 2;  // pixels of broken line either side of the title

int TitleFlags(const QWidget& box) {
  int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;  // "&&" shows one "&"
  // Mnemonic underlines are hidden whenever the style does not underline shortcuts.
  if (!box.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &box)) {
    flags |= Qt::TextHideMnemonic;
  }
  return flags;
}

}  // namespace

FrameBox::FrameBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect FrameBox::FrameRect() const {
  // The top line runs through the middle of the title.
  return rect().adjusted(0, fontMetrics().height() / 2, -2, -2);
}

QRect FrameBox::TitleRect() const {
  const QFontMetrics metrics = fontMetrics();
  const int indent = metrics.averageCharWidth();
  // The title room is inset by one average character on each side, and its width is clamped at
  // zero for boxes narrower than two characters.
  const QRect room(indent, 0, std::max(0, width() - 2 * indent), metrics.height());
  // The intersection keeps a long title inside the room.
  return style()->itemTextRect(metrics, room, TitleFlags(*this), isEnabled(), title()) & room;
}

void FrameBox::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect outer = FrameRect();
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawRect(outer);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(outer.translated(1, 1));
  if (title().isEmpty()) {
    return;
  }
  const QRect text = TitleRect();
  // The patch reaches kTitleGap pixels past the text on both sides, so the line stops short of the
  // letters.
  painter.fillRect(text.adjusted(-kTitleGap, 0, kTitleGap, 0), palette().window());
  style()->drawItemText(&painter, text, TitleFlags(*this), palette(), isEnabled(), title(),
                        QPalette::WindowText);
}

}  // namespace quillon
