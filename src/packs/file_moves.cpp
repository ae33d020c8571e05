#include "packs/file_moves.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "store/file_calls.hpp"
#include "store/os_error.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

// The staging file of create_new_file. Hidden and without ".json", so no search,
// import or first-run check ever takes it for a pack file; a crash can leave one,
// which the next creation in that folder replaces.
constexpr const char* kStagingName = ".creating-pack-file";

// A name found free can be taken before the rename (by another program); each retry
// searches afresh, so this bound is only reached when something keeps racing us.
constexpr int kNameTakenRetries = 100;

}  // namespace

std::expected<void, FileFailure> create_new_file(const fs::path& target, std::string_view bytes,
                                                 platform::Clock& clock) {
  const fs::path staging = target.parent_path() / kStagingName;
  if (auto written = store::write_atomic(staging, bytes, clock); !written)
    return std::unexpected(FileFailure{false, std::move(written.error())});
  if (store::rename_without_replacing(staging.c_str(), target.c_str()) == 0) return {};
  const int code = errno;
  store::active_file_calls().unlink(staging.c_str());
  return std::unexpected(FileFailure{code == EEXIST, store::os_error_text(code)});
}

std::expected<fs::path, std::string> move_to_free_name(const fs::path& from, const FreeNameSearch& search) {
  std::string last = store::os_error_text(EEXIST);
  for (int attempt = 0; attempt < kNameTakenRetries; ++attempt) {
    auto target = search();
    if (!target) return std::unexpected(std::move(target.error()));
    if (store::rename_without_replacing(from.c_str(), target->c_str()) == 0) return *target;
    const int code = errno;
    last = store::os_error_text(code);
    if (code != EEXIST) break;
  }
  return std::unexpected(std::move(last));
}

std::expected<fs::path, std::string> create_at_free_name(const FreeNameSearch& search, std::string_view bytes,
                                                         platform::Clock& clock) {
  std::string last = store::os_error_text(EEXIST);
  for (int attempt = 0; attempt < kNameTakenRetries; ++attempt) {
    auto target = search();
    if (!target) return std::unexpected(std::move(target.error()));
    auto created = create_new_file(*target, bytes, clock);
    if (created) return *target;
    last = std::move(created.error().text);
    if (!created.error().name_taken) break;
  }
  return std::unexpected(std::move(last));
}

}  // namespace vellumo::packs
