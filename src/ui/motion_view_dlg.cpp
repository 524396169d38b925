#include "ui/motion_view_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "trace/trace_text.h"
#include "ui/axis_dial.h"
#include "ui/line_monitor.h"
#include "ui/text_file.h"
#include "ui/trace_colours.h"
#include "ui/trace_plot.h"

namespace quillon {

namespace {

// Ten pictures a second follow a go-to's ten ticks a second; with nothing new, once a
// second is enough for time to move on. The monitor's text scrolls four times a
// second: faster than that nobody reads it, and each time costs a page of text.
constexpr int kRefreshMs = 100;
constexpr int kIdleRepaintMs = 1000;
constexpr int kMonitorRefreshMs = 250;
constexpr int kGap = 8;

constexpr const char* kMotionTab = "&Motion";
constexpr const char* kMonitorTab = "&Line Monitor";
constexpr const char* kSaveTracesText = "&Save CSV...";
constexpr SaveChoice kSaveChoice{"Save the Traces", "quillon-traces.csv",
                                 "CSV files (*.csv);;All files (*)"};

struct LegendEntry {
  const char* text;
  const QColor* colour;
  Qt::PenStyle style;
};

QString Utf8(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// A short line in the trace's colour and style before its name.
QWidget* LegendItem(const LegendEntry& entry, QWidget* parent) {
  QPixmap swatch(24, 12);
  swatch.fill(Qt::transparent);
  QPainter p(&swatch);
  p.setPen(QPen(*entry.colour, 2, entry.style));
  p.drawLine(0, 6, 24, 6);
  p.end();
  auto* item = new QWidget(parent);
  auto* row = new QHBoxLayout(item);
  row->setContentsMargins(0, 0, 8, 0);
  auto* line = new QLabel(item);
  line->setPixmap(swatch);
  row->addWidget(line);
  row->addWidget(new QLabel(Utf8(entry.text), item));
  row->addStretch();
  return item;
}

}  // namespace

CMotionViewDlg::CMotionViewDlg(LinePanel& line, QWidget* panel)
    : QWidget(panel, Qt::Window),
      trace_([this] { return replaying_ ? replayNow_ : std::chrono::steady_clock::now(); }),
      tabs_(new QTabWidget(this)),
      monitor_(new CLineMonitor(trace_, this)),
      client_(line, this, this, /*observes=*/true) {
  setWindowTitle(Utf8(kMotionViewTitle));
  tabs_->addTab(BuildMotionTab(), Utf8(kMotionTab));
  tabs_->addTab(monitor_, Utf8(kMonitorTab));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);  // the tabs' frame is border enough
  layout->addWidget(tabs_);
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    sinceMonitor_.invalidate();  // a tab just chosen shows what is new at once
    Refresh();
  });
  connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
}

CMotionViewDlg::~CMotionViewDlg() = default;

void CMotionViewDlg::OnObserved(const std::vector<ObservedEvent>& events) {
  replaying_ = true;
  Replay(events, trace_, replayNow_);
  replaying_ = false;
}

QWidget* CMotionViewDlg::BuildMotionTab() {
  auto* tab = new QWidget(this);
  auto* grid = new QGridLayout(tab);
  for (AxisId axis : kAxes) {
    const int i = static_cast<int>(AxisIndex(axis));
    plots_[i] = new TracePlot(trace_, axis, tab);
    dials_[i] = new AxisDial(trace_, axis, tab);
    grid->addWidget(plots_[i], i, 0);
    grid->addWidget(dials_[i], i, 1);
  }
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);

  static constexpr LegendEntry kLegend[] = {
      {"Position read (deg)", &kPositionColour, Qt::SolidLine},
      {"Go-to target (deg)", &kTargetColour, Qt::DashLine},
      {"Command (0.5 deg/s steps)", &kCommandColour, Qt::SolidLine},
      {"Stop sent", &kStopColour, Qt::SolidLine},
  };
  // Two by two, the button below, so the window stays narrow enough to stand beside
  // the panel on a 1280 pixel screen.
  auto* legend = new QGridLayout;
  for (int i = 0; i < static_cast<int>(std::size(kLegend)); ++i) {
    legend->addWidget(LegendItem(kLegend[i], tab), i / 2, i % 2);
  }
  grid->addLayout(legend, 2, 0, 1, 2, Qt::AlignLeft);
  saveTraces_ = new QPushButton(Utf8(kSaveTracesText), tab);
  grid->addWidget(saveTraces_, 3, 0, 1, 2, Qt::AlignRight);
  connect(saveTraces_, &QPushButton::clicked, this, [this] { OnSaveTraces(); });
  return tab;
}

