#pragma once
// One update check: asks the release feed; a finding replaces the pending update,
// is announced to every page with "update-available" and returned as the pages see
// it. A check that finds none, or fails, leaves the slot alone. Logs nothing; its
// callers do.
#include <expected>
#include <optional>
#include <string>

#include "state/app_handle.hpp"
#include "store/replies.hpp"

namespace vellumo::update {

// When the build has no updater (a packaged copy is told kPackagedBuild instead).
inline constexpr std::string_view kNoUpdater = "This build of Vellumo has no updater";

// Found (the update's description), none, or the error text. Runs the request on
// the calling thread.
std::expected<std::optional<store::UpdateInfo>, std::string> check_update(const state::AppHandle& app);

}  // namespace vellumo::update
