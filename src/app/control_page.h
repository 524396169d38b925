#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "app/remote_service.h"
#include "panel/line_panel.h"
#include "web/web_service.h"
#include "web/web_token.h"

namespace quillon {

// The control page the command line asks for (--http): its token loaded or made in the
// owner's folder, its address served, its URL (token included) and any warning about
// who may reach it told to `log`. Null, with the reason in `error`, when it cannot be.
std::unique_ptr<web::WebService> StartControlPage(LinePanel& panel, const ListenAddress& address,
                                                  web::TokenOwner owner, const LogFunction& log,
                                                  std::string* error);

}  // namespace quillon
