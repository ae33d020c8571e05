#include "packs/pack_transfer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/unique_fd.hpp"
#include "packs/file_moves.hpp"
#include "packs/file_naming.hpp"
#include "store/data_dir.hpp"
#include "store/os_error.hpp"
#include "store/write_atomic.hpp"
#include "text/utf.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

bool starts_with_components(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (const auto& part : folder) {
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

std::uint64_t whole_seconds_since_1970(platform::Clock& clock) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// The name under which the system shows what a descriptor holds.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

using Descriptor = platform::UniqueFd;

// Opened for reading without waiting: a pipe that no one writes to reads as empty
// instead of holding the command up.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// At most kMaxPackTextBytes of the file as UTF-8 text; the reason on failure.
std::expected<std::string, std::string> read_capped_text(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) break;
      return std::unexpected(store::os_error_text(errno));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<std::size_t>(n) > kMaxPackTextBytes)
      return std::unexpected(std::string(kPackTextTooLarge));
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (!text::is_valid_utf8(bytes)) return std::unexpected(std::string(store::kInvalidUtf8));
  return bytes;
}

}  // namespace

DataFolderFile::~DataFolderFile() {
  if (fd_ >= 0) ::close(fd_);
}

DataFolderFile::DataFolderFile(DataFolderFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), resolved_(std::move(other.resolved_)) {}

std::expected<DataFolderFile, std::string> open_inside_data_dir(const state::AppHandle& app, std::string_view path) {
  const fs::path folder = store::data_dir(app);
  auto refused = [&](std::string_view why) {
    std::string out(path);
    out += why;
    return std::unexpected(std::move(out));
  };
  // A NUL would end the name early and open another path than the one given.
  if (path.find('\0') != std::string_view::npos) return refused(": " + store::os_error_text(EINVAL));
  // Opened first, checked after: the check is of the file this descriptor holds, not
  // of whatever the name leads to by the time of a later read.
  Descriptor fd(::open(std::string(path).c_str(), O_PATH | O_CLOEXEC));
  if (fd.get() < 0) return refused(": " + store::os_error_text(errno));
  std::error_code ec;
  fs::path resolved = fs::read_symlink(descriptor_path(fd.get()), ec);
  if (ec) return refused(": " + store::os_error_text(ec.value()));
  const fs::path canonical_folder = fs::canonical(folder, ec);
  if (ec) return std::unexpected(store::read_failure(folder, store::os_error_text(ec.value())));
  if (!starts_with_components(resolved, canonical_folder)) return refused(" is outside the Vellumo data folder");
  return DataFolderFile(fd.release(), std::move(resolved));
}

std::expected<fs::path, std::string> check_inside_data_dir(const state::AppHandle& app, std::string_view path) {
  auto file = open_inside_data_dir(app, path);
  if (!file) return std::unexpected(std::move(file.error()));
  return file->resolved();
}

std::expected<std::string, std::string> read_pack_file_text(const DataFolderFile& file) {
  // Opening the descriptor's own name opens the checked file itself, never a path
  // looked up again.
  Descriptor fd(::open(descriptor_path(file.fd()).c_str(), kReadFlags));
  if (fd.get() < 0) return std::unexpected(store::read_failure(file.resolved(), store::os_error_text(errno)));
  auto text = read_capped_text(fd.get());
  if (!text) return std::unexpected(store::read_failure(file.resolved(), text.error()));
  return std::move(*text);
}

fs::path generated_dir(const fs::path& packs_folder) { return packs_folder / "generated"; }

std::expected<fs::path, std::string> create_generated_file(const state::AppHandle& app, std::string_view content) {
  const fs::path folder = generated_dir(store::packs_dir(app));
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(store::os_error_text(ec.value()));
  const std::uint64_t seconds = whole_seconds_since_1970(app.clock());
  return create_at_free_name([&] { return free_generated_path(folder, seconds); }, content, app.clock());
}

std::string export_file_name(std::string_view pack_name) { return pack_file_stem(pack_name) + ".json"; }

std::expected<void, std::string> write_export_file(const fs::path& chosen, std::string_view text,
                                                   platform::Clock& clock) {
  auto written = store::write_atomic(chosen, text, clock);
  if (!written) return std::unexpected(store::read_failure(chosen, written.error()));
  return {};
}

std::expected<std::string, std::string> read_import_text(const fs::path& chosen) {
  Descriptor fd(::open(chosen.c_str(), kReadFlags));
  if (fd.get() < 0) return std::unexpected(store::os_error_text(errno));
  return read_capped_text(fd.get());
}

}  // namespace vellumo::packs
