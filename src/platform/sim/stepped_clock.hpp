#pragma once
// Real threads on a clock that moves only when told: the page-test host runs the
// program's workers (paste worker, manager build and release, quit watchdog) as the
// program does, on threads of their own, while time stands still until the test
// advances it. A worker started through SteppedSpawner that sleeps waits until the
// clock reaches its wake time; advance() wakes the sleepers one at a time in the order
// they are due and waits until each has run to its next sleep or its end, so what
// happens between two advances is the same on every run. Workers run one at a time:
// a new worker starts at the next settle() or advance(), after those started before
// it have run to a sleep or ended (so a worker never races the thread that started
// it; that thread must not wait for a worker it started).
//
//   SteppedClock clock;
//   SteppedSpawner spawner(clock);
//   spawner.spawn("paste", [&] { clock.sleep_for(80ms); send(); });
//   clock.settle();              // the worker now sleeps; nothing was sent
//   clock.advance(80ms);         // the worker has sent and ended when this returns
//
// A sleep on a thread the spawner did not start (the host's main thread) moves time
// forward at once, as on the virtual clock; sleepers that became due meanwhile wake
// at the next settle() or advance().
//
// Threading: safe from any thread. settle() and advance() are for one driving
// thread (never a worker).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/spawner.hpp"

namespace vellumo::platform::sim {

class SteppedClock final : public Clock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  using WallTime = std::chrono::system_clock::time_point;

  // Starts where the virtual clock starts: wall time 2025-03-07 09:05:02 UTC.
  SteppedClock();

  SteadyTime now() const override;
  WallTime wall_now() const override;
  void sleep_for(std::chrono::nanoseconds duration) override;

  // Waits (in real time, up to `limit`) until every worker sleeps or has ended, waking
  // sleepers that are already due. False when a worker is still running at the limit:
  // it waits on something other than the clock.
  bool settle(std::chrono::milliseconds limit = kSettleLimit);
  // Moves time forward by `duration`, waking sleepers at their due moments in order
  // and settling after each. False as for settle().
  bool advance(std::chrono::nanoseconds duration, std::chrono::milliseconds limit = kSettleLimit);
  // Wall time moves with steady time; it may also be set, backwards too.
  void set_wall(WallTime wall);

  // Workers that have started and not ended.
  std::size_t workers() const;
  // The sleeping workers' names with the time left until they wake, "paste 80ms".
  std::vector<std::string> sleepers() const;

  static constexpr std::chrono::milliseconds kSettleLimit{10'000};

 private:
  friend class SteppedSpawner;
  struct Sleeper {
    SteadyTime due;
    std::uint64_t order;
    std::string name;
    std::shared_ptr<bool> woken;
  };
  // A new worker waits for its turn like a sleeper due now.
  std::shared_ptr<bool> worker_queued(const std::string& name);
  void worker_not_started(const std::shared_ptr<bool>& turn);
  void wait_for_turn(const std::shared_ptr<bool>& turn);
  void worker_ended();
  // Runs the workers up to `target`; the lock is held by the caller's `lock`.
  bool run_until(std::unique_lock<std::mutex>& lock, SteadyTime target, std::chrono::milliseconds limit);
  void move_to_locked(SteadyTime target);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  SteadyTime now_;
  WallTime wall_;
  std::size_t workers_ = 0;  // started and not ended
  std::size_t running_ = 0;  // started, not ended and not sleeping
  std::uint64_t next_order_ = 0;
  std::vector<Sleeper> sleepers_;
};

// Starts jobs on real detached threads (through the system spawner, with its edge)
// that the clock follows. run_joined runs on a real thread the clock does not follow.
class SteppedSpawner final : public Spawner {
 public:
  explicit SteppedSpawner(SteppedClock& clock) : clock_(&clock) {}
  // Workers still asleep on the stepped clock wake only when a test moves time, so they
  // cannot be joined: they are left to the process, which the host ends without unwinding
  // them. Otherwise the threads are joined as usual.
  ~SteppedSpawner() override;
  bool spawn(std::string name, std::function<void()> job) override;
  std::expected<bool, std::string> run_joined(std::string name, std::size_t stack_bytes,
                                              std::function<void()> job) override;
  StopSignal& stop_signal() override { return inner_->stop_signal(); }
  void stop_and_join() override { inner_->stop_and_join(); }
  std::vector<std::string> started_names() const;

 private:
  SteppedClock* clock_;
  std::unique_ptr<Spawner> inner_ = new_system_spawner();
  mutable std::mutex mutex_;
  std::vector<std::string> started_;
};

}  // namespace vellumo::platform::sim
