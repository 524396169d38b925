/*
 * Paints one axis's trace as a time plot of the last kTraceSeconds, ending at the trace's current
 * time. paintEvent builds a Mapping from the widget's size, the time window and two value ranges.
 * It draws the title and the grid labels in the margins, then the command and target steps, the
 * readings and the stop marks clipped to the plot area, and the frame last. Degrees use the left
 * scale and the commanded speed the right one, both mapped onto the same rectangle.
 */
#include "ui/trace_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "trace/plot_scale.h"
#include "ui/trace_colours.h"

namespace quillon {

namespace {

constexpr int kLeftMargin = 48;
constexpr int kRightMargin = 44;
constexpr int kTitleHeight = 20;
// The top margin is the title row, where the unit names also sit, plus a gap above the plot.
constexpr int kTopMargin = kTitleHeight + 12;
constexpr int kBottomMargin = 22;
constexpr double kTimeStep = 10.0;
constexpr int kDotRadius = 2;

constexpr const char* kDegreesUnit = "deg";
constexpr const char* kStepsUnit = "steps";
constexpr const char* kSecondsUnit = "s";

// Maps the trace's time and values onto the plot's area.
struct Mapping {
  QRectF area;
  double from;  // seconds at the left edge
  PlotRange degrees;
  PlotRange command;

  // Time maps linearly: from lands on the left edge and from + kTraceSeconds on the right. In a
  // 600-pixel area, a point half the window old sits 300 pixels in.
  double X(double t) const { return area.left() + (t - from) / kTraceSeconds * area.width(); }
  double Y(double v, const PlotRange& r) const {
    // Screen y grows downward, so r.low is on the bottom edge and r.high on the top. With low 0,
    // high 360 and height 180, the value 90 sits 45 pixels above the bottom.
    return area.bottom() - (v - r.low) / (r.high - r.low) * area.height();
  }
  double YDegrees(double v) const { return Y(v, degrees); }
  double YCommand(double v) const { return Y(v, command); }
};

QString Number(double v) {
  // Up to six significant digits with no trailing zeros, so 10 prints as 10 and 0.5 as 0.5.
  return QString::number(v, 'g', 6);
}

void DrawGrid(QPainter& p, const Mapping& m) {
  p.setPen(QPen(kGridColour, 1));
  const QFontMetrics fm = p.fontMetrics();
  const PlotRange& d = m.degrees;
  // Half a step of slack keeps the line at d.high even when the repeated additions land just above
  // it.
  for (double v = d.low; v <= d.high + d.step / 2; v += d.step) {
    const double y = m.YDegrees(v);
    p.setPen(QPen(kGridColour, 1));
    p.drawLine(QPointF(m.area.left(), y), QPointF(m.area.right(), y));
    p.setPen(kPositionColour);
    p.drawText(QRectF(0, y - fm.height() / 2.0, kLeftMargin - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, Number(v));
  }
  const PlotRange& c = m.command;
  p.setPen(kCommandColour);
  for (double v = c.low; v <= c.high + c.step / 2; v += c.step) {
    const double y = m.YCommand(v);
    p.drawText(QRectF(m.area.right() + 4, y - fm.height() / 2.0, kRightMargin - 4, fm.height()),
               Qt::AlignLeft | Qt::AlignVCenter, Number(v));
  }
  p.setPen(QPen(kGridColour, 1));
  // Lines are placed by age back from the right edge, so they always sit at 0, -10, -20 seconds
  // and so on, whatever now is.
  for (double ago = kTraceSeconds; ago >= 0; ago -= kTimeStep) {
    const double x = m.area.right() - ago / kTraceSeconds * m.area.width();
    p.setPen(QPen(kGridColour, 1));
    p.drawLine(QPointF(x, m.area.top()), QPointF(x, m.area.bottom()));
    p.setPen(kTextColour);
    p.drawText(QRectF(x - 30, m.area.bottom() + 2, 60, fm.height()), Qt::AlignCenter,
               ago == 0 ? QStringLiteral("0") : Number(-ago));
  }
  p.drawText(QRectF(m.area.right() + 4, m.area.bottom() + 2, kRightMargin - 4, fm.height()),
             Qt::AlignLeft, QString::fromUtf8(kSecondsUnit));
  // The units head their scales, in the title's row.
  p.setPen(kPositionColour);
  p.drawText(QRectF(0, 0, kLeftMargin - 4, kTitleHeight), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8(kDegreesUnit));
  p.setPen(kCommandColour);
  p.drawText(QRectF(m.area.right() + 4, 0, kRightMargin, kTitleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(kStepsUnit));
}

// The command and the target hold from one event to the next: drawn as steps.
void DrawSteps(QPainter& p, const Mapping& m, const Ring<TracePoint>& points, double now) {
  QPainterPath command;
  QPainterPath target;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TracePoint& pt = points[i];
    const double x0 = m.X(pt.time);
    // Each point holds its values until the next point's time, and the last one holds until now.
    const double x1 = m.X(i + 1 < points.size() ? points[i + 1].time : now);
    const double yc = m.YCommand(pt.command);
    if (i == 0) {
      command.moveTo(x0, yc);
    } else {
      // lineTo from the previous step's end draws the vertical edge where the command changes.
      command.lineTo(x0, yc);
    }
    command.lineTo(x1, yc);
    // Points with a NaN target get no target segment. moveTo starts each segment fresh, so those
    // stretches stay blank.
    if (!std::isnan(pt.target)) {
      const double yt = m.YDegrees(pt.target);
      target.moveTo(x0, yt);
      target.lineTo(x1, yt);
    }
  }
  p.setPen(QPen(kCommandColour, 1.5));
  p.drawPath(command);
  p.setPen(QPen(kTargetColour, 2, Qt::DashLine));
  p.drawPath(target);
}

// A line through the readings with a dot on each; square dots, drawn in one go, cost
// a fraction of round ones.
void DrawReadings(QPainter& p, const Mapping& m, const Ring<TracePoint>& points) {
  QPolygonF line;
  QVector<QRectF> dots;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const TracePoint& pt = points[i];
    // Only readings carry a position to plot, so the line joins consecutive readings and skips
    // other events.
    if (pt.event != TraceEvent::Reading) {
      continue;
    }
    const QPointF at(m.X(pt.time), m.YDegrees(pt.position));
    line << at;
    dots << QRectF(at.x() - kDotRadius, at.y() - kDotRadius, 2 * kDotRadius, 2 * kDotRadius);
  }
  p.setPen(QPen(kPositionColour, 1.5));
  p.drawPolyline(line);
  p.save();
  // Antialiasing is off only for the dots; restore() gives the stop marks the caller's setting
  // again.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(kPositionColour);
  p.drawRects(dots);
  p.restore();
}

void DrawStops(QPainter& p, const Mapping& m, const Ring<TracePoint>& points) {
  p.setPen(QPen(kStopColour, 1.5));
  p.setBrush(kStopColour);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].event != TraceEvent::Stop) {
      continue;
    }
    const double x = m.X(points[i].time);
    p.drawLine(QPointF(x, m.area.top()), QPointF(x, m.area.bottom()));
    const QPointF tip(x, m.area.top() + 6);
    // A filled triangle pointing down, its tip 6 pixels below the top edge, heads the stop's
    // vertical line.
    p.drawPolygon(QPolygonF({tip, tip + QPointF(-4, -6), tip + QPointF(4, -6)}));
  }
  p.setBrush(Qt::NoBrush);
}

}  // namespace

