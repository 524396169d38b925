/*
 * Sets up the rotctld server: its runner gets settings from the command line and runs commands as
 * panel jobs, the server listens on the given address, and StartRotctlService logs where it serves
 * and whether others can reach it.
 */
#include "app/remote_service.h"

#include <QHostAddress>

namespace quillon {

namespace {

remote::RemoteSettings SettingsFrom(const CommandLine& line) {
  remote::RemoteSettings settings;
  // Set only when --park gave a position; otherwise the settings keep their default.
  if (line.park) {
    settings.park = remote::ParkPosition{line.park->pan, line.park->tilt};
  }
  settings.info = ServiceInfo();
  settings.version = QUILLON_VERSION;
  return settings;
}

}  // namespace

std::string ServiceInfo() {
  return std::string("QM-4 pan/tilt positioner (quillon ") + QUILLON_VERSION + ")";
}

RemoteService::RemoteService(LinePanel& panel, const CommandLine& line)
    : runner_(panel, &context_, SettingsFrom(line)), server_(runner_) {}

bool RemoteService::Listen(const ListenAddress& address, std::string* error) {
  QString why;
  const QString host = QString::fromStdString(address.host);
  if (server_.Listen(QHostAddress(host), static_cast<quint16>(address.port), &why)) {
    return true;
  }
  *error = "cannot listen on " + address.host + ":" + std::to_string(address.port) + ": " +
           why.toStdString();
  return false;
}

std::string ExposureWarning(const std::string& served, const std::string& hostName,
                            const std::string& what, const char* risk) {
  const QHostAddress host(QString::fromStdString(hostName));
  // Decided by the host the command line gave, not by the address served.
  if (host.isLoopback()) {
    return {};
  }
  return "warning: " + what + " on " + served + " " + risk;
}

std::string RemoteService::Served() const {
  const QHostAddress address = server_.Address();
  const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
  const std::string host = address.toString().toStdString();
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(server_.Port());
}

void LogExposure(const LogFunction& log, const std::string& served, const std::string& hostName,
                 const std::string& what, const char* risk) {
  const std::string warning = ExposureWarning(served, hostName, what, risk);
  if (!warning.empty()) {
    log(warning);
  }
}

std::unique_ptr<RemoteService> StartRotctlService(LinePanel& panel, const CommandLine& line,
                                                  const LogFunction& log, std::string* error) {
  auto service = std::make_unique<RemoteService>(panel, line);
  if (!service->Listen(*line.listen, error)) {
    return nullptr;
  }
  // Attached only once Listen has succeeded; the address line is logged before any warning.
  service->server().onLog = log;
  log("serving the rotctld protocol on " + service->Served());
  LogExposure(log, service->Served(), line.listen->host, "the rotctld protocol");
  return service;
}

}  // namespace quillon