void CMotionViewDlg::ShowBeside(QWidget& panel, bool activate) {
  if (!placed_) {
    placed_ = true;
    Place(panel);
  }
  show();
  raise();
  if (activate) {
    activateWindow();
  }
}

BesidePlacement PlaceBeside(const QRect& panel, QSize view, int viewMinWidth, const QRect& screen,
                            int gap) {
  view.setHeight(std::min(view.height(), screen.height()));
  const int roomRight = screen.right() - panel.right() - gap;
  const int roomLeft = panel.left() - screen.left() - gap;
  QPoint at = panel.topLeft();
  bool right = true;
  if (view.width() <= roomRight) {
    // right of the panel, where it stands
  } else if (view.width() <= roomLeft) {
    right = false;
  } else {
    right = roomRight >= roomLeft;
    // Beside a panel at the far edge, narrowed where even that is not enough; the panel
    // moves no further than the view needs.
    const int room = screen.width() - panel.width() - gap;
    view.setWidth(std::max(std::min(view.width(), room), std::min(viewMinWidth, view.width())));
    const int need = std::clamp(view.width(), 0, std::max(room, 0));
    if (right) {
      at.setX(std::max(screen.left(), screen.right() + 1 - need - gap - panel.width()));
    } else {
      at.setX(std::min(screen.right() + 1 - panel.width(), screen.left() + need + gap));
    }
  }
  const QRect moved(at, panel.size());
  const int x = right ? moved.right() + 1 + gap : moved.left() - gap - view.width();
  const QPoint viewAt(
      std::clamp(x, screen.left(), std::max(screen.left(), screen.right() + 1 - view.width())),
      std::clamp(panel.top(), screen.top(),
                 std::max(screen.top(), screen.bottom() + 1 - view.height())));
  return {at, QRect(viewAt, view)};
}

// The placement on the panel's screen, in frames: the view's own frame is not known
// before it first shows, so it is taken to be as wide as the panel's.
void CMotionViewDlg::Place(QWidget& panel) {
  adjustSize();
  const QRect frame = panel.frameGeometry();
  const QMargins margins(
      panel.geometry().left() - frame.left(), panel.geometry().top() - frame.top(),
      frame.right() - panel.geometry().right(), frame.bottom() - panel.geometry().bottom());
  const QRect screen = panel.screen() != nullptr ? panel.screen()->availableGeometry()
                                                 : QRect(0, 0, 1 << 14, 1 << 14);
  const QSize framed = size().grownBy(margins);
  const BesidePlacement placed = PlaceBeside(
      frame, framed, minimumSizeHint().width() + margins.left() + margins.right(), screen, kGap);
  if (placed.panel != frame.topLeft()) {
    panel.move(placed.panel);
  }
  resize(placed.view.size().shrunkBy(margins));
  move(placed.view.topLeft());
}

void CMotionViewDlg::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  sinceRepaint_.start();
  sinceMonitor_.invalidate();
  refresh_.start(kRefreshMs);
  Refresh();
}

// Hidden, it goes on recording (bounded) but draws nothing.
void CMotionViewDlg::hideEvent(QHideEvent* event) {
  refresh_.stop();
  QWidget::hideEvent(event);
}

void CMotionViewDlg::Refresh() {
  if (!isVisible()) {
    return;
  }
  trace_.Trim();
  if (tabs_->currentWidget() == monitor_) {
    if (!sinceMonitor_.isValid() || sinceMonitor_.elapsed() >= kMonitorRefreshMs) {
      sinceMonitor_.start();
      monitor_->Refresh();
    }
    return;
  }
  const bool changed = trace_.TraceRevision() != shownRevision_;
  if (!changed && sinceRepaint_.elapsed() < kIdleRepaintMs) {
    return;
  }
  shownRevision_ = trace_.TraceRevision();
  sinceRepaint_.restart();
  ++repaints_;
  for (std::size_t i = 0; i < plots_.size(); ++i) {
    plots_[i]->update();
    dials_[i]->update();
  }
}

void CMotionViewDlg::OnSaveTraces() {
  SaveTextAs(this, kSaveChoice, [this] { return TracesCsv(trace_); });
}

}  // namespace quillon
