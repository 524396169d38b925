#include "app/headless_app.h"

#include <signal.h>

#include <QCoreApplication>
#include <memory>

#include "app/control_page.h"
#include "app/headless_host.h"
#include "app/log_line.h"
#include "app/port_devices.h"
#include "app/remote_service.h"
#include "link/posix_serial_port.h"
#include "sim/positioner.h"

namespace quillon {

namespace {

constexpr char kCom1[] = "COM1";

void LogClients(int count) {
  LogLine(std::to_string(count) + (count == 1 ? " client connected" : " clients connected"));
}

}  // namespace

int RunHeadless(char* program, const CommandLine& line) {
  int qtArgc = 1;
  char* qtArgv[] = {program, nullptr};
  QCoreApplication app(qtArgc, qtArgv);
  // A closed terminal must not end a service that may be driving an axis.
  ::signal(SIGHUP, SIG_IGN);

  PosixSerialPort port;
  std::unique_ptr<qm4sim::Positioner> simulator;
  std::string error;
  if (!MapPortDevices(line, port, simulator, &error)) {
    LogLine(error);
    return 1;
  }

  LinePanel panel(port);
  HeadlessHost host(panel, port.DevicePath(kCom1));
  const LogFunction log = [](const std::string& text) { LogLine(text); };
  std::unique_ptr<web::WebService> page;  // before the service, whose count it hears
  const std::unique_ptr<RemoteService> service = StartRotctlService(panel, line, log, &error);
  if (!service) {
    LogLine(error);
    return 1;
  }
  if (line.http) {
    page = StartControlPage(panel, *line.http, web::TokenOwner::Service, log, &error);
    if (!page) {
      LogLine(error);
      return 1;
    }
  }
  service->server().onClientCountChanged = [&page](int count) {
    LogClients(count);
    if (page) {
      page->SetOtherClients(count);
    }
  };

  // Stopped and closed before the process ends: an axis left running would have
  // nothing left to stop it.
  host.EndOnSignals({SIGINT, SIGTERM}, [] { QCoreApplication::exit(0); });
  host.Start();
  return app.exec();
}

}  // namespace quillon
