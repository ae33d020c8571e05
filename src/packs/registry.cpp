/*
 * Finds, appends and reorders pack entries in lists that the caller passes in, keeping no state
 * between calls.
 */
#include "packs/registry.hpp"

#include <algorithm>

#include "store/os_error.hpp"

namespace vellumo::packs {

store::PackMeta new_pack_entry(std::string name, std::string path) {
  store::PackMeta entry;
  entry.name = std::move(name);
  entry.path = std::move(path);
  return entry;
}

std::vector<std::string> resolve_pack_paths(std::span<const store::PackMeta> registry,
                                            const std::filesystem::path& packs_folder) {
  std::vector<std::string> paths;
  // Entries without a file are skipped, so positions in the result need not match positions in the
  // registry.
  for (const auto& entry : registry)
    if (!entry.path.empty()) paths.push_back(store::path_text(absolute_pack_path(packs_folder, entry.path)));
  return paths;
}

store::PackMeta* find_pack(std::vector<store::PackMeta>& registry, std::string_view name) {
  auto it = std::find_if(registry.begin(), registry.end(), [&](const auto& e) { return e.name == name; });
  // The pointer leads into the caller's vector, so an append or erase there can leave it dangling.
  return it == registry.end() ? nullptr : &*it;
}

const store::PackMeta* find_pack(std::span<const store::PackMeta> registry, std::string_view name) {
  auto it = std::find_if(registry.begin(), registry.end(), [&](const auto& e) { return e.name == name; });
  return it == registry.end() ? nullptr : &*it;
}

store::PackMeta& find_or_append_pack(std::vector<store::PackMeta>& registry, std::string_view name) {
  if (auto* found = find_pack(registry, name)) return *found;
  // Growing the vector may move its entries, which invalidates pointers from earlier find_pack
  // calls.
  registry.push_back(new_pack_entry(std::string(name)));
  return registry.back();
}

std::vector<store::PackMeta> arrange_registry(std::vector<store::PackMeta> registry,
                                              std::span<const std::string> names) {
  std::vector<store::PackMeta> arranged;
  arranged.reserve(registry.size());
  for (const auto& name : names) {
    auto it = std::find_if(registry.begin(), registry.end(), [&](const auto& e) { return e.name == name; });
    if (it == registry.end()) continue;
    arranged.push_back(std::move(*it));
    // Erasing the moved-from entry keeps it out of the final loop and lets a repeated name reach
    // the next match: registry A, B, A with names A, A gives A, A, B.
    registry.erase(it);
  }
  for (auto& rest : registry) arranged.push_back(std::move(rest));
  return arranged;
}

}  // namespace vellumo::packs
