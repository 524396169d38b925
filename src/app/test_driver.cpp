/*
 * Lets a test drive the window through standard input: each line is one command, each answer one
 * line on standard output, starting with "ok" or "error". OnReadable gathers whole lines and
 * schedules Run for each; Run sends the four query verbs to Query and the rest to Act. Every
 * command works on the window TopWindow picks, and on controls within it by their controlId
 * property.
 */
#include "app/test_driver.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

namespace quillon {

namespace {

// The panel's message boxes are modeless; the newest one on screen is on top.
QWidget* NewestBox() {
  // The last visible box in the top-level list is taken.
  QWidget* newest = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible()) {
      newest = w;
    }
  }
  return newest;
}

// The panel itself runs modally, so its modeless boxes come before the modal window.
QWidget* TopWindow() {
  // Chosen in order: an open popup, the newest box, the modal window, then the active window.
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup;
  if (QWidget* box = NewestBox())
    return box;
  if (QWidget* modal = QApplication::activeModalWidget())
    return modal;
  return QApplication::activeWindow();
}

QWidget* FindControl(const QString& id) {
  QWidget* top = TopWindow();
  if (top == nullptr)
    return nullptr;
  const int wanted = id.toInt();
  for (QWidget* w : top->findChildren<QWidget*>()) {
    // isValid is checked because a widget with no controlId reads as 0, so "get 0" would otherwise
    // match the first such widget; an id that is not a number also reads as 0.
    if (w->property("controlId").toInt() == wanted && w->property("controlId").isValid())
      return w;
  }
  return nullptr;
}

void Reply(const QString& text) {
  // Flushed each time: stdout on a pipe is buffered, and the test waits on every reply.
  std::fputs((text + "\n").toUtf8().constData(), stdout);
  std::fflush(stdout);
}

QString Escaped(QString text) {
  // Backslashes are doubled before line breaks become "\n", so the test can tell a real
  // backslash-n from a line break.
  return text.replace('\\', "\\\\").replace('\n', "\\n");
}

void SendClick(QWidget* w, QPoint at) {
  const QPointF local(at);
  const QPointF global(w->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
  // Key 0 with text types a plain character; named keys are sent with no text.
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

QString StateOf(QWidget* w) {
  if (auto* edit = qobject_cast<QLineEdit*>(w))
    return edit->text();
  if (auto* label = qobject_cast<QLabel*>(w))
    return label->text();
  if (auto* bar = qobject_cast<QScrollBar*>(w))
    return QString::number(bar->value());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    if (!button->isCheckable())
      return button->text();
    // A checkable button reports "checked" or "clear", any other its caption; an unknown widget
    // type reports an empty state.
    return button->isChecked() ? "checked" : "clear";
  }
  return {};
}

}  // namespace

TestDriver::TestDriver() : notifier_(STDIN_FILENO, QSocketNotifier::Read) {
  connect(&notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

void TestDriver::OnReadable() {
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    // At end of input the notifier would keep firing; disabled, it stays quiet.
    notifier_.setEnabled(false);  // the test went away; the panel runs on
    return;
  }
  // A partial line waits in pending_ until its newline arrives; only complete lines run, trimmed.
  pending_.append(buffer, static_cast<int>(n));
  int end;
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
    pending_.remove(0, end + 1);
    // Each command runs from the event loop, never inside this notification, so a
    // command that opens a modal box does not hold up reading the next one.
    QTimer::singleShot(0, this, [this, line] { Run(line); });
  }
}

void TestDriver::Run(const QString& line) {
  // "type 12 hello world" splits into verb "type", arg "12" and rest "hello world"; a one-word
  // line has an empty arg and rest.
  const QString verb = line.section(' ', 0, 0);
  const QString arg = line.section(' ', 1, 1);
  const QString rest = line.section(' ', 2);
  if (verb == "window" || verb == "windows" || verb == "get" || verb == "focus") {
    Reply(Query(verb, arg));
    return;
  }
  Act(verb, arg, rest);
}

