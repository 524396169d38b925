#include "app/panel_app.h"

#include <signal.h>

#include <cstdio>

#include "app/control_page.h"
#include "app/port_devices.h"
#include "app/remote_service.h"
#include "app/signal_watch.h"
#include "app/test_driver.h"
#include "link/posix_serial_port.h"
#include "panel/line_panel.h"
#include "sim/positioner.h"
#include "ui/artwork.h"
#include "ui/panel_dlg.h"
#include "ui/widget_controls.h"

namespace quillon {

std::unique_ptr<SignalWatch> EndOnSignals(CPanelDlg& panel) {
  auto watch = std::make_unique<SignalWatch>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP});
  watch->onSignal = [&panel](int) { panel.EndBySignal(); };
  return watch;
}

CPanelApp::CPanelApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(ApplicationNameOf(applicationName()));  // it titles every message box
  setApplicationVersion(QStringLiteral(QUILLON_VERSION));
  setDesktopFileName(QStringLiteral("quillon"));  // the installed desktop entry and its icon
  setWindowIcon(QIcon(WindowIconPixmap()));
  if (qEnvironmentVariable("QUILLON_TEST_DRIVER") == QStringLiteral("1")) {
    driver_ = std::make_unique<TestDriver>();
  }
}

CPanelApp::~CPanelApp() = default;

int CPanelApp::InitInstance(const CommandLine& line) {
  PosixSerialPort port;
  std::string error;
  if (!MapPortDevices(line, port, simulator_, &error)) {
    std::fprintf(stderr, "quillon: %s\n", error.c_str());
    return 1;
  }
  LinePanel linePanel(port);
  CPanelDlg panel(linePanel);
  panel.SetSimulated(line.simulate);  // no one may mistake it for the positioner
  // Told by both services as clients come and go, so it outlives them.
  struct {
    int rotctl = 0;
    int pages = 0;
  } clients;
  const LogFunction log = [](const std::string& text) {
    std::fprintf(stderr, "quillon: %s\n", text.c_str());
  };
  std::unique_ptr<web::WebService> page;  // before the service, whose count it hears
  std::unique_ptr<RemoteService> service;
  if (line.listen) {
    // Bound before the window opens, so a taken port is said at once; clients wait in
    // the backlog until the panel is up.
    service = StartRotctlService(linePanel, line, log, &error);
    if (!service) {
      log(error);
      return 1;
    }
    service->server().PauseAccepting();
  }
  if (line.http) {
    page = StartControlPage(linePanel, *line.http, web::TokenOwner::Window, log, &error);
    if (!page) {
      log(error);
      return 1;
    }
    page->PauseAccepting();
  }
  // The caption counts every client: rotctld's and the pages.
  const auto countClients = [&] { panel.SetClientCount(clients.rotctl + clients.pages); };
  if (service) {
    service->server().onClientCountChanged = [&](int n) {
      clients.rotctl = n;
      countClients();
      if (page) {
        page->SetOtherClients(n);
      }
    };
  }
  if (page) {
    page->onPageCountChanged = [&](int n) {
      clients.pages = n;
      countClients();
    };
  }
  if (service || page) {
    countClients();
  }
  // Both axes stopped if either moves, the port left as found, its lock released.
  const std::unique_ptr<SignalWatch> endSignals = EndOnSignals(panel);
  panel.SetMotionViewAtStart(line.motionView);
  if (!panel.OnInitDialog()) {
    // Ended before the panel showed: by a signal, or with no port to open.
    return panel.PortGivenUp() ? 1 : 0;
  }
  if (service) {
    service->server().ResumeAccepting();
  }
  if (page) {
    page->ResumeAccepting();
  }
  panel.exec();
  page.reset();     // what its pages hold is stopped before the panel goes
  service.reset();  // its clients' last commands go to the panel before the panel goes
  return 0;
}

}  // namespace quillon
