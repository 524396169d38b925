// The panel's window chrome: its window menu and the system commands.
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QShortcut>

#include "ui/about_dlg.h"
#include "ui/panel_dlg.h"

namespace quillon {

namespace {

constexpr const char* kMinimizeMenuText = "Mi&nimize";
constexpr const char* kCloseMenuText = "&Close";

// The panel's background: the panel itself and what is only drawn on it (frames,
// texts, the logo). A right click on a control is that control's own business.
bool IsBackground(const QWidget* hit) {
  return hit == nullptr || qobject_cast<const QGroupBox*>(hit) != nullptr ||
         qobject_cast<const QLabel*>(hit) != nullptr;
}

}  // namespace

void CPanelDlg::InstallMenuKeys() {
  for (QKeySequence keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, [this] {
      QWidget* at = focusWidget() != nullptr ? focusWidget() : this;
      ShowSystemMenu(at->mapToGlobal(at->rect().center()));
    });
  }
}

void CPanelDlg::BuildSystemMenu() {
  systemMenu_.clear();
  systemMenu_.addAction(QString::fromUtf8(kMinimizeMenuText))->setData(kScMinimize);
  systemMenu_.addAction(QString::fromUtf8(kCloseMenuText))->setData(kScClose);
  const QString about = QString::fromUtf8(kAboutMenuText);
  if (!about.isEmpty()) {
    systemMenu_.addSeparator();
    systemMenu_.addAction(about)->setData(kIdmAboutBox);
  }
}

void CPanelDlg::ShowSystemMenu(const QPoint& globalPos) {
  // The command runs after the menu has closed, not inside its loop.
  if (QAction* chosen = systemMenu_.exec(globalPos)) {
    OnSysCommand(chosen->data().toUInt(), 0);
  }
}

void CPanelDlg::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  if (event->reason() == QContextMenuEvent::Mouse && !IsBackground(childAt(event->pos()))) {
    return;
  }
  ShowSystemMenu(event->globalPos());
}

void CPanelDlg::OnSysCommand(unsigned id, long /*lParam*/) {
  // The low four bits are the platform's own; 16 to 31 all mean the About box.
  const unsigned command = id & 0xFFF0u;
  if (command == kIdmAboutBox) {
    CAboutDlg about(this);
    about.DoModal();
    return;
  }
  switch (command) {
    case kScClose:
      reject();  // like Cancel: no exchange, nothing sent
      break;
    case kScMinimize:
      showMinimized();
      break;
    default:
      break;
  }
}

}  // namespace quillon
