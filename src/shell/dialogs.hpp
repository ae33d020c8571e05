#pragma once
// Native open and save file dialogs.
//
// Threading: call from a thread other than the main thread (the asynchronous
// commands do); the call waits until the user closes the dialog.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellumo::shell {

struct FileFilter {
  std::string name;                     // "JSON pack"
  std::vector<std::string> extensions;  // without the dot: {"json"}
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen file, nullopt when the user cancelled; the error is the shell's text.
  virtual std::expected<std::optional<std::filesystem::path>, std::string> open_file(const FileFilter& filter) = 0;
  virtual std::expected<std::optional<std::filesystem::path>, std::string> save_file(
      const FileFilter& filter, const std::string& proposed_name) = 0;
};

}  // namespace vellumo::shell
