#include "migrations/first_run.hpp"

#include <array>
#include <string>
#include <system_error>

#include "migrations/older_folders.hpp"
#include "platform/log.hpp"

namespace vellumo::migrations {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name whose extension is "json" in any ASCII case. As with file names generally,
// a leading dot starts no extension (".json" is a hidden file without one).
bool has_json_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  constexpr std::string_view kJson = "json";
  if (ext.size() != kJson.size()) return false;
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (ascii_lower(ext[i]) != kJson[i]) return false;
  return true;
}

}  // namespace

bool is_empty_data_dir(const std::filesystem::path& folder) {
  for (const char* name : {"config.json", "snippets.json"})
    if (entry_exists(folder / name, /*unknown_exists=*/true)) return false;

  std::error_code ec;
  std::filesystem::directory_iterator it(folder / "packs", ec);
  if (ec) return ec == std::errc::no_such_file_or_directory;
  // An entry the system cannot report ends the listing; what was listed decides.
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (has_json_extension(it->path().filename().native())) return false;
  }
  return true;
}

bool is_packaged_build(std::string_view installer_kind) {
  constexpr std::array<std::string_view, 3> kPackaged = {"deb", "rpm", "appimage"};
  for (auto kind : kPackaged)
    if (installer_kind == kind) return true;
  return false;
}

void enable_autostart_on_first_run(const state::AppHandle& app, platform::Autostart& autostart) {
  // A developer build must not register itself to start with the session, so the
  // build kind is asked first and the user's switch only for an installed copy.
  if (!is_packaged_build(app.identity().installer_kind)) return;
  if (autostart.disabled_by_user()) return;
  if (auto enabled = autostart.enable(); !enabled)
    platform::log::warn(kLogTarget, "couldn't turn on Start at login: " + enabled.error());
}

}  // namespace vellumo::migrations
