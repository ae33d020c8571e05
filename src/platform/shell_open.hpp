#pragma once
// Handing things to the user's desktop: a link to its default handler, a folder
// or a file to its file manager. None of these waits for the handler, and none
// goes through a command shell.
//
// Threading: main thread.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vellumo::platform {

class ShellOpen {
 public:
  virtual ~ShellOpen() = default;
  // Opens the link in its default handler. The error is the handler start's
  // numeric answer (an errno or an exit status), which portable code words.
  virtual std::expected<void, int> shell_open(std::string_view url) = 0;
  // Shows the folder in the file manager; the error is the system's text.
  virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
  // Shows the file selected in its folder (or the folder, where the file manager
  // cannot select); the error is the system's text.
  virtual std::expected<void, std::string> show_item(const std::filesystem::path& file) = 0;
};

}  // namespace vellumo::platform
