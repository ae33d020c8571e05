#include "store/data_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/log.hpp"

namespace vellumo::store {
namespace {

void create_quietly(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

}  // namespace

std::filesystem::path data_dir(const state::AppHandle& app) {
  if (app.data_root().empty()) {
    platform::log::error("vellumo_lib::store", "no app config dir available");
    std::fputs("no app config dir available\n", stderr);
    std::abort();
  }
  auto folder = app.data_root() / app.identity().identifier;
  create_quietly(folder);
  return folder;
}

std::filesystem::path packs_dir(const state::AppHandle& app) {
  auto folder = data_dir(app) / "packs";
  create_quietly(folder);
  return folder;
}

std::filesystem::path config_path(const state::AppHandle& app) { return data_dir(app) / "config.json"; }

std::filesystem::path library_path(const state::AppHandle& app) { return data_dir(app) / "snippets.json"; }

}  // namespace vellumo::store
