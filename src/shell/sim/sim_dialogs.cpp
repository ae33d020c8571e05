/*
 * Answers file dialogs from two first-in, first-out queues, one for opening and one for saving,
 * which script_open and script_save fill beforehand. One mutex guards both queues and the request
 * log, so scripting, asking and reading back may happen on different threads.
 */
#include "shell/sim/sim_dialogs.hpp"

namespace vellumo::shell::sim {

SimDialogs::Answer SimDialogs::open_file(const FileFilter& filter) {
  std::lock_guard lock(mutex_);
  requests_.push_back(DialogRequest{false, filter, {}});
  // The request is logged by now, so a cancelled dialog shows in requests() too.
  if (opens_.empty()) return std::optional<std::filesystem::path>{};
  Answer a = std::move(opens_.front());
  opens_.pop_front();
  return a;
}

SimDialogs::Answer SimDialogs::save_file(const FileFilter& filter, const std::string& proposed_name) {
  std::lock_guard lock(mutex_);
  requests_.push_back(DialogRequest{true, filter, proposed_name});
  if (saves_.empty()) return std::optional<std::filesystem::path>{};
  Answer a = std::move(saves_.front());
  saves_.pop_front();
  return a;
}

void SimDialogs::script_open(Answer answer) {
  std::lock_guard lock(mutex_);
  opens_.push_back(std::move(answer));
}

void SimDialogs::script_save(Answer answer) {
  std::lock_guard lock(mutex_);
  saves_.push_back(std::move(answer));
}

std::vector<DialogRequest> SimDialogs::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vellumo::shell::sim
