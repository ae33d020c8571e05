#pragma once
// The pack settings commands: a file for a pack, the user's order of the packs, a
// pack's colour and its lock flag. Each loads config.json, changes the registry,
// saves the whole record and answers with the registry as packs_reply gives it (after
// a pass over the pack files, paths absolute), all under store_lock, so the reply
// shows exactly the registry that was saved. Names are matched exactly, letter case
// included; a colour or lock for a name the registry lacks appends an entry for it
// with no file yet. None of them sends an event.
//
// Threading: main thread (page commands). Locks: store_lock from the load of the
// settings to the end of the reply.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"
#include "store/config.hpp"

namespace vellumo::commands {

using PacksReply = std::expected<std::vector<store::PackMeta>, std::string>;

// Gives the pack a file in the packs folder (a new one, or an unclaimed file of that
// pack name taken over) and records it in the first entry of that name, or in a new
// entry. A pack whose entry already has a file: nothing is created or saved. The file
// stays when the settings cannot be saved afterwards.
PacksReply add_pack_file(const state::AppHandle& app, std::string_view name);

// The entries named in `names` first, in that order, then the others in their old
// order; unknown names are skipped. Marks the registry as arranged, even for an
// empty list.
PacksReply arrange_packs(const state::AppHandle& app, std::span<const std::string> names);

// No colour, an empty one and null all clear it; any other text is stored as given.
PacksReply set_pack_color(const state::AppHandle& app, std::string_view name, const std::optional<std::string>& color);

PacksReply set_pack_locked(const state::AppHandle& app, std::string_view name, bool locked);

CommandResult add_pack_file_command(const Call& call);
CommandResult arrange_packs_command(const Call& call);
CommandResult set_pack_color_command(const Call& call);
CommandResult set_pack_locked_command(const Call& call);

}  // namespace vellumo::commands
