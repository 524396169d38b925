#pragma once

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "panel/line_panel.h"
#include "panel/panel_view.h"
#include "ui/dialog_builder.h"

namespace quillon {

class MemoryControls;

class CMotionViewDlg;
class SpeedScrollBar;

// Command identifiers of the panel's window menu.
inline constexpr unsigned kIdmAboutBox = 0x0010;
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr const char* kAboutMenuText = "&About Quillon...";
// Outside 16 to 31, which all mean the About box.
inline constexpr unsigned kIdmMotionView = 0x0020;
inline constexpr const char* kMotionViewMenuText = "&Motion View...";

// The control panel's window: its widgets mirror the panel, which runs on its line
// thread. What the operator types, clicks and scrolls goes to the panel as jobs, in
// the operator's order (typing first, stops before anything queued); what the panel
// shows comes back as one view at a time and is put into the widgets, except where
// the operator's own later input has not reached the panel yet. Nothing here ever
// waits on the line: message boxes are modeless, and STOP BOTH AXIS is always there.
class CPanelDlg : public QDialog, public PanelListener {
 public:
  explicit CPanelDlg(LinePanel& panel, QWidget* parent = nullptr);
  ~CPanelDlg() override;

  // Initialises the hidden panel (which asks for the port), then runs it.
  int DoModal();

  // False when the program ends before the panel could show: a signal, or a closed
  // port dialog whose port did not open (PortGivenUp()).
  bool OnInitDialog();
  bool SelectAndOpenPort();
  // The operator closed the port dialog and its port did not open: the program ends
  // with a failure status.
  bool PortGivenUp() const { return portGivenUp_; }
  // A signal asks the program to end: closing the panel, or leaving the start-up.
  void EndBySignal();
  void OnOK();
  void OnSysCommand(unsigned id, long lParam);

  // The caption names what the panel drives and how: the simulated positioner, the
  // network clients connected (a count below 0: no service), a line that is lost.
  void SetSimulated(bool simulated);
  void SetClientCount(int clients);

  // The motion view beside the panel: opened from the window menu, or once the panel
  // shows when asked for at start. It watches the panel; it never sends a byte.
  void SetMotionViewAtStart(bool open) { motionViewAtStart_ = open; }
  void OpenMotionView(bool activate = true);
  CMotionViewDlg* MotionView() const { return motionView_.get(); }

  QWidget* Control(int id) const { return built_.Control(id); }
  SpeedScrollBar* ScrollBar(AxisId axis) const;
  QMenu& SystemMenu() { return systemMenu_; }
  // The message boxes on screen, oldest first.
  std::vector<QMessageBox*> OpenBoxes() const;
  // The last view of the panel the widgets were brought to.
  const PanelView& View() const { return view_; }
  // A view has come that the widgets show at the next turn of their refresh.
  bool ViewPending() const { return pendingView_.has_value(); }
  // Jobs handed to the panel from here that have not ended yet.
  int Outstanding() const { return outstanding_; }

  // PanelListener.
  void OnView(const PanelView& view) override;
  void OnMessage(const std::string& text) override;
  void OnBeep() override;

  void accept() override;  // the OK command only applies the typed values
  void done(int result) override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void InstallMenuKeys();
  void BuildSystemMenu();
  void ShowSystemMenu(const QPoint& globalPos);
  void RouteControls();
  void WatchTyping();
  // Hands the panel a job started by the operator here; `input` numbers it against
  // the control it changed (kNoId: none).
  void Post(Job job, int input = kNoId);
  void OnClick(int id);
  void OnScroll(AxisId axis, unsigned code, int position);
  std::uint64_t NextInput(int controlId);
  // The operator's change of a box, in the panel's copy at once: ahead of any click of
  // theirs that follows.
  void PostInput(int controlId, std::function<void(MemoryControls&)> change);
  bool InputPending(int controlId, const PanelView& view) const;
  void ApplyView(const PanelView& view);
  void ApplyPendingView();
  void Shutdown();
  void UpdateCaption();
  void RefreshCursor();
  // A message no box can show any more (the window is closing), on standard error.
  static void PrintMessage(const std::string& text);

  LinePanel& panel_;
  BuiltDialog built_;
  PanelClient client_;
  PanelView view_;
  // The newest view not yet shown, and the refresh that shows it: the panel refreshes
  // its controls several times in each tick, the widgets are painted once.
  std::optional<PanelView> pendingView_;
  QTimer viewRefresh_;
  bool running_ = false;
  bool closing_ = false;
  bool shutDown_ = false;
  bool abandoned_ = false;
  bool portGivenUp_ = false;
  bool applying_ = false;  // the widgets are being brought to a view: not the operator
  QIcon windowIcon_;
  QMenu systemMenu_;
  QString baseCaption_;
  bool simulated_ = false;
  int clients_ = -1;
  std::vector<QPointer<QMessageBox>> boxes_;
  // The operator's inputs, numbered; per control (a radio group by its first button)
  // the newest one sent to the panel.
  std::uint64_t lastInput_ = 0;
  std::map<int, std::uint64_t> inputSent_;
  int outstanding_ = 0;
  bool busyCursorOn_ = false;
  std::unique_ptr<CMotionViewDlg> motionView_;
  bool motionViewAtStart_ = false;
};

}  // namespace quillon
