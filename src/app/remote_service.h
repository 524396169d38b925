#pragma once

#include <memory>
#include <string>

#include "app/command_line.h"
#include "remote/panel_remote.h"
#include "remote/rotctl_server.h"

namespace quillon {

// The network service for one panel, whichever hands it drives: the protocol's
// meaning (PanelRemote) on the server, listening where the command line says.
class RemoteService {
 public:
  RemoteService(remote::PanelHands& hands, const CommandLine& line);

  // False with a message in `error` when the address cannot be served.
  bool Listen(const ListenAddress& address, std::string* error);
  // "HOST:PORT" actually served (the port the system chose for port 0).
  std::string Served() const;

  remote::RotctlServer& server() { return server_; }

 private:
  remote::PanelRemote remote_;
  remote::RotctlServer server_;
};

// get_info's answer.
std::string ServiceInfo();

}  // namespace quillon
