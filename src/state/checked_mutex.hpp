#pragma once
// A mutex that knows its place in the program's lock order. Every build checks, on
// each lock, that the calling thread holds no lock of the same or a later rank: a
// same-thread re-lock and the store lock taken inside an inner lock (snapshot,
// target, revision, notices, pending update) are caught at once instead of
// deadlocking later. A violation calls the failure hook with a message naming both
// locks; the default hook writes it to standard error and aborts.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vellumo::state {

// Locks are taken in increasing rank. The store lock is the outermost; each inner
// lock is held only for a short read or update and takes nothing after it.
enum class LockRank : int {
  Store = 0,
  Clipboard = 5,
  Snapshot = 10,
  Target = 20,
  Revision = 30,
  WrittenLibrary = 35,
  PopupRead = 37,
  Notices = 40,
  PackFileMarks = 45,
  HeldPackFiles = 47,
  PendingUpdate = 50,
  QuitCallers = 55,
};

// Called with the violation's message. The default writes it to standard error and
// aborts; a test may install one that throws, which unwinds out of lock() before
// anything was taken.
using LockFailureHook = void (*)(const std::string& message);

namespace detail {

[[noreturn]] inline void default_lock_failure(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

inline LockFailureHook& lock_failure_hook() {
  static LockFailureHook hook = &default_lock_failure;
  return hook;
}

struct HeldLock {
  const void* mutex;
  const char* name;
  LockRank rank;
};

// The locks this thread holds, in the order taken.
inline std::vector<HeldLock>& held_locks() {
  thread_local std::vector<HeldLock> held;
  return held;
}

[[noreturn]] inline void fail_lock(const std::string& message) {
  lock_failure_hook()(message);
  // A hook must not return into a lock that would deadlock or break the order.
  default_lock_failure(message);
}

}  // namespace detail

// Replaces the failure hook; returns the previous one.
inline LockFailureHook set_lock_failure_hook(LockFailureHook hook) {
  return std::exchange(detail::lock_failure_hook(), hook ? hook : &detail::default_lock_failure);
}

class CheckedMutex {
 public:
  CheckedMutex(const char* name, LockRank rank) : name_(name), rank_(rank) {}
  CheckedMutex(const CheckedMutex&) = delete;
  CheckedMutex& operator=(const CheckedMutex&) = delete;

  void lock() {
    check_order();
    mutex_.lock();
    detail::held_locks().push_back({this, name_, rank_});
  }

  bool try_lock() {
    check_order();
    if (!mutex_.try_lock()) return false;
    detail::held_locks().push_back({this, name_, rank_});
    return true;
  }

  void unlock() {
    auto& held = detail::held_locks();
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
      if (it->mutex == this) {
        held.erase(std::next(it).base());
        mutex_.unlock();
        return;
      }
    }
    detail::fail_lock(std::string("lock order violation: '") + name_ +
                      "' released by a thread that does not hold it");
  }

  // True when the calling thread holds this mutex (for assertions in callers that
  // must run under it).
  bool held_by_this_thread() const {
    for (const auto& h : detail::held_locks())
      if (h.mutex == this) return true;
    return false;
  }

  const char* name() const { return name_; }
  LockRank rank() const { return rank_; }

 private:
  void check_order() const {
    for (const auto& h : detail::held_locks()) {
      if (h.mutex == this)
        detail::fail_lock(std::string("lock order violation: '") + name_ +
                          "' taken again by the thread that holds '" + h.name + "'");
      if (static_cast<int>(h.rank) >= static_cast<int>(rank_))
        detail::fail_lock(std::string("lock order violation: '") + name_ + "' taken while holding '" +
                          h.name + "'");
    }
  }

  std::mutex mutex_;
  const char* name_;
  LockRank rank_;
};

// A value reachable only under its own checked mutex.
template <class T>
class Guarded {
 public:
  Guarded(const char* name, LockRank rank, T value = T{}) : mutex_(name, rank), value_(std::move(value)) {}

  // Runs fn(value) under the lock and returns its result.
  template <class Fn>
  decltype(auto) with(Fn&& fn) {
    std::lock_guard lock(mutex_);
    return std::forward<Fn>(fn)(value_);
  }

  CheckedMutex& mutex() { return mutex_; }

 private:
  CheckedMutex mutex_;
  T value_;
};

}  // namespace vellumo::state
