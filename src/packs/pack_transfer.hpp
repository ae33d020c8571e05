#pragma once
// The file side of the pack file commands: reading a file that lives in the data
// folder (a pack file, a scratch pack), making a scratch pack file in the packs
// folder's "generated" folder, and the plain reads and writes of pack JSON that the
// user exports or imports through the file dialogs. Each returns the exact sentence
// its command replies.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.hpp"
#include "state/app_handle.hpp"

namespace vellumo::packs {

// A file of the data folder that the page named, opened and checked. The descriptor
// (O_PATH: it grants no reading by itself) pins the very file the check looked at, so
// a link swapped in under the same name afterwards cannot lead the read anywhere else.
class DataFolderFile {
 public:
  DataFolderFile(int fd, std::filesystem::path resolved) : fd_(fd), resolved_(std::move(resolved)) {}
  ~DataFolderFile();
  DataFolderFile(DataFolderFile&& other) noexcept;
  DataFolderFile& operator=(DataFolderFile&&) = delete;
  DataFolderFile(const DataFolderFile&) = delete;
  DataFolderFile& operator=(const DataFolderFile&) = delete;

  int fd() const { return fd_; }
  // The real path of the opened file (links resolved), inside the data folder.
  const std::filesystem::path& resolved() const { return resolved_; }

 private:
  int fd_;
  std::filesystem::path resolved_;
};

// Opens the path the page gave (links followed, as the user made them) and accepts it
// only when the file actually opened lies inside the data folder: the real path of
// the descriptor is compared with the data folder's, whole components, letter case
// included; the folder itself counts. Fails with "<path as given>: <reason>" when it
// cannot be opened (it does not exist), "<data folder>: <reason>" when the folder
// cannot be resolved, and "<path as given> is outside the Vellumo data folder".
std::expected<DataFolderFile, std::string> open_inside_data_dir(const state::AppHandle& app, std::string_view path);

// The same check, for callers that need only the resolved path.
std::expected<std::filesystem::path, std::string> check_inside_data_dir(const state::AppHandle& app,
                                                                        std::string_view path);

// The largest file the pack commands read; a pack of many thousand prompts stays
// well below it, and a page never has to hold more.
inline constexpr std::size_t kMaxPackTextBytes = std::size_t{16} << 20;
inline constexpr std::string_view kPackTextTooLarge = "the file is larger than 16 MiB, too large for a pack";

// The file's whole text, a byte-order mark included; "<resolved path>: <reason>" on
// failure ("stream did not contain valid UTF-8" for a file that is not UTF-8,
// kPackTextTooLarge beyond kMaxPackTextBytes).
std::expected<std::string, std::string> read_pack_file_text(const DataFolderFile& file);

// The scratch folder: "generated" inside the packs folder.
std::filesystem::path generated_dir(const std::filesystem::path& packs_folder);

// Writes `content` to a new scratch file "generated-<seconds>.json" (then "-2", ...)
// named after the wall clock's whole seconds since 1970 (0 before it); never replaces
// a file. The new file's path, or the bare operating-system text.
std::expected<std::filesystem::path, std::string> create_generated_file(const state::AppHandle& app,
                                                                        std::string_view content);

// The file name the save dialog proposes for a pack: "<pack_file_stem>.json".
std::string export_file_name(std::string_view pack_name);

// Writes the exported text, unchanged, to the chosen path (write_atomic: a file there
// is replaced whole or kept). Fails with "<path>: <reason>".
std::expected<void, std::string> write_export_file(const std::filesystem::path& chosen, std::string_view text,
                                                   platform::Clock& clock);

// The chosen file's whole text, unchanged; fails with the reason alone ("stream did
// not contain valid UTF-8" for a file that is not UTF-8, kPackTextTooLarge beyond
// kMaxPackTextBytes).
std::expected<std::string, std::string> read_import_text(const std::filesystem::path& chosen);

}  // namespace vellumo::packs
