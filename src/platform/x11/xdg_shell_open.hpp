#pragma once
// platform::ShellOpen on a freedesktop desktop: links and folders go to xdg-open,
// started with an argument vector (never through a shell); a folder is shown and a
// file selected through the file manager's D-Bus interface
// (org.freedesktop.FileManager1 ShowFolders / ShowItems) where one answers, else the
// folder is opened with xdg-open.
//
// Threading: main thread.
#include "platform/shell_open.hpp"

namespace vellumo::platform::x11 {

class XdgShellOpen final : public ShellOpen {
 public:
  std::expected<void, int> shell_open(std::string_view url) override;
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;
  std::expected<void, std::string> show_item(const std::filesystem::path& file) override;

  // A file manager that has to start first may take a moment to answer.
  static constexpr int kFileManagerTimeoutMs = 3000;
};

}  // namespace vellumo::platform::x11
