/*
 * Paints the program's icons and logo with QPainter at fixed pixel sizes. DrawHead draws one head
 * shape on a 32-unit grid, scaled into any square box, and the window icon, the About badge and
 * the logo all reuse it. ArtworkPixmap picks a picture by its Artwork value.
 */
#include "ui/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quillon {

namespace {

const QColor kSteel(0x3a, 0x4a, 0x5c);
const QColor kAccent(0xe0, 0x8a, 0x1e);
const QColor kLens(0x9c, 0xd3, 0xf0);

QPixmap Blank(int width, int height) {
  QPixmap pixmap(width, height);
  // Transparent, so the icons' corners show whatever is behind them.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A pan/tilt head seen from the front: base, turntable, yoke and a camera.
void DrawHead(QPainter& p, const QRectF& box) {
  // One unit per pixel at 32 wide; the About badge's 18-pixel box scales by 0.5625.
  const qreal u = box.width() / 32.0;
  // save and restore keep the caller's transform, pen and brush for whatever it draws next.
  p.save();
  p.translate(box.topLeft());
  p.scale(u, u);
  p.setPen(Qt::NoPen);
  p.setBrush(kSteel);
  p.drawRect(QRectF(6, 27, 20, 3));  // base
  p.drawRect(QRectF(13, 22, 6, 5));  // pan column
  p.drawRect(QRectF(5, 10, 3, 13));  // yoke arms
  p.drawRect(QRectF(24, 10, 3, 13));
  p.drawRect(QRectF(5, 21, 22, 2));  // yoke bridge
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(8, 8, 16, 11), 2, 2);  // camera body
  p.setBrush(kLens);
  p.drawEllipse(QRectF(12.5, 9.5, 7, 7));
  p.restore();
}

}  // namespace

QPixmap WindowIconPixmap() {
  QPixmap pixmap = Blank(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  DrawHead(p, QRectF(0, 0, 32, 32));
  return pixmap;
}

QPixmap AboutIconPixmap() {
  // The head on a round badge with the two motion arrows around it.
  QPixmap pixmap = Blank(32, 32);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf4, 0xf1, 0xe8));
  p.drawEllipse(QRectF(0.5, 0.5, 31, 31));
  p.setPen(QPen(kAccent, 2));
  p.setBrush(Qt::NoBrush);
  // Qt takes arc angles in sixteenths of a degree: these arcs span 30 to 150 and 210 to 330
  // degrees, above and below the head.
  p.drawArc(QRectF(2, 2, 28, 28), 30 * 16, 120 * 16);
  p.drawArc(QRectF(2, 2, 28, 28), 210 * 16, 120 * 16);
  DrawHead(p, QRectF(7, 6, 18, 18));
  return pixmap;
}

QPixmap MakerLogoPixmap() {
  QPixmap pixmap(159, 47);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // No transparent fill is needed, because the gradient covers every pixel.
  QLinearGradient sky(0, 0, 0, 47);
  sky.setColorAt(0, QColor(0x24, 0x33, 0x45));
  sky.setColorAt(1, QColor(0x3a, 0x4a, 0x5c));
  p.fillRect(pixmap.rect(), sky);
  QPixmap head = WindowIconPixmap();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xf4, 0xf1, 0xe8));
  p.drawEllipse(QRectF(5, 4, 39, 39));
  // The icon's transparent corners let the pale disc behind it show through.
  p.drawPixmap(9, 8, head);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(20);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0xf4, 0xf1, 0xe8));
  p.drawText(QRect(50, 4, 106, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUILLON"));
  font.setPixelSize(9);
  font.setBold(false);
  p.setFont(font);
  p.setPen(kAccent);
  p.drawText(QRect(51, 29, 106, 14), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("motion control"));
  return pixmap;
}

QPixmap ArtworkPixmap(Artwork artwork) {
  switch (artwork) {
    case Artwork::WindowIcon:
      return WindowIconPixmap();
    case Artwork::AboutIcon:
      return AboutIconPixmap();
    case Artwork::MakerLogo:
      return MakerLogoPixmap();
    case Artwork::None:
      break;
  }
  // None, and any value outside the enum, give a null pixmap.
  return {};
}

}  // namespace quillon
