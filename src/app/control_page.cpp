/*
 * Starts the browser control page for a panel. It finds the folder for the page's secret token,
 * loads or creates the token there, then listens on the given address. Each failure leaves a
 * message in *error and returns null. On success it logs the page's URL and how widely it is
 * exposed, then hands the running service to the caller.
 */
#include "app/control_page.h"

#include "app/remote_service.h"

namespace quillon {

std::unique_ptr<web::WebService> StartControlPage(LinePanel& panel, const ListenAddress& address,
                                                  web::TokenOwner owner, const LogFunction& log,
                                                  std::string* error) {
  const std::string folder = web::TokenFolder(owner, web::ProcessEnvironment());
  if (folder.empty()) {
    *error = "the control page's token has no folder: set HOME or XDG_CONFIG_HOME";
    return nullptr;
  }
  const web::TokenFile token = web::LoadOrCreateToken(folder);
  if (token.origin == web::TokenOrigin::Refused) {
    *error = "the control page's token cannot be kept in " + folder + ": " + token.note;
    return nullptr;
  }
  if (token.origin == web::TokenOrigin::Replaced) {
    log("a new token for the control page replaced " + token.path + ": " + token.note);
  }
  auto page = std::make_unique<web::WebService>(panel, token.token);
  // The logger is attached before Listen, so the service already has it while it starts listening.
  page->onLog = log;
  if (!page->Listen(address.host, address.port, error)) {
    return nullptr;
  }
  log("control page on " + page->PageUrl());
  LogExposure(log, page->Served(), address.host, "the control page", kPlainHttp);
  return page;
}

}  // namespace quillon
