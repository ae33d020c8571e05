/*
 * Checks that locks are taken in a fixed order per thread and that a breach is reported with the
 * names of both locks. In AppState, store_lock comes before revision_counter and notices, and
 * revision_counter may not be taken under notices. Most breaches are observed by swapping the
 * failure hook for one that throws; the death test leaves the default hook in place and expects
 * the process to end.
 */
#include "state/checked_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "state/app_state.hpp"

namespace vellumo::state {
namespace {

struct Violation : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Turns a violation into an exception for the duration of a test.
class ThrowingHook {
 public:
  // Keeps the hook it replaces, so that the destructor can put it back for later tests, even when
  // a test leaves early.
  ThrowingHook() : previous_(set_lock_failure_hook([](const std::string& m) { throw Violation(m); })) {}
  ~ThrowingHook() { set_lock_failure_hook(previous_); }

 private:
  LockFailureHook previous_;
};

// Gives the violation's message, or an empty string if fn broke no rule. Other exceptions pass
// through.
std::string violation_of(auto&& fn) {
  try {
    fn();
  } catch (const Violation& v) {
    return v.what();
  }
  return "";
}

TEST(CheckedMutex, AllowedOrders) {
  AppState state;
  {
    std::lock_guard store(state.store_lock);
    EXPECT_TRUE(state.store_lock.held_by_this_thread());
    // Each with() lets go of its lock on return, so revision_counter is not taken under notices
    // here.
    state.notices.with([](auto& q) { q.push_back({"k", "m"}); });
    state.revision_counter.with([](auto& r) { ++r; });
  }
  EXPECT_FALSE(state.store_lock.held_by_this_thread());
  EXPECT_EQ(state.revision_counter.with([](auto& r) { return r; }), 1u);

  // Released out of the order taken (unique_lock hands-off).
  std::unique_lock store(state.store_lock);
  std::unique_lock revision(state.revision_counter.mutex());
  // The lock taken first goes first while the other is still held, so the record of held locks
  // cannot be a plain stack. A stale entry for revision_counter would make the last lock below a
  // violation.
  store.unlock();
  revision.unlock();
  std::lock_guard again(state.store_lock);
}

TEST(CheckedMutex, ViolationsNameBothLocks) {
  ThrowingHook hook;
  AppState state;
  {
    std::lock_guard store(state.store_lock);
    // The check has to come before the real lock: a thread waiting for a mutex it already holds
    // would never wake.
    EXPECT_EQ(violation_of([&] { state.store_lock.lock(); }),
              "lock order violation: 'store_lock' taken again by the thread that holds 'store_lock'");
  }
  state.notices.with([&](auto&) {
    EXPECT_EQ(violation_of([&] { state.store_lock.lock(); }),
              "lock order violation: 'store_lock' taken while holding 'notices'");
    EXPECT_EQ(violation_of([&] { state.revision_counter.with([](auto&) {}); }),
              "lock order violation: 'revision_counter' taken while holding 'notices'");
  });
  // Nothing was left taken by a refused lock.
  EXPECT_FALSE(state.store_lock.held_by_this_thread());
  std::lock_guard store(state.store_lock);
}

TEST(CheckedMutex, OrderIsPerThread) {
  AppState state;
  std::lock_guard store(state.store_lock);
  // The main thread keeps store_lock until after join(), so this thread must get notices without
  // needing store_lock, or neither would finish.
  std::thread other([&] { state.notices.with([](auto& q) { q.clear(); }); });
  other.join();
}

// GoogleTest runs suites named DeathTest ahead of the others. Each statement dies in a child
// process, so the locks it takes are never held in this one and the second statement starts with
// none taken. The pattern is looked for in the child's error output, so the default hook must
// print the message before it aborts.
TEST(CheckedMutexDeathTest, DefaultHookAborts) {
  AppState state;
  EXPECT_DEATH(
      {
        std::lock_guard notices(state.notices.mutex());
        state.store_lock.lock();
      },
      "'store_lock' taken while holding 'notices'");
  EXPECT_DEATH(
      {
        state.store_lock.lock();
        state.store_lock.lock();
      },
      "'store_lock' taken again");
}

}  // namespace
}  // namespace vellumo::state
