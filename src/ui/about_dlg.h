#pragma once

#include <QDialog>

#include "ui/dialog_builder.h"

namespace quillon {

// The About box: icon, version line, product line and copyright line. OK, the
// close box and Escape all just close it.
class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
  ~CAboutDlg() override;

  int DoModal() { return exec(); }

  QWidget* Control(int id) const { return built_.Control(id); }

 private:
  BuiltDialog built_;
};

}  // namespace quillon
