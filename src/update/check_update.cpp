#include "update/check_update.hpp"

#include "events/events.hpp"
#include "update/install_update.hpp"
#include "update/update_service.hpp"

namespace vellumo::update {

std::expected<std::optional<store::UpdateInfo>, std::string> check_update(const state::AppHandle& app) {
  UpdateService* service = registered_updater(app);
  if (!service) {
    // A packaged copy has no updater on purpose; the user learns where it is updated.
    return std::unexpected(std::string(installed_by_package_manager(app.identity().installer_kind) ? kPackagedBuild
                                                                                                    : kNoUpdater));
  }
  auto found = service->updater().check();
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return std::optional<store::UpdateInfo>();
  store::UpdateInfo info = (*found)->info();
  service->store(std::move(**found));
  // After the slot's lock is released; a page that cannot be reached is no failure.
  (void)events::emit_update_available(app, info);
  return std::optional<store::UpdateInfo>(std::move(info));
}

}  // namespace vellumo::update
