#include "ui/motion_view_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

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
    const int i = axis == AxisId::Pan ? 0 : 1;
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
  // Two by two, so the window stays narrow enough to stand beside the panel.
  auto* legend = new QGridLayout;
  for (int i = 0; i < static_cast<int>(std::size(kLegend)); ++i) {
    legend->addWidget(LegendItem(kLegend[i], tab), i / 2, i % 2);
  }
  auto* bottom = new QHBoxLayout;
  bottom->addLayout(legend);
  bottom->addStretch();
  saveTraces_ = new QPushButton(Utf8(kSaveTracesText), tab);
  bottom->addWidget(saveTraces_);
  grid->addLayout(bottom, 2, 0, 1, 2);
  connect(saveTraces_, &QPushButton::clicked, this, [this] { OnSaveTraces(); });
  return tab;
}

void CMotionViewDlg::ShowBeside(const QWidget& panel, bool activate) {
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

// Right of the panel, else left of it; where neither side has room for the whole
// window, on the roomier side, narrowed to fit as far as it can be.
void CMotionViewDlg::Place(const QWidget& panel) {
  adjustSize();
  const QRect frame = panel.frameGeometry();
  const QRect screen = panel.screen() != nullptr ? panel.screen()->availableGeometry()
                                                 : QRect(0, 0, 1 << 14, 1 << 14);
  const int roomRight = screen.right() - frame.right() - kGap;
  const int roomLeft = frame.left() - screen.left() - kGap;
  const bool right = width() <= roomRight || (width() > roomLeft && roomRight >= roomLeft);
  const int room = right ? roomRight : roomLeft;
  if (width() > room) {
    resize(std::max(room, minimumSizeHint().width()), height());
  }
  QPoint at(right ? frame.right() + kGap : frame.left() - kGap - width(), frame.top());
  at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - width())));
  at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - height())));
  move(at);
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
