#pragma once
// Simulated link and file-manager hand-off: records what was opened; failures on demand.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_open.hpp"

namespace vellumo::platform::sim {

class SimShellOpen final : public ShellOpen {
 public:
  std::expected<void, int> shell_open(std::string_view url) override;
  std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;
  std::expected<void, std::string> show_item(const std::filesystem::path& file) override;

  // Until reset with nullopt, every call of that kind fails with the value given.
  void fail_shell_open(std::optional<int> code);
  void fail_open_folder(std::optional<std::string> text);
  void fail_show_item(std::optional<std::string> text);

  // Attempts, failed ones included.
  std::vector<std::string> opened_urls() const;
  std::vector<std::filesystem::path> opened_folders() const;
  std::vector<std::filesystem::path> shown_items() const;

 private:
  mutable std::mutex mutex_;
  std::optional<int> url_error_;
  std::optional<std::string> folder_error_;
  std::optional<std::string> item_error_;
  std::vector<std::string> urls_;
  std::vector<std::filesystem::path> folders_;
  std::vector<std::filesystem::path> items_;
};

}  // namespace vellumo::platform::sim
