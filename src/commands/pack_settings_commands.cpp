#include "commands/pack_settings_commands.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "packs/pack_file_create.hpp"
#include "packs/pack_sync.hpp"
#include "packs/registry.hpp"
#include "store/config_store.hpp"
#include "store/data_dir.hpp"

namespace vellumo::commands {
namespace {

// What a command does to the loaded settings: true to save them and reply, false to
// reply without saving; or the sentence that ends the command with nothing saved.
using Change = std::expected<bool, std::string>;

// The frame of the four commands. The lock is held to the end of packs_reply, so the
// reply is the registry this command saved.
template <class Fn>
PacksReply change_registry(const state::AppHandle& app, Fn&& change) {
  std::lock_guard lock(app.state().store_lock);
  auto config = store::load_config(app);
  if (!config) return std::unexpected(std::move(config.error()));
  Change changed = std::forward<Fn>(change)(*config);
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (*changed) {
    if (auto saved = store::save_config(app, *config); !saved) return std::unexpected(std::move(saved.error()));
  }
  return packs::packs_reply(app);
}

}  // namespace

PacksReply add_pack_file(const state::AppHandle& app, std::string_view name) {
  return change_registry(app, [&](store::Config& config) -> Change {
    // Any entry of that name with a file will do: the pack has one already.
    if (std::ranges::any_of(config.packs, [&](const store::PackMeta& e) { return e.name == name && !e.path.empty(); }))
      return false;
    const auto folder = store::packs_dir(app);
    auto file = packs::create_pack_file(app, name);
    if (!file) return std::unexpected(std::move(file.error()));
    packs::find_or_append_pack(config.packs, name).path = packs::relative_pack_path(folder, *file);
    return true;
  });
}

PacksReply arrange_packs(const state::AppHandle& app, std::span<const std::string> names) {
  return change_registry(app, [&](store::Config& config) -> Change {
    config.packs = packs::arrange_registry(std::move(config.packs), names);
    config.packs_arranged = true;
    return true;
  });
}

PacksReply set_pack_color(const state::AppHandle& app, std::string_view name, const std::optional<std::string>& color) {
  return change_registry(app, [&](store::Config& config) -> Change {
    auto& entry = packs::find_or_append_pack(config.packs, name);
    if (color && !color->empty())
      entry.color = *color;
    else
      entry.color.reset();
    return true;
  });
}

PacksReply set_pack_locked(const state::AppHandle& app, std::string_view name, bool locked) {
  return change_registry(app, [&](store::Config& config) -> Change {
    packs::find_or_append_pack(config.packs, name).locked = locked;
    return true;
  });
}

// ---- command rows ---------------------------------------------------------------------

CommandResult add_pack_file_command(const Call& call) {
  return with_args(
      call, [&](std::string name) { return reply_pack_registry(add_pack_file(call.app, name)); }, arg::String{"name"});
}

CommandResult arrange_packs_command(const Call& call) {
  return with_args(
      call, [&](std::vector<std::string> names) { return reply_pack_registry(arrange_packs(call.app, names)); },
      arg::StringList{"names"});
}

CommandResult set_pack_color_command(const Call& call) {
  return with_args(
      call,
      [&](std::string name, std::optional<std::string> color) {
        return reply_pack_registry(set_pack_color(call.app, name, color));
      },
      arg::String{"name"}, arg::OptionalString{"color"});
}

CommandResult set_pack_locked_command(const Call& call) {
  return with_args(
      call, [&](std::string name, bool locked) { return reply_pack_registry(set_pack_locked(call.app, name, locked)); },
      arg::String{"name"}, arg::Boolean{"locked"});
}

}  // namespace vellumo::commands
