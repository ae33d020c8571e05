#include "store/data_file_save.hpp"

#include "platform/log.hpp"
#include "store/os_error.hpp"
#include "store/write_atomic.hpp"

namespace vellumo::store {

std::expected<void, std::string> save_data_file(const std::filesystem::path& target, std::string_view bytes,
                                                platform::Clock& clock, std::atomic<bool>& failing,
                                                std::string_view what) {
  auto written = write_atomic_naming_file(target, bytes, clock);
  if (!written) {
    std::string failure = read_failure(written.error().file, written.error().reason);
    failing.store(true);
    platform::log::warn("vellumo_lib::store", "couldn't save " + std::string(what) + ": " + failure);
    return std::unexpected(std::move(failure));
  }
  if (failing.exchange(false))
    platform::log::warn("vellumo_lib::store", "saved " + std::string(what) + " again: " + path_text(target));
  return {};
}

}  // namespace vellumo::store
