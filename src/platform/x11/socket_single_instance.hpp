#pragma once
// platform::SingleInstance through a Unix socket. The first process of an identifier
// holds a lock file and listens on a socket, both in a folder only its user can
// enter ($XDG_RUNTIME_DIR/<identifier>, mode 0700; <cache home>/<identifier> where
// the session has no runtime folder). A later launch finds the lock
// taken, connects, checks that the socket and the process behind it are its own
// user's (file owner and SO_PEERCRED), sends its message (a length and the bytes,
// at most kMaxInstanceMessage) and waits for the first process to confirm it.
//
// The first process checks each caller's user the same way, reads each message
// with a time limit without ever blocking the main loop, and hands it to the
// callback on `main_context`.
//
// Threading: claim on the main thread before the loop runs; messages arrive on
// `main_context`.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/single_instance.hpp"
#include "platform/unique_fd.hpp"
#include "platform/x11/glib_ptr.hpp"

namespace vellumo::platform::x11 {

class SocketSingleInstance final : public SingleInstance {
 public:
  SocketSingleInstance(std::string product_name, GMainContext* main_context);
  ~SocketSingleInstance() override;
  SocketSingleInstance(const SocketSingleInstance&) = delete;
  SocketSingleInstance& operator=(const SocketSingleInstance&) = delete;

  std::expected<InstanceRole, std::string> claim(std::string_view id, std::string_view message,
                                                 std::function<void(std::string message)> on_message) override;
  std::expected<RunningReply, std::string> message_running(std::string_view id, std::string_view message,
                                                           std::chrono::milliseconds wait_for_end) override;
  // Each delivered caller's connection stays open until it hangs up or kAnswerHold
  // has passed: a `vellumo --quit` waiting on it gets the answer to its own message
  // there.
  std::uint64_t message_caller() const override { return message_caller_; }
  void answer_waiting(std::uint64_t caller, std::string_view answer) override;
  void release() override;
  Succession hand_on() override;
  void take_back() override;

  // The folder that holds the identifier's lock and socket.
  static std::filesystem::path instance_folder(std::string_view id);
  static constexpr const char* kSocketName = "instance.socket";
  static constexpr const char* kLockName = "instance.lock";
  // Names the lock and the listening socket a process inherits from hand_on
  // ("<lock>,<socket>"); claim takes them instead of making its own.
  static constexpr const char* kInheritedVariable = "VELLUMO_INSTANCE_FDS";

  // The first process may still be setting up its socket: keep trying this long.
  static constexpr std::chrono::milliseconds kConnectWait{2000};
  // How long a later launch waits for the first process to take its message; a
  // `--quit` (message_running) waits longer, through an update's hand-over.
  static constexpr std::chrono::milliseconds kAnswerWait{5000};
  static constexpr std::chrono::milliseconds kQuitTakenWait = kHandOverLimit + kAnswerWait;
  // A caller that has not sent its whole message by then is dropped.
  static constexpr std::chrono::milliseconds kReadLimit{5000};

  // At most this many callers are read at once; a further one pushes out the one
  // that has waited longest (a real launch sends at once, a silent one only waits),
  // so a flood of silent connections can neither use up descriptors nor lock out
  // a real launch.
  static constexpr std::size_t kMaxCallers = 32;
  // How long a delivered caller can still be answered.
  static constexpr std::chrono::milliseconds kAnswerHold{10000};

  struct Reader;  // one caller's message being read (internal)
  struct Waiting;  // a delivered caller that may still be answered (internal)
  void drop(Reader* reader);
  void forget(Waiting* waiting);
  void accept_callers();
  // Logs a dropped caller, once until a message gets through again: a flood of
  // connections would otherwise push every other line out of the log.
  void note_drop(std::string_view what);

 private:
  std::expected<InstanceRole, std::string> hand_over(const std::filesystem::path& socket_path,
                                                     std::string_view message);
  // Sends the message and waits for its confirmation; the connection stays open for
  // an answer.
  std::expected<UniqueFd, std::string> send_message(const std::filesystem::path& socket_path,
                                                    std::string_view message, std::chrono::milliseconds taken_wait);
  // Keeps the delivered caller's connection for an answer; returns its number.
  std::uint64_t keep_waiting(UniqueFd fd);
  std::expected<void, std::string> listen_on(const std::filesystem::path& socket_path);
  // Takes the lock and socket handed on by the process this one replaces, when the
  // environment names them and they are this identifier's; false otherwise.
  bool take_inherited(const std::filesystem::path& lock_path, const std::filesystem::path& socket_path);
  void watch_listener();

  std::string product_name_;
  GMainContext* main_context_;
  std::function<void(std::string)> on_message_;
  UniqueFd lock_fd_;
  UniqueFd listen_fd_;
  std::filesystem::path socket_path_;
  GSourcePtr accept_source_;
  std::list<std::unique_ptr<Reader>> readers_;
  std::list<std::unique_ptr<Waiting>> waiting_;
  std::uint64_t last_caller_ = 0;
  std::uint64_t message_caller_ = 0;  // while on_message_ runs
  bool drop_noted_ = false;
  bool inherited_ = false;  // the socket came from the process before (take_inherited)
};

}  // namespace vellumo::platform::x11
