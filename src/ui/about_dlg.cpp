#include "ui/about_dlg.h"

#include <QPushButton>

namespace quillon {

namespace {
constexpr int kIdOk = 1;
}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  built_ = BuildDialog(*this, AboutDialogTemplate());
  connect(built_.As<QPushButton>(kIdOk), &QPushButton::clicked, this, [this] { accept(); });
}

CAboutDlg::~CAboutDlg() = default;

}  // namespace quillon
