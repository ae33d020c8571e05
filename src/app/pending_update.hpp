#pragma once
// The update waiting to be installed, as the tray and the update notification offer
// it: the registered updater's slot (none when the build has no updater).
#include <optional>

#include "state/app_handle.hpp"
#include "store/replies.hpp"

namespace vellumo::app {

// The version and notes of the update in the pending slot, or nothing.
std::optional<store::UpdateInfo> pending_update_info(const state::AppHandle& app);

}  // namespace vellumo::app
