#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "panel/line_panel.h"
#include "remote/line_runner.h"
#include "remote/rotctl_server.h"

namespace quillon {

// The network service for one panel, window or headless: the server in the caller's
// thread, its commands run as jobs of the panel on the line thread, listening where
// the command line says.
class RemoteService {
 public:
  RemoteService(LinePanel& panel, const CommandLine& line);

  // False with a message in `error` when the address cannot be served.
  bool Listen(const ListenAddress& address, std::string* error);
  // "HOST:PORT" actually served (the port the system chose for port 0).
  std::string Served() const;

  remote::RotctlServer& server() { return server_; }

 private:
  QObject context_;  // where answers come back; outlives the runner and the server
  remote::LineRunner runner_;
  remote::RotctlServer server_;
};

// get_info's answer.
std::string ServiceInfo();

// What a service that listens beyond loopback lets others do.
inline constexpr char kNoAuthentication[] =
    "has no authentication: anyone who can reach this port can move the positioner";
inline constexpr char kPlainHttp[] =
    "is plain HTTP: anyone who can reach this port and see its traffic can take the token "
    "and move the positioner";

// The line a service logs when it listens where others can reach it (any address but
// loopback); empty on loopback. `what` names the service for the log, `risk` what
// others may then do.
std::string ExposureWarning(const std::string& served, const std::string& hostName,
                            const std::string& what, const char* risk = kNoAuthentication);

using LogFunction = std::function<void(const std::string&)>;

// ExposureWarning's line told to `log`, when there is one.
void LogExposure(const LogFunction& log, const std::string& served, const std::string& hostName,
                 const std::string& what, const char* risk = kNoAuthentication);

// The rotctld service the command line asks for (--listen): serving, its address and any
// warning about who may reach it told to `log`, its own log lines too. Null, with the
// reason in `error`, when the address cannot be served.
std::unique_ptr<RemoteService> StartRotctlService(LinePanel& panel, const CommandLine& line,
                                                  const LogFunction& log, std::string* error);

}  // namespace quillon
