#pragma once
// Stored and shown forms of the pack registry's file paths. In config.json a path is
// relative to the packs folder when the file lies inside it, absolute otherwise; every
// reply shows it absolute. Paths are held as UTF-8 text (invalid bytes become U+FFFD).
// These run on every settings load, so the pack code reuses them from here.
#include <filesystem>
#include <string>

#include "store/config.hpp"

namespace vellumo::store {

// The path relative to the packs folder when it lies strictly inside it (whole
// components compared), else the whole path; as text.
std::string relative_pack_path(const std::filesystem::path& packs_folder, const std::filesystem::path& path);

// A stored path made absolute: an absolute one as it is, a relative one joined to the
// packs folder. Empty for an empty path.
std::filesystem::path absolute_pack_path(const std::filesystem::path& packs_folder, const std::string& stored);

// Rewrites each non-empty registry path to its stored form; true when one changed
// (byte comparison). Empty paths are left alone.
bool relink_pack_paths(Config& config, const std::filesystem::path& packs_folder);

// The record with every non-empty registry path absolute (the reply form).
Config absolute_pack_paths(Config config, const std::filesystem::path& packs_folder);

}  // namespace vellumo::store
