#pragma once

#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <string>

#include "control/panel_core.h"
#include "control/panel_host.h"
#include "link/serial_port.h"
#include "ui/data_exchange.h"
#include "ui/dialog_builder.h"

namespace quillon {

class SpeedScrollBar;

// Command identifiers of the panel's window menu.
inline constexpr unsigned kIdmAboutBox = 0x0010;
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr const char* kAboutMenuText = "&About Quillon...";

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

  // PanelHost.
  bool UpdateData(bool toFields) override;
  void ShowMessage(const std::string& text) override;
  void Beep() override;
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
  QTimer& Timer() { return timer_; }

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

  BuiltDialog built_;
  PanelCore core_;
  QTimer timer_;
  int timerId_ = 0;
  bool exchanging_ = false;
  bool destroyed_ = false;
  QIcon windowIcon_;
  QMenu systemMenu_;
};

}  // namespace quillon
