/*
 * Paints one axis of the motion trace as a dial, reading only the axis's latest snapshot and
 * limits on each repaint. Reading degrees go through DialAngle to screen angles, and OnCircle
 * turns a screen angle and a radius into a point, so the track, ticks, limit marks, target and
 * needle all share one geometry. The layout stacks a title, the dial and up to three text lines,
 * all spaced with the widget font's metrics.
 */
#include "ui/axis_dial.h"

#include <QPainter>
#include <QtMath>
#include <cmath>

#include "protocol/text_format.h"
#include "trace/plot_scale.h"
#include "ui/trace_colours.h"

namespace quillon {

namespace {

constexpr double kLabelStep = 90.0;
constexpr double kTickStep = 30.0;
constexpr double kLimitDegrees[] = {0.0, 360.0};
constexpr const char* kCcwLabel = "CCW";
constexpr const char* kCwLabel = "CW";
constexpr const char* kNoReading = "----";
constexpr const char* kTargetPrefix = "target ";
constexpr const char* kCommandPrefix = "command ";
constexpr const char* kDegreeSign = "\u00B0";
// The arc's lower-left end, at 240 screen degrees.
const double kDialEndAngle = DialAngle(kDialLow);

QPointF OnCircle(QPointF centre, double radius, double screenDegrees) {
  const double a = qDegreesToRadians(screenDegrees);
  // The sine is negated because screen y grows downward while the angles turn counter-clockwise.
  return centre + QPointF(radius * std::cos(a), -radius * std::sin(a));
}

QString Text(const char* utf8) {
  return QString::fromUtf8(utf8);
}

QString LimitLabel(const char* side, const AxisLimits& limits, int count) {
  // Counts are zero-padded to three digits, so 7 shows as "007"; while the limits are unknown,
  // only the side's name is shown.
  return limits.known ? Text(side) + ' ' + QString::number(count).rightJustified(3, '0')
                      : Text(side);
}

}  // namespace

AxisDial::AxisDial(const MotionTrace& trace, AxisId axis, QWidget* parent)
    : AxisPicture(trace, axis, parent) {}

QSize AxisDial::sizeHint() const {
  return {220, 240};
}

QSize AxisDial::minimumSizeHint() const {
  return {160, 190};
}

void AxisDial::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.fillRect(rect(), kBackgroundColour);
  p.setRenderHint(QPainter::Antialiasing);
  const AxisTrace& axis = trace_.Axis(axis_);
  const QFontMetrics fm = p.fontMetrics();
  // The radius fits the width with a margin and the height less three text lines, then gives up 12
  // more pixels for the limit marks and target arrow outside the rim.
  const double radius = std::min(width() / 2.0 - 12.0, (height() - 3.0 * fm.height()) / 2.0) - 12.0;
  const QPointF centre(width() / 2.0, 8.0 + fm.height() + radius + 14.0);
  const QRectF ring(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));

  // The track, red beyond the factory limits.
  const auto arc = [&](double from, double to, const QColor& colour, double widthPx) {
    p.setPen(QPen(colour, widthPx, Qt::SolidLine, Qt::FlatCap));
    const double start = DialAngle(from);
    // DialAngle falls as readings rise, so the span is negative and Qt draws clockwise; arc(-30,
    // 0) runs from 240 to about 218.6.
    p.drawArc(ring, qRound(start * 16), qRound((DialAngle(to) - start) * 16));
  };
  arc(kDialLow, kDialHigh, kGridColour, 8);
  arc(kDialLow, 0.0, kLimitColour.lighter(160), 8);
  arc(360.0, kDialHigh, kLimitColour.lighter(160), 8);

  p.setPen(QPen(kTextColour, 1));
  for (double d = 0.0; d <= 360.0; d += kTickStep) {
    const double a = DialAngle(d);
    // d steps by exact whole numbers, so fmod is exact; 0, 90, 180, 270 and 360 get labels and
    // longer ticks.
    const bool labelled = std::fmod(d, kLabelStep) == 0.0;
    p.drawLine(OnCircle(centre, radius - 4, a), OnCircle(centre, radius - (labelled ? 12 : 8), a));
    if (labelled) {
      const QPointF at = OnCircle(centre, radius - 22, a);
      p.drawText(QRectF(at - QPointF(20, fm.height() / 2.0), QSizeF(40, fm.height())),
                 Qt::AlignCenter, QString::number(d, 'f', 0));
    }
  }

  // The factory limits: the readings' 0 and 360 degrees.
  p.setPen(QPen(kLimitColour, 3, Qt::SolidLine, Qt::FlatCap));
  for (double d : kLimitDegrees) {
    const double a = DialAngle(d);
    p.drawLine(OnCircle(centre, radius - 6, a), OnCircle(centre, radius + 8, a));
  }
  // Their names in the lower corners, below the ends of the arc.
  p.setPen(kLimitColour);
  // Measured from the rim point at the end angle, so the names move with the dial's size.
  const double labelTop = OnCircle(centre, radius + 4, kDialEndAngle).y() + 4;
  const QRectF corners(4, labelTop, width() - 8, fm.height());
  p.drawText(corners, Qt::AlignLeft, LimitLabel(kCcwLabel, axis.limits, axis.limits.ccw));
  p.drawText(corners, Qt::AlignRight, LimitLabel(kCwLabel, axis.limits, axis.limits.cw));

  const TracePoint& now = axis.now;
  if (!std::isnan(now.target)) {
    const double a = DialAngle(now.target);
    p.setPen(QPen(kTargetColour, 2, Qt::DashLine));
    p.drawLine(centre, OnCircle(centre, radius - 4, a));
    p.setPen(Qt::NoPen);
    p.setBrush(kTargetColour);
    const QPointF tip = OnCircle(centre, radius + 1, a);
    // A triangle just outside the rim, 5 screen degrees either side of the target's angle.
    p.drawPolygon(QPolygonF(
        {tip, OnCircle(centre, radius + 12, a + 5), OnCircle(centre, radius + 12, a - 5)}));
    p.setBrush(Qt::NoBrush);
  }
  // The needle is drawn after the target line, so it lies on top of it.
  if (!std::isnan(now.position)) {
    p.setPen(QPen(kPositionColour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, OnCircle(centre, radius - 10, DialAngle(now.position)));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(kTextColour);
  // The hub is painted last, to cover the point where both lines start.
  p.drawEllipse(centre, 4, 4);
  p.setBrush(Qt::NoBrush);

  // Title above, numbers below the hub.
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(kTextColour);
  p.drawText(QRectF(0, 2, width(), fm.height() + 4), Qt::AlignHCenter | Qt::AlignTop,
             QString::fromUtf8(Traits(axis_).name));
  p.setPen(kPositionColour);
  const QString position =
      std::isnan(now.position)
          ? Text(kNoReading)
          : QString::fromStdString(FormatFixed(now.position, 0, 1)) + Text(kDegreeSign);
  double y = centre.y() + 12;
  p.drawText(QRectF(0, y, width(), fm.height() + 2), Qt::AlignHCenter, position);
  // Back to the widget font for the remaining lines; fm was taken from that font, so all spacing
  // uses its metrics.
  p.setFont(font());
  y += fm.height() + 4;
  if (!std::isnan(now.target)) {
    p.setPen(kTargetColour);
    p.drawText(
        QRectF(0, y, width(), fm.height()), Qt::AlignHCenter,
        Text(kTargetPrefix) + QString::number(static_cast<int>(now.target)) + Text(kDegreeSign));
    y += fm.height();
  }
  p.setPen(kCommandColour);
  p.drawText(QRectF(0, y, width(), fm.height()), Qt::AlignHCenter,
             Text(kCommandPrefix) + QString::number(now.command));
}

}  // namespace quillon
