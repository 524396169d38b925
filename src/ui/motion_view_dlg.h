#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>

#include "control/panel_core.h"
#include "panel/line_panel.h"
#include "trace/motion_trace.h"

class QPushButton;
class QTabWidget;

namespace quillon {

class AxisDial;
class CLineMonitor;
class TracePlot;

inline constexpr const char* kMotionViewTitle = "Motion View";

// Where the view goes when it first opens, and where the panel goes to make room for
// it; all rectangles are window frames on `screen`.
struct BesidePlacement {
  QPoint panel;  // the panel's top-left, moved only when that lets both be seen
  QRect view;
};

// Beside the panel without covering it: on the right where there is room, else on the
// left; where neither side has room but the screen is wide enough for both, the panel
// moves just far enough; otherwise on the side with more room, as narrow as the view
// allows, with the panel moved to the other edge.
BesidePlacement PlaceBeside(const QRect& panel, QSize view, int viewMinWidth, const QRect& screen,
                            int gap);

// The motion view: a window of its own beside the panel, not modal. One tab shows each
// axis over the last minute and its dial, the other the line monitor. It watches the
// panel's core as its observer from construction to destruction and only draws what
// the panel reads: it never sends a byte.
class CMotionViewDlg : public QWidget, public PanelListener {
 public:
  CMotionViewDlg(LinePanel& line, QWidget* panel);
  ~CMotionViewDlg() override;

  // Shows the window beside `panel` (see PlaceBeside(), which may move the panel) the
  // first time, where it was left afterwards; `activate` gives it the keyboard.
  void ShowBeside(QWidget& panel, bool activate);

  const MotionTrace& trace() const { return trace_; }
  CLineMonitor& monitor() { return *monitor_; }
  QTabWidget& tabs() { return *tabs_; }
  QPushButton& saveTracesButton() { return *saveTraces_; }
  // Repaints so far, for the measurements of what the view costs.
  std::uint64_t Repaints() const { return repaints_; }

  // PanelListener: what the panel's observer was told, told again to the trace here,
  // each event at the time it happened.
  void OnObserved(const std::vector<ObservedEvent>& events) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* BuildMotionTab();
  void Place(QWidget& panel);
  void Refresh();
  void OnSaveTraces();

  std::chrono::steady_clock::time_point replayNow_{};
  bool replaying_ = false;
  MotionTrace trace_;
  QTabWidget* tabs_;
  std::array<TracePlot*, 2> plots_{};
  std::array<AxisDial*, 2> dials_{};
  QPushButton* saveTraces_ = nullptr;
  CLineMonitor* monitor_;
  QTimer refresh_;
  QElapsedTimer sinceRepaint_;
  QElapsedTimer sinceMonitor_;
  std::uint64_t shownRevision_ = 0;
  std::uint64_t repaints_ = 0;
  bool placed_ = false;
  // Last, so that it stops telling this view before anything here goes.
  PanelClient client_;
};

}  // namespace quillon