TracePlot::TracePlot(const MotionTrace& trace, AxisId axis, QWidget* parent)
    : AxisPicture(trace, axis, parent) {}

QSize TracePlot::sizeHint() const {
  return {640, 240};
}

QSize TracePlot::minimumSizeHint() const {
  return {220, 150};  // narrow enough for the view beside the panel on a 1280 screen
}

void TracePlot::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.fillRect(rect(), kBackgroundColour);
  const double now = trace_.Now();
  const AxisTrace& axis = trace_.Axis(axis_);
  // The window runs from now - kTraceSeconds to now. The degrees range comes from the axis's trace
  // over that same window, while CommandRange takes no trace data.
  Mapping m{QRectF(kLeftMargin, kTopMargin, width() - kLeftMargin - kRightMargin,
                   height() - kTopMargin - kBottomMargin),
            now - kTraceSeconds, DegreesRange(axis, now - kTraceSeconds), CommandRange()};
  p.setPen(kTextColour);
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(QRectF(m.area.left(), 0, m.area.width(), kTitleHeight),
             Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(Traits(axis_).name));
  p.setFont(font());
  DrawGrid(p, m);
  p.setPen(QPen(kGridColour.darker(130), 1));
  // A darker line at zero on the command scale separates the two signs of the commanded speed.
  p.drawLine(QPointF(m.area.left(), m.YCommand(0)), QPointF(m.area.right(), m.YCommand(0)));
  p.save();
  // The clip is widened by the dot radius so dots on the area's edge are drawn whole.
  p.setClipRect(m.area.adjusted(-kDotRadius, -kDotRadius, kDotRadius, kDotRadius));
  p.setRenderHint(QPainter::Antialiasing);
  DrawSteps(p, m, axis.points, now);
  DrawReadings(p, m, axis.points);
  DrawStops(p, m, axis.points);
  p.restore();
  p.setPen(QPen(kTextColour, 1));
  // The frame goes on last, over the ends of the traces.
  p.drawRect(m.area);
}

}  // namespace quillon
