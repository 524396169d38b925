/*
 * Lays out the About box's controls from its template; built_ keeps them for Control(id).
 */
#include "ui/about_dlg.h"

namespace quillon {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  built_ = BuildBoxDialog(*this, AboutDialogTemplate());
}

CAboutDlg::~CAboutDlg() = default;

}  // namespace quillon
