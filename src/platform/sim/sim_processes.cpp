#include "platform/sim/sim_processes.hpp"

namespace vellumo::platform::sim {

std::optional<std::uint32_t> SimProcesses::own_integrity_level() {
  std::lock_guard lock(mutex_);
  return own_;
}

ProcessLevel SimProcesses::process_integrity_level(ProcessId process) {
  std::lock_guard lock(mutex_);
  queries_.push_back(process);
  auto it = table_.find(process);
  if (it == table_.end()) return ProcessLevel{ProcessAccess::Failed, std::nullopt};
  return it->second;
}

void SimProcesses::set_own_level(std::optional<std::uint32_t> level) {
  std::lock_guard lock(mutex_);
  own_ = level;
}

void SimProcesses::set_process(ProcessId process, ProcessLevel level) {
  std::lock_guard lock(mutex_);
  table_[process] = level;
}

void SimProcesses::set_process_level(ProcessId process, std::uint32_t level) {
  set_process(process, ProcessLevel{ProcessAccess::Opened, level});
}

std::vector<ProcessId> SimProcesses::queries() const {
  std::lock_guard lock(mutex_);
  return queries_;
}

}  // namespace vellumo::platform::sim
