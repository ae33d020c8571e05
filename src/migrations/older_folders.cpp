#include "migrations/older_folders.hpp"

#include <system_error>

#include "store/data_dir.hpp"

namespace vellumo::migrations {
namespace {

std::filesystem::path sibling(const state::AppHandle& app, const std::string& identifier) {
  const auto current = store::data_dir(app);
  if (!current.has_parent_path() || current.parent_path() == current) return {};
  return current.parent_path() / identifier;
}

}  // namespace

std::filesystem::path previous_data_dir(const state::AppHandle& app) {
  return sibling(app, app.identity().previous_identifier);
}

std::filesystem::path oldest_data_dir(const state::AppHandle& app) {
  return sibling(app, app.identity().oldest_identifier);
}

bool entry_exists(const std::filesystem::path& path, bool unknown_exists) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A missing entry (or a missing folder on the way to it) is reported as not_found
  // together with the error; every other error leaves the answer open.
  if (status.type() == std::filesystem::file_type::not_found) return false;
  if (ec) return unknown_exists;
  return true;
}

}  // namespace vellumo::migrations
