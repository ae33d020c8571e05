/*
 * Keeps at most one found update in a guarded slot that the whole process shares. A stored update
 * replaces the old one, take moves it out so that a second taker gets nothing, and restore yields
 * to whatever arrived meanwhile. The free functions reach that slot through the app state.
 */
#include "update/update_service.hpp"

#include <unistd.h>

#include <cstdio>

namespace vellumo::update {

UpdateService::UpdateService(Updater updater, UpdateHooks hooks, InstallOptions install)
    : updater_(std::move(updater)), hooks_(std::move(hooks)), install_(std::move(install)) {
  if (!hooks_.exit_process) hooks_.exit_process = &exit_now;
}

void UpdateService::store(Update update) {
  // The discarded update is destroyed after the lock is released.
  std::optional<Update> previous = slot_.with([&](std::optional<Update>& slot) {
    return std::exchange(slot, std::optional<Update>(std::move(update)));
  });
}

std::optional<Update> UpdateService::take() {
  return slot_.with([](std::optional<Update>& slot) { return std::exchange(slot, std::nullopt); });
}

void UpdateService::restore(Update update) {
  // When the slot is already filled, the given update stays in the parameter and is destroyed only
  // after the lock is released.
  slot_.with([&](std::optional<Update>& slot) {
    if (!slot) slot = std::move(update);
  });
}

std::optional<store::UpdateInfo> UpdateService::info() {
  return slot_.with([](const std::optional<Update>& slot) -> std::optional<store::UpdateInfo> {
    if (!slot) return std::nullopt;
    return slot->info();
  });
}

UpdateService* registered_updater(const state::AppHandle& app) { return app.state().updater.get(); }

std::optional<store::UpdateInfo> pending_update_info(const state::AppHandle& app) {
  UpdateService* service = registered_updater(app);
  return service ? service->info() : std::nullopt;
}

void restore_pending_update(UpdateService& service, Update update) { service.restore(std::move(update)); }

void exit_now(int code) {
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace vellumo::update
