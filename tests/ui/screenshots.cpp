// Renders the port dialog, the panel and the About box offscreen into PNG files,
// each under a plain caption bar, for the documentation.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <QPushButton>
#include <cstdio>

#include "support/fake_controller.h"
#include "support/fake_serial_port.h"
#include "ui/about_dlg.h"
#include "ui/com_port_dlg.h"
#include "ui/modal_responder.h"
#include "ui/panel_dlg.h"

namespace {

constexpr int kCaptionHeight = 24;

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
  p.drawText(QRect(26, 0, image.width() - 30, kCaptionHeight), Qt::AlignVCenter,
             window.windowTitle());
  p.drawPixmap(1, kCaptionHeight, client);
  return image;
}

bool Save(QWidget& window, const QString& path) {
  window.show();
  QApplication::processEvents();
  const bool saved = WithCaption(window).save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  quillon::testing::EnsureApplication();
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  bool ok = true;

  quillon::CComPortDlg portDlg;
  portDlg.UpdateData(false);
  ok = Save(portDlg, out.filePath(QStringLiteral("port-dialog.png"))) && ok;

  // The panel as it first shows, after a pan feedback reading so every field has a value.
  quillon::testing::FakeSerialPort port;
  quillon::testing::FakeController controller(port);
  controller.limitsReply[1] = quillon::testing::FakeController::Limits("025", "990", "025", "990");
  controller.feedbackReply[1] = "S507";
  quillon::testing::ModalResponder responder;
  quillon::CPanelDlg panel(port);
  panel.core().state().link.SetSleeper([](std::chrono::milliseconds) {});
  panel.OnInitDialog();
  panel.show();
  dynamic_cast<QPushButton*>(panel.Control(1051))->click();
  ok = Save(panel, out.filePath(QStringLiteral("panel.png"))) && ok;

  quillon::CAboutDlg about;
  ok = Save(about, out.filePath(QStringLiteral("about.png"))) && ok;
  return ok ? 0 : 1;
}
