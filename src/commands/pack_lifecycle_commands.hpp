#pragma once
// Creating, deleting and renaming packs. Each changes the registry in config.json
// and the pack files (a rename also the library in snippets.json) under store_lock,
// held from the first load to the reply, the closing pass over the pack files
// included, and keeps the three consistent when a save fails halfway:
//
//   outcome                                   registry on disk   pack file          library
//   add_pack succeeds                         entry appended     created or adopted unchanged
//   add_pack, settings save fails             unchanged          stays (adopted later)
//   delete_pack succeeds                      entry removed      moved to deleted/  unchanged
//   delete_pack, settings save fails          unchanged          stays in deleted/  unchanged
//   rename_pack succeeds                      renamed            moved to new stem  prompts moved
//   rename_pack, settings save fails          unchanged          moved back         unchanged
//   rename_pack, library save fails           restored           moved back         unchanged
//   rename_pack, library and restore fail     renamed            stays moved        unchanged
//
// No prompt is ever lost on the way: it is in snippets.json, and a pack file is only
// ever moved (into deleted/ at the worst), never removed or replaced. The manager
// removes a pack's prompts with its own library save before delete_pack, which never
// touches the library. None looks at a pack's lock flag.
//
// Threading: main thread. No window is shown, hidden or focused.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatch.hpp"
#include "state/app_handle.hpp"
#include "store/config.hpp"
#include "store/replies.hpp"

namespace vellumo::commands {

// A new pack at the end of the registry, with a file ("A pack needs a name", "Pack
// "<name>" already exists" for a name that clashes ignoring ASCII case). When its
// file cannot be written, the notice "pack-file-failed" is raised and the pack is
// added without one; the reply's pass tries again.
std::expected<std::vector<store::PackMeta>, std::string> add_pack(const state::AppHandle& app, std::string_view name);

// Removes the first entry of that exact name and retires its file into deleted/. An
// unknown name is no error: the settings are saved as they are.
std::expected<std::vector<store::PackMeta>, std::string> delete_pack(const state::AppHandle& app,
                                                                      std::string_view name);

// Renames the pack in the registry and in every prompt of it, and moves a file named
// for the old name to one named for the new. From another window than the manager,
// an open manager is told "snippets-changed".
std::expected<store::LibraryReply, std::string> rename_pack(const state::AppHandle& app, std::string_view caller,
                                                            std::string_view from, std::string_view to);

CommandResult add_pack_command(const Call& call);
CommandResult delete_pack_command(const Call& call);
CommandResult rename_pack_command(const Call& call);

}  // namespace vellumo::commands
