/*
 * Keeps the process's QApplication and, on a 5 ms timer, answers whatever modal window, visible
 * message box or popup menu is up, using the queues and flags in ModalResponder. Poll fires from
 * any event loop that is spinning, including the nested loop of a dialog the code under test runs,
 * so a test never has to drive the window itself. Each kind of window takes the front of its own
 * queue; with nothing queued it gets OK or is closed, and any other modal window is recorded in
 * unexpected and closed.
 */
#include "ui/modal_responder.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "ui/about_dlg.h"
#include "ui/com_port_dlg.h"

namespace quillon::testing {

namespace {

constexpr int kIdOk = 1;
constexpr int kPollMs = 5;

}  // namespace

void EnsureApplication() {
  static int argc = 1;
  static char name[] = "quillon_ui_test";
  static char* argv[] = {name, nullptr};
  // The static is initialised once per process and creates a QApplication only if none exists, so
  // later calls and other tests share the same one.
  static QApplication* app =
      QApplication::instance() != nullptr ? nullptr : new QApplication(argc, argv);
  (void)app;
  // Set on every call, so WaitUntil spins the event loop in 5 ms steps and the responder's timer
  // can fire while a test waits.
  PollPause() = [] { QTest::qWait(kPollMs); };
}

ModalResponder::ModalResponder() {
  EnsureApplication();
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(kPollMs);
}

ModalResponder::~ModalResponder() {
  timer_.stop();
}

void ModalResponder::Poll() {
  // Clicking a button or running an action can start a nested event loop in which the timer fires
  // again; busy_ keeps that inner Poll from handling the same window twice.
  if (busy_) {
    return;  // an action that opened a nested loop is still running
  }
  busy_ = true;
  // The panel's boxes are modeless: a box on screen is one to answer, modal or not.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr) {
    // With no modal widget up, the first visible message box not already left open is taken, so
    // each box left open is recorded only once.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = dynamic_cast<QMessageBox*>(w);
      if (box != nullptr && box->isVisible() &&
          std::find(leftOpen_.begin(), leftOpen_.end(), box) == leftOpen_.end()) {
        modal = box;
        break;
      }
    }
  }
  // A popup menu is handled before any modal window, and each menu seen is counted even when it is
  // only closed.
  if (auto* menu = dynamic_cast<QMenu*>(QApplication::activePopupWidget())) {
    ++menus;
    if (menuActions.empty()) {
      menu->close();
    } else {
      MenuAction action = std::move(menuActions.front());
      menuActions.pop_front();
      action(*menu);
    }
  } else if (modal != nullptr) {
    if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
      if (std::find(leftOpen_.begin(), leftOpen_.end(), box) != leftOpen_.end()) {
        // busy_ must be cleared here, because this early return skips the reset at the end.
        busy_ = false;
        return;
      }
      const std::string text = box->text().toStdString();
      messages.push_back(text);
      boxes.push_back({box->windowTitle().toStdString(), box->icon() == QMessageBox::Warning,
                       static_cast<int>(box->buttons().size())});
      if (onMessage)
        onMessage(text);
      if (answerMessages) {
        box->button(QMessageBox::Ok)->click();
      } else {
        leftOpen_.emplace_back(box);
      }
    } else if (auto* port = dynamic_cast<CComPortDlg*>(modal)) {
      ++portDialogs;
      PortAction action = portActions.empty() ? PortAction() : std::move(portActions.front());
      if (!portActions.empty())
        portActions.pop_front();
      if (action) {
        action(*port);
      } else {
        // With no action queued, the port dialog is accepted through its OK control (id 1).
        dynamic_cast<QPushButton*>(port->Control(kIdOk))->click();
      }
    } else if (auto* about = dynamic_cast<CAboutDlg*>(modal)) {
      ++aboutBoxes;
      AboutAction action = aboutActions.empty() ? AboutAction() : std::move(aboutActions.front());
      if (!aboutActions.empty())
        aboutActions.pop_front();
      if (action) {
        action(*about);
      } else {
        dynamic_cast<QPushButton*>(about->Control(kIdOk))->click();
      }
    } else if (!otherActions.empty()) {
      std::function<void(QWidget&)> action = std::move(otherActions.front());
      otherActions.pop_front();
      action(*modal);
    } else {
      // An unknown modal window is recorded by class name and closed so the test cannot hang on
      // it.
      unexpected.push_back(modal->metaObject()->className());
      modal->close();
    }
  }
  busy_ = false;
}

}  // namespace quillon::testing
