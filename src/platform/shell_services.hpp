#pragma once
// Two thin services: giving the process its application identity (the identity its
// toasts are shown for), and handing a link to the user's default handler.
#include <expected>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"

namespace vellumo::platform {

// Claims `id` as the process's application identity. Never fails its caller: a
// refusal is logged (warn, target "vellumo_lib::platform::imp") as
// "couldn't claim the AppUserModelID {id}: {the system's description}". The program
// calls it first thing in run, before any window exists.
void claim_app_user_model_id(Desktop& desktop, std::string_view id);

// Opens the link in the user's default handler without waiting for it and without
// logging. The error is "The shell couldn't open the link (error {n})" with the
// handler start's numeric answer. open_url is the only caller, after it has checked
// the link against its fixed list.
std::expected<void, std::string> shell_open(ShellOpen& shell, std::string_view url);

}  // namespace vellumo::platform
