#pragma once

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/panel_core.h"
#include "control/panel_host.h"
#include "link/serial_port.h"
#include "ui/data_exchange.h"
#include "ui/dialog_builder.h"
#include "ui/panel_timer.h"

namespace quillon {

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

// The control panel: one modal dialog for the whole run. It shows PanelState and
// routes every control event to the PanelCore operation that handles it; the
// core reaches back through PanelHost for the exchange, messages and the timer.
class CPanelDlg : public QDialog, public PanelHost {
 public:
  explicit CPanelDlg(SerialPort& port, QWidget* parent = nullptr);
  ~CPanelDlg() override;

  // Initialises the hidden panel (which asks for the port), then runs it.
  int DoModal();

  bool OnInitDialog();
  void SelectAndOpenPort();
  void DoDataExchange(DataExchange& dx);
  void OnOK();
  void OnSysCommand(unsigned id, long lParam);
  void OnDestroy();

  // The caption names what the panel drives and how: the simulated positioner, the
  // network clients connected (a count below 0: no service), a line that is lost.
  void SetSimulated(bool simulated);
  void SetClientCount(int clients);

  // The motion view beside the panel: opened from the window menu, or once the panel
  // shows when asked for at start. It watches the core; it never sends a byte.
  void SetMotionViewAtStart(bool open) { motionViewAtStart_ = open; }
  void OpenMotionView(bool activate = true);
  CMotionViewDlg* MotionView() const { return motionView_.get(); }

  // PanelHost. Once the panel runs, a message never waits: its box is window-modal
  // and opens without holding up the operation, so the ticks keep steering a go-to.
  bool UpdateData(bool toFields) override;
  void ShowMessage(const std::string& text) override;
  void Beep() override;
  void LineStateChanged() override;
  int SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  int GetScrollPos(AxisId axis) override;
  void SetScrollPos(AxisId axis, int pos) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

  PanelCore& core() { return core_; }
  QWidget* Control(int id) const { return built_.Control(id); }
  SpeedScrollBar* ScrollBar(AxisId axis) const;
  QMenu& SystemMenu() { return systemMenu_; }
  QTimer& Timer() { return timer_.timer(); }
  QTimer& LineWatch() { return lineWatch_; }
  // The message boxes on screen, oldest first.
  std::vector<QMessageBox*> OpenBoxes() const;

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
  void OnClick(int id, std::function<void()> operation);
  void BindScrollBars();
  void UpdateCaption();
  void RefreshCursor();

  BuiltDialog built_;
  PanelCore core_;
  PanelTimer timer_;
  QTimer lineWatch_;
  bool exchanging_ = false;
  bool running_ = false;
  bool closing_ = false;
  bool destroyed_ = false;
  QIcon windowIcon_;
  QMenu systemMenu_;
  QString baseCaption_;
  bool simulated_ = false;
  int clients_ = -1;
  std::vector<QPointer<QMessageBox>> boxes_;
  int waitDepth_ = 0;
  bool waitCursorOn_ = false;
  // After core_: the view stops watching the core before the core goes.
  std::unique_ptr<CMotionViewDlg> motionView_;
  bool motionViewAtStart_ = false;
};

}  // namespace quillon
