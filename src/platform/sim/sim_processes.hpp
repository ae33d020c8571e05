#pragma once
// Simulated integrity levels: the program's own level and a table per process.
// Processes not in the table cannot be opened (as if they had exited).
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/processes.hpp"

namespace vellumo::platform::sim {

// Common levels, for readable tests.
inline constexpr std::uint32_t kMediumLevel = 0x2000;
inline constexpr std::uint32_t kHighLevel = 0x3000;

class SimProcesses final : public Processes {
 public:
  std::optional<std::uint32_t> own_integrity_level() override;
  ProcessLevel process_integrity_level(ProcessId process) override;

  // Starts unknown (nullopt), as on a desktop without levels.
  void set_own_level(std::optional<std::uint32_t> level);
  void set_process(ProcessId process, ProcessLevel level);
  // Shorthand for an openable process at `level`.
  void set_process_level(ProcessId process, std::uint32_t level);
  std::vector<ProcessId> queries() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint32_t> own_;
  std::map<ProcessId, ProcessLevel> table_;
  std::vector<ProcessId> queries_;
};

}  // namespace vellumo::platform::sim
