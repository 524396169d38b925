// Renders the port dialog, the panel, the About box and the motion view offscreen into
// PNG files, each under a plain caption bar, for the documentation.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>

#include "link/posix_serial_port.h"
#include "sim/positioner.h"
#include "support/fake_controller.h"
#include "support/fake_serial_port.h"
#include "support/line_probe.h"
#include "ui/about_dlg.h"
#include "ui/com_port_dlg.h"
#include "ui/line_monitor.h"
#include "ui/modal_responder.h"
#include "ui/motion_view_dlg.h"
#include "ui/panel_dlg.h"

namespace {

// The drawn caption bar is 24 pixels tall and sits above the grabbed client area.
constexpr int kCaptionHeight = 24;

// The image is the client plus a 1-pixel border on left, right and bottom, under the caption. For
// example, a 300x200 client gives a 302x225 image, with the client drawn at (1,24).
QImage WithCaption(QWidget& window) {
  const QPixmap client = window.grab();
  QImage image(client.width() + 2, client.height() + kCaptionHeight + 1, QImage::Format_RGB32);
  image.fill(QColor(0x2b, 0x3a, 0x4d));
  QPainter p(&image);
  p.drawPixmap(4, 4, window.windowIcon().pixmap(16, 16));
  QFont font = QApplication::font();
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The title starts at x=26, just right of the 16-pixel icon drawn at (4,4).
  p.drawText(QRect(26, 0, image.width() - 30, kCaptionHeight), Qt::AlignVCenter,
             window.windowTitle());
  p.drawPixmap(1, kCaptionHeight, client);
  return image;
}

// The window is shown and pending events are processed before the grab, so the image holds its
// laid-out state. The result is printed and returned.
bool Save(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  const bool saved = WithCaption(window).save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

void SetText(quillon::CPanelDlg& panel, int id, const char* text) {
  dynamic_cast<QLineEdit*>(panel.Control(id))->setText(QString::fromUtf8(text));
}

// A real go-to of both axes against the simulated positioner, watched by the motion
// view; then the view's two tabs.
bool SaveMotionView(const QDir& out) {
  using namespace std::chrono_literals;
  qm4sim::Options options;
  options.axes[0].initialDegrees = 40.0;
  options.axes[1].initialDegrees = 200.0;
  qm4sim::Positioner sim(options);
  std::string error;
  if (!sim.Start(&error)) {
    std::printf("FAILED to start the simulator: %s\n", error.c_str());
    return false;
  }
  quillon::PosixSerialPort port;
  port.SetDevices({{"COM1", sim.DevicePath()}, {"COM2", sim.DevicePath()}});
  quillon::LinePanel line(port);
  quillon::testing::LineProbe probe(line);
  quillon::CPanelDlg panel(line);
  panel.OnInitDialog();
  panel.show();
  // The view exists only after OpenMotionView, and it is enlarged so both tabs show their content.
  panel.OpenMotionView();
  quillon::CMotionViewDlg& view = *panel.MotionView();
  view.resize(980, 640);
  const quillon::AxisControlIds& pan = quillon::kPanTraits.controls;
  const quillon::AxisControlIds& tilt = quillon::kTiltTraits.controls;
  const auto go = [&](const quillon::AxisControlIds& axis) {
    dynamic_cast<QAbstractButton*>(panel.Control(axis.gotoGo))->click();
  };
  // True only if both axes leave go-to mode within 60 seconds and the line then settles.
  const auto ended = [&] {
    return quillon::testing::WaitUntil(
               [&] {
                 const quillon::testing::PanelStateCopy state = probe.State();
                 return state.pan.gotoMode == 0 && state.tilt.gotoMode == 0;
               },
               60s) &&
           probe.Settle();
  };
  // The predicate never holds, so this always waits the whole time.
  const auto pause = [](std::chrono::milliseconds time) {
    quillon::testing::WaitUntil([] { return false; }, time);
  };
  // A brisk pan go-to and a tilt one, then pan back with a gentler tuning.
  SetText(panel, pan.gotoTarget, "120");
  SetText(panel, pan.gain, "5");
  SetText(panel, pan.maxSpeed, "12");
  SetText(panel, tilt.gotoTarget, "170");
  go(pan);
  pause(1500ms);
  go(tilt);
  // done stays false if either run of go-tos fails to end, and then motion-view.png is not
  // written.
  bool done = ended();
  pause(1500ms);
  SetText(panel, pan.gotoTarget, "70");
  SetText(panel, pan.gain, "2");
  SetText(panel, pan.accel, "2");
  SetText(panel, pan.decel, "2");
  go(pan);
  done = ended() && done;
  pause(1500ms);
  bool ok = done && Save(view, out.filePath(QStringLiteral("motion-view.png")));
  // Switches to the monitor tab and scrolls to its last rows before the second image is taken.
  view.tabs().setCurrentWidget(&view.monitor());
  QApplication::processEvents();
  view.monitor().table().scrollToBottom();
  // Save is called before && ok so the line-monitor image is written even after an earlier
  // failure.
  ok = Save(view, out.filePath(QStringLiteral("line-monitor.png"))) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  quillon::testing::EnsureApplication();
  // Images go to the directory given as the first argument, or to the current one.
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  bool ok = true;

  quillon::CComPortDlg portDlg;
  // UpdateData(false) loads the dialog's settings into its controls before rendering.
  portDlg.UpdateData(false);
  ok = Save(portDlg, out.filePath(QStringLiteral("port-dialog.png"))) && ok;

  // The panel as it first shows, after a pan feedback reading so every field has a value.
  quillon::testing::FakeSerialPort port;
  quillon::testing::FakeController controller(port);
  // Canned limits and feedback replies for node 1.
  controller.limitsReply[1] = quillon::testing::FakeController::Limits("025", "990", "025", "990");
  controller.feedbackReply[1] = "S507";
  quillon::testing::ModalResponder responder;
  quillon::LinePanel line(port);
  quillon::testing::LineProbe probe(line);
  // A sleeper that returns at once removes the link's delays.
  probe.On([](quillon::LineSide& side) {
    side.core().state().link.SetSleeper([](std::chrono::milliseconds) {});
  });
  quillon::CPanelDlg panel(line);
  panel.OnInitDialog();
  panel.show();
  dynamic_cast<QPushButton*>(panel.Control(1051))->click();
  // Waits for the line to settle and the view to catch up, so the fields are filled before the
  // grab.
  probe.Settle();
  quillon::testing::WaitUntil([&] { return !panel.ViewPending(); });
  ok = Save(panel, out.filePath(QStringLiteral("panel.png"))) && ok;

  quillon::CAboutDlg about;
  ok = Save(about, out.filePath(QStringLiteral("about.png"))) && ok;
  ok = SaveMotionView(out) && ok;
  // The exit status is 1 if any image failed.
  return ok ? 0 : 1;
}
