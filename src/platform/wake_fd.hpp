#pragma once
// A descriptor that wakes a thread waiting in poll(): another thread signals it, the
// woken one drains it and then looks at what it was woken for (a queue, a stop flag).
// A kernel counter (eventfd): signals before a drain add up to one wake.
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/unique_fd.hpp"

namespace vellumo::platform {

class WakeFd {
 public:
  WakeFd() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  int get() const { return fd_.get(); }
  bool valid() const { return fd_.valid(); }

  void signal() const {
    const std::uint64_t one = 1;
    // Fails only when the counter is full, and a full counter wakes the poller anyway.
    (void)!::write(fd_.get(), &one, sizeof one);
  }

  void drain() const {
    std::uint64_t count = 0;
    // Fails only when nothing was signalled since the last drain.
    (void)!::read(fd_.get(), &count, sizeof count);
  }

 private:
  UniqueFd fd_;
};

}  // namespace vellumo::platform
