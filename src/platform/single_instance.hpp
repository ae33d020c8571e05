#pragma once
// One running instance per user: the first process claims the identifier and
// receives the messages of later launches; a later launch hands its message over
// and ends. The message's content (working folder and arguments) is encoded and
// decoded by portable code; this carries bytes, bounded in size.
//
// Threading: claim on the main thread before the event loop runs; the message
// callback runs on the main thread.
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace vellumo::platform {

// Longest message carried; longer ones are refused by the sender and the receiver.
inline constexpr std::size_t kMaxInstanceMessage = 64 * 1024;

enum class InstanceRole {
  First,      // this process now owns the identifier and will receive messages
  HandedOver, // another process owns it and has received `message`; exit now
};

// What became of the running process that message_running asked.
enum class RunningCopy {
  NotRunning,    // none held the identifier; nothing was sent
  Ended,         // it took the message and gave the identifier up within the wait
  StillRunning,  // it took the message and still holds the identifier
  Answered,      // it took the message and answered (answer_waiting) instead of ending
};

struct RunningReply {
  RunningCopy copy = RunningCopy::NotRunning;
  // What the running process answered, with Answered.
  std::string answer;
};

class SingleInstance {
 public:
  virtual ~SingleInstance() = default;
  // The error is the user's sentence for a claim that could neither be made nor
  // handed over (e.g. the runtime folder is unusable).
  virtual std::expected<InstanceRole, std::string> claim(std::string_view id, std::string_view message,
                                                         std::function<void(std::string message)> on_message) = 0;
  // For a launch that only asks the running process something (`--quit`) and must
  // never become the first instance itself: hands `message` over as a later launch
  // does, then waits up to `wait_for_end` until that process has given the
  // identifier up, or has answered. NotRunning, with nothing sent, when no process
  // holds it.
  virtual std::expected<RunningReply, std::string> message_running(std::string_view id, std::string_view message,
                                                                   std::chrono::milliseconds wait_for_end) = 0;
  // The first process, on the main thread: `answer` goes to every later launch still
  // waiting in message_running for this process to end, which then stops waiting.
  virtual void answer_waiting(std::string_view answer) = 0;
  // Gives the identifier up, so that a process started now becomes the first
  // instance (an update's new executable). Main thread; nothing when not claimed.
  virtual void release() = 0;
  // True when another process holds the identifier and takes launches on it (an
  // update's new executable has started and made itself the first instance). Any
  // thread; it only looks, so a launch made meanwhile is neither held up nor taken.
  virtual bool held_by_another(std::string_view id) = 0;
};

}  // namespace vellumo::platform
