#pragma once

#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/wait_until.h"

class QMenu;

namespace quillon {
class CComPortDlg;
class CAboutDlg;
}  // namespace quillon

namespace quillon::testing {

// The offscreen QApplication shared by every Qt test of the process. From then on
// WaitUntil runs the event loop while it waits. (Qt's QTRY_ macros cannot fail a
// GoogleTest test.)
void EnsureApplication();

// Answers whatever modal window the code under test opens, from inside that
// window's own loop, so no test ever hangs on a box: message boxes get OK (their
// texts are recorded), port dialogs and About boxes run the next queued action
// or get OK, popup menus run the next queued action or are closed.
class ModalResponder {
 public:
  using PortAction = std::function<void(CComPortDlg&)>;
  using AboutAction = std::function<void(CAboutDlg&)>;
  using MenuAction = std::function<void(QMenu&)>;

  ModalResponder();
  ~ModalResponder();

  std::deque<PortAction> portActions;
  std::deque<AboutAction> aboutActions;
  std::deque<MenuAction> menuActions;
  // Any other modal window, such as the panel itself run by DoModal.
  std::deque<std::function<void(QWidget&)>> otherActions;
  // Runs while a message box is on screen, before it is answered.
  std::function<void(const std::string&)> onMessage;
  // False: message boxes are recorded once and left on screen, as by an operator who
  // has walked away.
  bool answerMessages = true;

  std::vector<std::string> messages;
  // How each message box looked: title, whether it had the warning icon, buttons.
  struct Box {
    std::string title;
    bool warningIcon;
    int buttons;
  };
  std::vector<Box> boxes;
  int portDialogs = 0;
  int aboutBoxes = 0;
  int menus = 0;
  std::vector<std::string> unexpected;

 private:
  void Poll();

  std::vector<QPointer<QWidget>> leftOpen_;
  QTimer timer_;
  bool busy_ = false;
};

}  // namespace quillon::testing
