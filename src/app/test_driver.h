#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

class QWidget;

namespace quillon {

// Lets a test in another process drive the running panel through real widget events.
// Enabled only by QUILLON_TEST_DRIVER=1: it reads one command a line on standard
// input and answers one line on standard output ("ok ..." or "error ...").
//
//   window            the topmost window: "dialog <title>" or "box <title>|<text>"
//   get ID            a control's state: its text, "checked"/"clear", or a bar position
//   focus             the identifier of the control with the keyboard focus
//   click ID          a left click in the middle of the control
//   arrow ID left|right   a click on a scroll bar's arrow (press, then release)
//   type ID TEXT      focus the control, select its text and type TEXT over it
//   key NAME          Return, Escape, Tab, Menu or Shift+F10 to the focused widget
//   menu TEXT         trigger the item TEXT of the open context menu
//   answer            press OK on the message box on top
//   close             close the topmost window as its close box does
//
// Actions are acknowledged before they run: a click can start an exchange that blocks,
// or open a box whose own loop keeps serving later commands.
class TestDriver : public QObject {
 public:
  TestDriver();

 private:
  void OnReadable();
  void Run(const QString& line);
  QString Query(const QString& verb, const QString& arg);
  void Act(const QString& verb, const QString& arg, const QString& rest);

  QSocketNotifier notifier_;
  QByteArray pending_;
};

}  // namespace quillon