QString TestDriver::Query(const QString& verb, const QString& arg) {
  if (verb == "window") {
    QWidget* top = TopWindow();
    if (top == nullptr)
      return "ok none";
    if (auto* box = qobject_cast<QMessageBox*>(top)) {
      return "ok box " + box->windowTitle() + "|" + Escaped(box->text());
    }
    return "ok dialog " + top->windowTitle();
  }
  if (verb == "windows") {
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->isVisible())
        titles << w->windowTitle();
    }
    // Sorted so the answer does not depend on the order of the top-level list.
    titles.sort();
    return "ok " + titles.join('|');
  }
  if (verb == "focus") {
    // The window's own focus widget: offscreen, a window is not always re-activated
    // after a box closes, and then the application reports no focus at all.
    QWidget* top = TopWindow();
    QWidget* w = top ? top->focusWidget() : QApplication::focusWidget();
    // Answers with the focus widget's controlId, or just "ok " when there is no focus widget or it
    // has no id.
    return "ok " + (w ? w->property("controlId").toString() : QString());
  }
  QWidget* w = FindControl(arg);
  return w ? "ok " + Escaped(StateOf(w)) : "error no control " + arg;
}

void TestDriver::Act(const QString& verb, const QString& arg, const QString& rest) {
  QWidget* target = nullptr;
  if (verb == "click" || verb == "arrow" || verb == "type") {
    target = FindControl(arg);
    if (target == nullptr)
      return Reply("error no control " + arg);
  }
  // The reply goes out before the event, so a click that opens a modal box, whose loop runs until
  // it closes, does not hold back the "ok". An unknown verb is answered "ok" and does nothing.
  Reply("ok");
  if (verb == "click") {
    SendClick(target, target->rect().center());
  } else if (verb == "arrow") {
    // Clicks at x 2 for "left", otherwise at the width minus 3: a bar 100 px wide is clicked at x
    // 97.
    const int x = rest == "left" ? 2 : target->width() - 3;
    SendClick(target, QPoint(x, target->height() / 2));
  } else if (verb == "type") {
    target->setFocus(Qt::OtherFocusReason);
    // Everything is selected first, so the typed text replaces what was there.
    if (auto* edit = qobject_cast<QLineEdit*>(target))
      edit->selectAll();
    for (QChar c : rest)
      SendKey(target, 0, Qt::NoModifier, QString(c));
  } else if (verb == "key") {
    QWidget* top = TopWindow();
    QWidget* w = QApplication::focusWidget();
    // Falls back to the top window's own focus widget, or to the window itself, when the
    // application reports no focus.
    if (w == nullptr && top != nullptr)
      w = top->focusWidget() ? top->focusWidget() : top;
    if (w == nullptr)
      return;
    if (arg == "Return")
      SendKey(w, Qt::Key_Return, Qt::NoModifier);
    if (arg == "Escape")
      SendKey(w, Qt::Key_Escape, Qt::NoModifier);
    if (arg == "Tab")
      SendKey(w, Qt::Key_Tab, Qt::NoModifier);
    if (arg == "Menu")
      SendKey(w, Qt::Key_Menu, Qt::NoModifier);
    if (arg == "Shift+F10")
      SendKey(w, Qt::Key_F10, Qt::ShiftModifier);
  } else if (verb == "menu") {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      // Arg and rest are joined again, so "menu Copy all" finds the action "Copy all". With no
      // popup menu or no match nothing is sent, though "ok" was already written.
      const QString text = (arg + (rest.isEmpty() ? "" : " " + rest));
      for (QAction* action : menu->actions()) {
        if (action->text() == text) {
          // Chosen as the operator would: highlighted, then Return.
          menu->setActiveAction(action);
          SendKey(menu, Qt::Key_Return, Qt::NoModifier);
          break;
        }
      }
    }
  } else if (verb == "close") {
    if (QWidget* top = TopWindow())
      top->close();
  } else if (verb == "answer") {
    if (auto* box = qobject_cast<QMessageBox*>(TopWindow())) {
      box->button(QMessageBox::Ok)->click();
    }
  }
}

}  // namespace quillon
