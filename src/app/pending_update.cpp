#include "app/pending_update.hpp"

namespace vellumo::app {

std::optional<store::UpdateInfo> pending_update_info(const state::AppHandle&) { return std::nullopt; }

}  // namespace vellumo::app
