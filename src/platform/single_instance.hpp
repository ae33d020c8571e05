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
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform {

// Longest message carried; longer ones are refused by the sender and the receiver.
inline constexpr std::size_t kMaxInstanceMessage = 64 * 1024;

// How long an update's new copy may take over from the old one (hand_on): the old
// copy takes no launches from then on, the new one only once its start is done. A
// message sent meanwhile waits in the shared socket for whichever copy takes it.
inline constexpr std::chrono::seconds kHandOverLimit{30};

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

// What a process started now inherits to hold the identifier together with this
// one: the descriptors, and the environment entry that names them to it.
struct Succession {
  std::vector<int> descriptors;
  std::string environment;  // "NAME=VALUE"; empty when nothing is handed on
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
  // does, waiting for it to be taken as long as a hand-over may last (kHandOverLimit),
  // then waits up to `wait_for_end` until that process has given the identifier up,
  // or has answered. NotRunning, with nothing sent, when no process holds it.
  virtual std::expected<RunningReply, std::string> message_running(std::string_view id, std::string_view message,
                                                                   std::chrono::milliseconds wait_for_end) = 0;
  // The first process, on the main thread, while `on_message` runs: the number of the
  // later launch whose message it handles (0 outside the callback). Numbers are
  // never reused within a process.
  virtual std::uint64_t message_caller() const = 0;
  // The first process, on the main thread: `answer` goes to the later launch `caller`
  // when it still waits in message_running for this process to end; it then stops
  // waiting. Every other launch waits on for an answer of its own, or the end.
  virtual void answer_waiting(std::uint64_t caller, std::string_view answer) = 0;
  // Gives the identifier up. Main thread; nothing when not claimed.
  virtual void release() = 0;
  // For an update's new executable: stops taking launches but keeps the identifier,
  // and gives what the new process inherits to hold it as well and take the launches
  // from then on. The identifier is never free while one process hands over to the
  // other, so a launch or a `--quit` made meanwhile waits for whichever of the two
  // takes launches next. Main thread; nothing to hand on when not claimed.
  virtual Succession hand_on() = 0;
  // Takes launches again after hand_on (the new process did not start). Main thread.
  virtual void take_back() = 0;
};

}  // namespace vellumo::platform
