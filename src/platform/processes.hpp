#pragma once
// Process privilege levels, so that a paste is not typed into a window whose
// process runs with more privileges than this one (the desktop would drop it).
//
// Threading: safe from any thread.
#include <cstdint>
#include <optional>

#include "platform/window_id.hpp"

namespace vellumo::platform {

// How far a process could be inspected.
enum class ProcessAccess {
  Opened,        // the process could be opened for query; see `level`
  AccessDenied,  // the desktop refused the query for lack of rights
  Failed,        // the process could not be opened for another reason (e.g. it has exited)
};

struct ProcessLevel {
  ProcessAccess access = ProcessAccess::Failed;
  // The integrity level, compared as an unsigned number; nullopt when the process
  // was opened but its level could not be read.
  std::optional<std::uint32_t> level;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // This process's own level; nullopt where the desktop has no such levels (X11),
  // which makes every target count as open.
  virtual std::optional<std::uint32_t> own_integrity_level() = 0;
  virtual ProcessLevel process_integrity_level(ProcessId process) = 0;
};

}  // namespace vellumo::platform
