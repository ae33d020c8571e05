/*
 * Always answers that no update is pending, whatever the app.
 */
#include "lib/pending_update.hpp"

namespace vellumo::lib {

std::optional<store::UpdateInfo> pending_update_info(const AppHandle&) { return std::nullopt; }

}  // namespace vellumo::lib
