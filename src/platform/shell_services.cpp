/*
 * Passes two requests on to the desktop and words their failures: a refused identity claim ends as
 * a log line, while a failed link start goes back to the caller as a sentence, so an answer of 2
 * reads "(error 2)".
 */
#include "platform/shell_services.hpp"

#include <string>

#include "platform/log.hpp"

namespace vellumo::platform {

void claim_app_user_model_id(Desktop& desktop, std::string_view id) {
  if (auto claimed = desktop.claim_app_id(id); !claimed)
    log::warn("vellumo_lib::platform::imp", "couldn't claim the AppUserModelID " + std::string(id) + ": " + claimed.error());
}

std::expected<void, std::string> shell_open(ShellOpen& shell, std::string_view url) {
  if (auto opened = shell.shell_open(url); !opened)
    return std::unexpected("The shell couldn't open the link (error " + std::to_string(opened.error()) + ")");
  return {};
}

}  // namespace vellumo::platform
