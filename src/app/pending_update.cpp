/*
 * Forwards the query unchanged to the update service and returns its answer.
 */
#include "app/pending_update.hpp"

#include "update/update_service.hpp"

namespace vellumo::app {

std::optional<store::UpdateInfo> pending_update_info(const state::AppHandle& app) {
  return update::pending_update_info(app);
}

}  // namespace vellumo::app
