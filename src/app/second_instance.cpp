/*
 * Turns a later launch into one text message and acts on it in the running process. The sender
 * joins its folder and arguments with encode_instance_message; on_instance_message sorts out the
 * quit request first, decodes anything else and passes it to on_second_instance, which shows the
 * manager unless the hidden argument is among them.
 */
#include "app/second_instance.hpp"

#include <algorithm>

#include "app/manager_host.hpp"
#include "app/panic_hook.hpp"
#include "platform/desktop.hpp"
#include "platform/single_instance.hpp"

namespace vellumo::app {

bool has_hidden_argument(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](const std::string& a) { return a == kHiddenArgument; });
}

bool has_quit_argument(std::span<const std::string> args) {
  return std::ranges::any_of(args, [](const std::string& a) { return a == kQuitArgument; });
}

// A folder "/home/a" with the arguments "vellumo" and "--hidden" becomes
// "/home/a|vellumo|--hidden"; without arguments the message is the folder alone.
std::string encode_instance_message(std::string_view working_folder, std::span<const std::string> args) {
  std::string out(working_folder);
  for (const std::string& arg : args) {
    out += '|';
    out += arg;
  }
  return out;
}

InstanceMessage decode_instance_message(std::string_view message) {
  // A sender may end the text with a zero byte; it is no part of the last argument.
  if (!message.empty() && message.back() == '\0') message.remove_suffix(1);
  InstanceMessage out;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    const std::size_t bar = message.find('|', start);
    // With no bar left, the npos length takes the rest of the text. A message ending in "|" still
    // yields a last, empty argument, since start then equals the size, which substr accepts.
    const std::string_view piece = message.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (first) {
      out.working_folder = piece;
      first = false;
    } else {
      out.args.emplace_back(piece);
    }
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return out;
}

void on_second_instance(const state::AppHandle& app, std::span<const std::string> args, std::string_view) {
  if (!has_hidden_argument(args)) show_manager(app, {});
}

void on_instance_message(const state::AppHandle& app, std::string_view message) {
  at_main_thread_edge([&] {
    // Must come before decoding, which would read the request as a folder without arguments and so
    // show the manager.
    if (message == kQuitRequest) return request_quit(app, app.desktop().single_instance().message_caller());
    const InstanceMessage forwarded = decode_instance_message(message);
    on_second_instance(app, forwarded.args, forwarded.working_folder);
  });
}

}  // namespace vellumo::app
