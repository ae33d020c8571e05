#include "platform/sim/sim_shell_open.hpp"

namespace vellumo::platform::sim {

std::expected<void, int> SimShellOpen::shell_open(std::string_view url) {
  std::lock_guard lock(mutex_);
  urls_.emplace_back(url);
  if (url_error_) return std::unexpected(*url_error_);
  return {};
}

std::expected<void, std::string> SimShellOpen::open_folder(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(folder);
  if (folder_error_) return std::unexpected(*folder_error_);
  return {};
}

std::expected<void, std::string> SimShellOpen::show_item(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  items_.push_back(file);
  if (item_error_) return std::unexpected(*item_error_);
  return {};
}

void SimShellOpen::fail_shell_open(std::optional<int> code) {
  std::lock_guard lock(mutex_);
  url_error_ = code;
}

void SimShellOpen::fail_open_folder(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  folder_error_ = std::move(text);
}

void SimShellOpen::fail_show_item(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  item_error_ = std::move(text);
}

std::vector<std::string> SimShellOpen::opened_urls() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

std::vector<std::filesystem::path> SimShellOpen::opened_folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

std::vector<std::filesystem::path> SimShellOpen::shown_items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

}  // namespace vellumo::platform::sim
