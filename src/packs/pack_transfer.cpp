#include "packs/pack_transfer.hpp"

#include <chrono>
#include <system_error>

#include "packs/file_moves.hpp"
#include "packs/file_naming.hpp"
#include "store/data_dir.hpp"
#include "store/os_error.hpp"
#include "store/read_file.hpp"
#include "store/write_atomic.hpp"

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

}  // namespace

std::expected<fs::path, std::string> check_inside_data_dir(const state::AppHandle& app, std::string_view path) {
  const fs::path folder = store::data_dir(app);
  std::error_code ec;
  const fs::path resolved = fs::canonical(fs::path(path), ec);
  if (ec) {
    std::string out(path);
    out += ": ";
    out += store::os_error_text(ec.value());
    return std::unexpected(std::move(out));
  }
  const fs::path canonical_folder = fs::canonical(folder, ec);
  if (ec) return std::unexpected(store::read_failure(folder, store::os_error_text(ec.value())));
  if (!starts_with_components(resolved, canonical_folder)) {
    std::string out(path);
    out += " is outside the Vellumo data folder";
    return std::unexpected(std::move(out));
  }
  return resolved;
}

std::expected<std::string, std::string> read_pack_file_text(const fs::path& resolved) {
  auto text = store::read_text_file(resolved);
  if (!text) return std::unexpected(store::read_failure(resolved, text.error().reason));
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
  auto text = store::read_text_file(chosen);
  if (!text) return std::unexpected(std::move(text.error().reason));
  return std::move(*text);
}

}  // namespace vellumo::packs
