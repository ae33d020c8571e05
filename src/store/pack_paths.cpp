/*
 * Converts registry paths between their stored and absolute forms. Relinking first makes a path
 * absolute and then shortens it, so both spellings of a file inside the packs folder end up the
 * same.
 */
#include "store/pack_paths.hpp"

#include "store/os_error.hpp"

namespace vellumo::store {

std::string relative_pack_path(const std::filesystem::path& packs_folder, const std::filesystem::path& path) {
  auto folder_it = packs_folder.begin();
  auto path_it = path.begin();
  for (; folder_it != packs_folder.end(); ++folder_it, ++path_it) {
    // With the folder /d/packs, /d/packs2/a.json stops here: "packs2" and "packs" differ as whole
    // components, though one begins with the other.
    if (path_it == path.end() || *path_it != *folder_it) return path_text(path);
  }
  std::filesystem::path rest;
  for (; path_it != path.end(); ++path_it) rest /= *path_it;
  // Nothing is left when the path is the folder itself; an empty text would read as no path.
  if (rest.empty()) return path_text(path);
  return path_text(rest);
}

std::filesystem::path absolute_pack_path(const std::filesystem::path& packs_folder, const std::string& stored) {
  if (stored.empty()) return {};
  std::filesystem::path path(stored);
  return path.is_absolute() ? path : packs_folder / path;
}

bool relink_pack_paths(Config& config, const std::filesystem::path& packs_folder) {
  bool changed = false;
  for (auto& pack : config.packs) {
    if (pack.path.empty()) continue;
    std::string canonical = relative_pack_path(packs_folder, absolute_pack_path(packs_folder, pack.path));
    if (canonical != pack.path) {
      pack.path = std::move(canonical);
      changed = true;
    }
  }
  return changed;
}

Config absolute_pack_paths(Config config, const std::filesystem::path& packs_folder) {
  for (auto& pack : config.packs) {
    if (pack.path.empty()) continue;
    pack.path = path_text(absolute_pack_path(packs_folder, pack.path));
  }
  return config;
}

}  // namespace vellumo::store
