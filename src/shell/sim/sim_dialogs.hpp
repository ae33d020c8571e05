#pragma once
// Scripted file dialogs: each dialog takes the next scripted answer of its kind;
// without one it is cancelled. Requests are recorded.
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialogs.hpp"

namespace vellumo::shell::sim {

struct DialogRequest {
  bool save = false;
  FileFilter filter;
  std::string proposed_name;  // save dialogs only
};

class SimDialogs final : public Dialogs {
 public:
  using Answer = std::expected<std::optional<std::filesystem::path>, std::string>;

  Answer open_file(const FileFilter& filter) override;
  Answer save_file(const FileFilter& filter, const std::string& proposed_name) override;

  // A path, nullopt for a cancel, or an error.
  void script_open(Answer answer);
  void script_save(Answer answer);
  std::vector<DialogRequest> requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<Answer> opens_;
  std::deque<Answer> saves_;
  std::vector<DialogRequest> requests_;
};

}  // namespace vellumo::shell::sim
