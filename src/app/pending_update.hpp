#pragma once
// The update waiting to be installed, as the tray and the update toast offer it.
// The updater does not register in this build yet, so nothing is ever waiting; the
// update checker fills this in once it exists.
#include <optional>

#include "state/app_handle.hpp"
#include "store/replies.hpp"

namespace vellumo::app {

// The version and notes of the update in the pending slot, or nothing.
std::optional<store::UpdateInfo> pending_update_info(const state::AppHandle& app);

}  // namespace vellumo::app
