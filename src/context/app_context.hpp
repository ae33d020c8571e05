#pragma once
// The application context: the fixed description of the program that the window shell
// needs before anything else runs. `context` only assembles constant data decided at
// build time; the record is built once per process (context_thread.hpp) and then only
// read, from any thread, without locking.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_assets.hpp"
#include "context/semver.hpp"
#include "context/shell_grants.hpp"
#include "context/updater_settings.hpp"
#include "context/window_config.hpp"
#include "context/window_icon.hpp"

namespace vellumo::context {

// One source: the project's CMakeLists.txt, through vellumo/identity.hpp.
struct Identity {
  std::string product_name;  // window titles, page titles, tray tooltip, autostart entry
  std::string version;       // "0.2.32"; the updater's current version
  SemVer semver;             // the same, parsed
  std::string identifier;    // names the data folder and the single-instance socket
  std::string description;
  std::string short_name;  // "vellumo"
  std::string authors;     // empty
};

struct AppContext {
  Identity identity;
  std::vector<WindowConfig> windows;  // "main" first, then "popup"
  std::string_view page_policy = {};  // before script hashes; page_policy() appends them
  std::string_view dev_page_policy = {};
  std::string_view dev_server_url = {};
  std::span<const ShellGrant> grants;
  EmbeddedAssets assets;
  WindowIcon default_window_icon;
  std::string installer_kind;              // the packaging kind the build was made for, empty for a developer build
  std::optional<UpdaterSettings> updater;  // none: the updater does not register
};

// The two window declarations, constant data.
std::span<const WindowConfig> window_declarations();

// Builds the record around the asset table. Every value is a constant; it throws only
// when the build itself is broken (unusable configured updater files), which the
// creating thread reports as a failed start.
AppContext context(const EmbeddedAssets& assets);

// The first declaration whose label equals `label` byte for byte, or null.
const WindowConfig* find_window_config(std::span<const WindowConfig> windows, std::string_view label);

}  // namespace vellumo::context
