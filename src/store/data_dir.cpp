#include "store/data_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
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

// The data folder holds the user's prompts, settings, log and the pages' storage:
// nobody else on the machine reads it. A folder left 0755 by an older build is
// narrowed too (only the owner may chmod; a failure leaves it as it was).
void create_private(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno == EEXIST) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0)
      (void)::chmod(folder.c_str(), st.st_mode & 0700);
  }
}

}  // namespace

std::filesystem::path data_dir(const state::AppHandle& app) {
  if (app.data_root().empty()) {
    platform::log::error("vellumo_lib::store", "no app config dir available");
    std::fputs("no app config dir available\n", stderr);
    std::abort();
  }
  auto folder = app.data_root() / app.identity().identifier;
  create_private(folder);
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
