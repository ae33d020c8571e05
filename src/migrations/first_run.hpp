#pragma once
// The first run of the program for this user, and what happens on it: an installed
// copy turns Start with login on, unless the user has switched the entry off.
#include <filesystem>
#include <string_view>

#include "platform/autostart.hpp"
#include "state/app_handle.hpp"

namespace vellumo::migrations {

// True when `folder` holds no data of the program: no config.json, no snippets.json
// (an entry whose existence cannot be determined counts as data) and no pack file in
// its "packs" folder (a name ending in ".json" in any ASCII case; sub-folders count
// like files). A "packs" folder that exists but cannot be listed counts as data.
bool is_empty_data_dir(const std::filesystem::path& folder);

// Whether the build was installed from a package. The packaging step records its
// kind in the build setting VELLUMO_INSTALLER_KIND: "deb", "rpm" or "appimage"
// (the DEB, RPM and APP endings of the installer-kind marker). A developer build
// carries none, and any other text counts as not installed.
bool is_packaged_build(std::string_view installer_kind);

// For a packaged build whose autostart entry the user has not switched off, turns
// Start with login on (launch argument "--hidden"). A failure is only logged.
void enable_autostart_on_first_run(const state::AppHandle& app, platform::Autostart& autostart);

}  // namespace vellumo::migrations
