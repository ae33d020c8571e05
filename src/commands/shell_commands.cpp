/*
 * Carries out the manager's requests to the desktop: the autostart entry, the data folder and the
 * browser. The command rows wrap the plain functions above them and turn their outcome into an
 * answer. A page's URL passes through program_link first, and what goes on to the desktop is the
 * matching constant.
 */
#include "commands/shell_commands.hpp"

#include "platform/desktop.hpp"
#include "platform/log.hpp"
#include "platform/shell_services.hpp"
#include "store/data_dir.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::commands";
constexpr std::string_view kScheme = "https://";

// Folds only A to Z, whatever the locale, so other bytes must match exactly. The sizes are
// compared first because the loop indexes b by a's length.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool get_autostart(const state::AppHandle& app) {
  auto enabled = app.desktop().autostart().is_enabled();
  // Tests whether the read succeeded, not whether autostart is on; the value returned can still be
  // false.
  if (enabled) return *enabled;
  platform::log::warn(kLogTarget, "couldn't read the autostart entry: " + enabled.error());
  return false;
}

std::expected<void, std::string> set_autostart(const state::AppHandle& app, bool enabled) {
  auto& autostart = app.desktop().autostart();
  auto done = enabled ? autostart.enable() : autostart.disable();
  if (!done) {
    platform::log::warn(kLogTarget, std::string("couldn't set autostart to ") + (enabled ? "true" : "false") + ": " +
                                        done.error());
  }
  return done;
}

std::expected<void, std::string> open_data_dir(const state::AppHandle& app) {
  return app.desktop().shell_open().open_folder(store::data_dir(app));
}

std::optional<std::string_view> program_link(std::string_view url) {
  if (url.size() <= kScheme.size() || !equal_ignoring_ascii_case(url.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  // The rest is compared byte for byte, so an added slash or query makes the link foreign. The
  // returned view refers to the constant's text and stays valid after url is gone.
  for (std::string_view link : kProgramLinks)
    if (url.substr(kScheme.size()) == link.substr(kScheme.size())) return link;
  return std::nullopt;
}

std::expected<void, std::string> open_url(const state::AppHandle& app, std::string_view url) {
  const auto link = program_link(url);
  if (!link) return std::unexpected(std::string(kForeignLink));
  return platform::shell_open(app.desktop().shell_open(), *link);
}

// ---- command rows ---------------------------------------------------------------------

CommandResult get_autostart_command(const Call& call) { return reply_value(get_autostart(call.app)); }

CommandResult set_autostart_command(const Call& call) {
  return with_args(
      call, [&](bool enabled) { return reply_done(set_autostart(call.app, enabled)); }, arg::Boolean{"enabled"});
}

CommandResult open_data_dir_command(const Call& call) { return reply_done(open_data_dir(call.app)); }

CommandResult open_url_command(const Call& call) {
  return with_args(
      call, [&](std::string url) { return reply_done(open_url(call.app, url)); }, arg::String{"url"});
}

}  // namespace vellumo::commands
