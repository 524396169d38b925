#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ui/com_port_dlg.h"
#include "ui/panel_dlg.h"

namespace quillon::bench {

// Presses OK in the port dialog the panel opens at start (COM1, 9600, echo).
class PortDialogAnswer {
 public:
  PortDialogAnswer() {
    QObject::connect(&poll_, &QTimer::timeout, [] {
      if (auto* dialog = dynamic_cast<CComPortDlg*>(QApplication::activeModalWidget())) {
        dynamic_cast<QPushButton*>(dialog->Control(1))->click();
      }
    });
    poll_.start(5);
  }

 private:
  QTimer poll_;
};

inline void SetText(CPanelDlg& panel, int id, const char* text) {
  dynamic_cast<QLineEdit*>(panel.Control(id))->setText(QString::fromUtf8(text));
}

// The main() of a benchmark of the real window: offscreen unless the environment says
// otherwise.
inline int RunQtBenchmarks(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace quillon::bench
