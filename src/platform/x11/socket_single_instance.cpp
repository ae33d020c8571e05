#include "platform/x11/socket_single_instance.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/log.hpp"
#include "platform/system_error.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;
using namespace std::chrono_literals;

constexpr std::size_t kHeaderBytes = 4;
constexpr char kAck = 1;

bool valid_identifier(std::string_view id) {
  if (id.empty() || id.front() == '.' || id.size() > 200) return false;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

int remaining_ms(SteadyTime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// The uid of the process at the other end of a connected socket, or -1.
long peer_uid(int fd) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return -1;
  return static_cast<long>(cred.uid);
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

// Makes sure `folder` exists, is a real folder (no link), belongs to us and lets no
// one else in.
std::expected<void, std::string> private_folder(const std::filesystem::path& folder) {
  if (folder.is_relative()) return std::unexpected(std::string("There is no runtime or cache folder for the socket"));
  std::error_code ignored;  // the cache home may not exist yet; mkdir below reports a failure
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected("Couldn't create the folder " + folder.string() + ": " + system_error_text(errno));
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0) return std::unexpected(folder.string() + ": " + system_error_text(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(folder.string() + " isn't a folder");
  if (st.st_uid != ::geteuid()) return std::unexpected("The folder " + folder.string() + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected("Couldn't make the folder " + folder.string() + " private: " + system_error_text(errno));
  return {};
}

bool send_all(int fd, const char* data, std::size_t size, SteadyTime deadline) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

// ---- the first process's side --------------------------------------------------

// The sources go before the descriptor they watch is closed.
struct SocketSingleInstance::Reader {
  SocketSingleInstance* owner;
  UniqueFd fd;
  std::string buffer;
  GSourcePtr readable;
  GSourcePtr timeout;
};

// A caller whose message was delivered, kept until it hangs up, is answered, or its
// time is over.
struct SocketSingleInstance::Waiting {
  SocketSingleInstance* owner;
  std::uint64_t caller = 0;
  UniqueFd fd;
  GSourcePtr hangup;
  GSourcePtr timeout;
};

namespace {

gboolean on_caller_readable(gint, GIOCondition, gpointer data) {
  auto* reader = static_cast<SocketSingleInstance::Reader*>(data);
  char chunk[4096];
  while (true) {
    const ssize_t n = ::recv(reader->fd.get(), chunk, sizeof chunk, 0);
    if (n > 0) {
      reader->buffer.append(chunk, static_cast<std::size_t>(n));
      if (reader->buffer.size() > kHeaderBytes + kMaxInstanceMessage) break;  // more than announced is refused
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;  // wait for more
    break;  // the caller hung up
  }
  reader->owner->drop(reader);
  return G_SOURCE_REMOVE;
}

gboolean on_caller_timeout(gpointer data) {
  auto* reader = static_cast<SocketSingleInstance::Reader*>(data);
  reader->owner->note_drop("dropped a later launch that didn't send its message in time");
  reader->owner->drop(reader);
  return G_SOURCE_REMOVE;
}

// Runs `callback` with `data` when `source` fires on `context`; `slot` keeps the source.
void attach(GSourcePtr& slot, GSource* source, GSourceFunc callback, void* data, GMainContext* context) {
  slot.reset(source);
  g_source_set_callback(source, callback, data, nullptr);
  g_source_attach(source, context);
}

gboolean on_waiting_gone(gpointer data) {
  auto* waiting = static_cast<SocketSingleInstance::Waiting*>(data);
  waiting->owner->forget(waiting);
  return G_SOURCE_REMOVE;
}

gboolean on_waiting_hangup(gint, GIOCondition, gpointer data) { return on_waiting_gone(data); }

gboolean on_listen_readable(gint, GIOCondition, gpointer data) {
  static_cast<SocketSingleInstance*>(data)->accept_callers();
  return G_SOURCE_CONTINUE;
}

}  // namespace

SocketSingleInstance::SocketSingleInstance(std::string product_name, GMainContext* main_context)
    : product_name_(std::move(product_name)), main_context_(main_context) {}

SocketSingleInstance::~SocketSingleInstance() { release(); }

Succession SocketSingleInstance::hand_on() {
  // Launches already being read are still taken here; new ones wait in the socket's
  // queue for the process that watches it next.
  accept_source_.reset();
  if (!lock_fd_.valid() || !listen_fd_.valid()) return {};
  return Succession{
      .descriptors = {lock_fd_.get(), listen_fd_.get()},
      .environment = std::string(kInheritedVariable) + "=" + std::to_string(lock_fd_.get()) + "," +
                     std::to_string(listen_fd_.get()),
  };
}

void SocketSingleInstance::take_back() {
  if (listen_fd_.valid() && !accept_source_) watch_listener();
}

void SocketSingleInstance::release() {
  readers_.clear();
  waiting_.clear();
  accept_source_.reset();
  if (listen_fd_.valid()) {
    listen_fd_.reset();
    // An inherited socket is the process before's too, which takes launches on it
    // again when this one ends before its start is done; the next first instance
    // replaces a path left behind.
    if (!inherited_) ::unlink(socket_path_.c_str());
  }
  lock_fd_.reset();
}

std::filesystem::path SocketSingleInstance::instance_folder(std::string_view id) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
    return std::filesystem::path(runtime) / std::string(id);
  // Without a runtime folder, a folder in the user's own cache home: a name in the
  // shared temporary folder could be taken first by another user, locking us out.
  std::filesystem::path cache;
  if (const char* home = std::getenv("XDG_CACHE_HOME"); home && *home == '/') {
    cache = home;
  } else if (const char* user_home = std::getenv("HOME"); user_home && *user_home == '/') {
    cache = std::filesystem::path(user_home) / ".cache";
  } else if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir && *entry->pw_dir == '/') {
    cache = std::filesystem::path(entry->pw_dir) / ".cache";
  }
  return cache / std::string(id);
}

std::expected<InstanceRole, std::string> SocketSingleInstance::claim(std::string_view id, std::string_view message,
                                                                     std::function<void(std::string)> on_message) {
  if (lock_fd_.valid()) return std::unexpected(std::string("The single-instance check was already made"));
  if (!valid_identifier(id))
    return std::unexpected("\"" + std::string(id) + "\" isn't a usable application identifier");
  const std::filesystem::path folder = instance_folder(id);
  if (auto ok = private_folder(folder); !ok) return std::unexpected(ok.error());
  const std::filesystem::path socket_path = folder / kSocketName;
  const std::filesystem::path lock_path = folder / kLockName;

  on_message_ = std::move(on_message);
  if (take_inherited(lock_path, socket_path)) return InstanceRole::First;
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return std::unexpected("Couldn't open " + lock_path.string() + ": " + system_error_text(errno));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    lock.reset();
    if (error != EWOULDBLOCK) return std::unexpected("Couldn't lock " + lock_path.string() + ": " + system_error_text(error));
    return hand_over(socket_path, message);
  }
  lock_fd_ = std::move(lock);
  if (auto listening = listen_on(socket_path); !listening) {
    lock_fd_.reset();
    return std::unexpected(listening.error());
  }
  return InstanceRole::First;
}

std::expected<RunningReply, std::string> SocketSingleInstance::message_running(
    std::string_view id, std::string_view message, std::chrono::milliseconds wait_for_end) {
  if (!valid_identifier(id))
    return std::unexpected("\"" + std::string(id) + "\" isn't a usable application identifier");
  const std::filesystem::path folder = instance_folder(id);
  if (auto ok = private_folder(folder); !ok) return std::unexpected(ok.error());
  const std::filesystem::path lock_path = folder / kLockName;
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock.valid()) return std::unexpected("Couldn't open " + lock_path.string() + ": " + system_error_text(errno));
  // Taking the lock means nobody holds it: it is let go at once, so that a launch
  // made meanwhile still becomes the first instance.
  const auto lock_is_free = [fd = lock.get()] {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    ::flock(fd, LOCK_UN);
    return true;
  };
  if (lock_is_free()) return RunningReply{RunningCopy::NotRunning, {}};
  auto sent = send_message(folder / kSocketName, message, kQuitTakenWait);
  if (!sent) return std::unexpected(sent.error());
  // The lock goes with the process that held it; an answer comes on the connection,
  // which the process closes after it (or when it ends).
  const SteadyTime deadline = std::chrono::steady_clock::now() + wait_for_end;
  std::string answer;
  bool open = true;
  while (!lock_is_free()) {
    if (std::chrono::steady_clock::now() >= deadline) return RunningReply{RunningCopy::StillRunning, {}};
    if (!open) {
      std::this_thread::sleep_for(20ms);
      continue;
    }
    pollfd p{sent->get(), POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::recv(sent->get(), chunk, sizeof chunk, 0);
    if (n > 0 && answer.size() < kMaxInstanceMessage) {
      answer.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    open = false;
    if (!answer.empty()) return RunningReply{RunningCopy::Answered, std::move(answer)};
  }
  return RunningReply{RunningCopy::Ended, {}};
}

std::expected<void, std::string> SocketSingleInstance::listen_on(const std::filesystem::path& socket_path) {
  sockaddr_un address;
  if (!fill_address(socket_path, address))
    return std::unexpected("The path " + socket_path.string() + " is too long for a socket");
  // Holding the lock, whatever socket is there was left by a process that ended.
  ::unlink(socket_path.c_str());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd.valid()) return std::unexpected("Couldn't create a socket: " + system_error_text(errno));
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 16) != 0) {
    const int error = errno;
    return std::unexpected("Couldn't listen on " + socket_path.string() + ": " + system_error_text(error));
  }
  listen_fd_ = std::move(fd);
  socket_path_ = socket_path;
  watch_listener();
  return {};
}

void SocketSingleInstance::watch_listener() {
  accept_source_.reset(g_unix_fd_source_new(listen_fd_.get(), G_IO_IN));
  g_source_set_callback(accept_source_.get(), G_SOURCE_FUNC(on_listen_readable), this, nullptr);
  g_source_attach(accept_source_.get(), main_context_);
}

bool SocketSingleInstance::take_inherited(const std::filesystem::path& lock_path,
                                          const std::filesystem::path& socket_path) {
  const char* value = std::getenv(kInheritedVariable);
  if (!value) return false;
  int lock = -1;
  int listener = -1;
  char end = 0;
  const bool named = std::sscanf(value, "%d,%d%c", &lock, &listener, &end) == 2 && lock >= 0 && listener >= 0;
  // Not handed on to the programs this one starts.
  ::unsetenv(kInheritedVariable);
  if (!named) return false;
  // Only this identifier's own lock file, and a socket listening at its path, count:
  // a variable left in a user's environment names nothing of ours.
  struct stat held {};
  struct stat file {};
  if (::fstat(lock, &held) != 0 || ::stat(lock_path.c_str(), &file) != 0 || held.st_dev != file.st_dev ||
      held.st_ino != file.st_ino)
    return false;
  sockaddr_un bound{};
  socklen_t length = sizeof bound;
  int accepting = 0;
  socklen_t flag_length = sizeof accepting;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sun_family != AF_UNIX ||
      std::string_view(bound.sun_path) != socket_path.native() ||
      ::getsockopt(listener, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &flag_length) != 0 || !accepting)
    return false;
  // The lock is the one the process before holds: taking it again only confirms it.
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) return false;
  ::fcntl(lock, F_SETFD, FD_CLOEXEC);
  ::fcntl(listener, F_SETFD, FD_CLOEXEC);
  lock_fd_.reset(lock);
  listen_fd_.reset(listener);
  socket_path_ = socket_path;
  inherited_ = true;
  watch_listener();
  return true;
}

void SocketSingleInstance::accept_callers() {
  while (true) {
    UniqueFd fd(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd.valid()) {
      if (errno == EINTR) continue;
      return;
    }
    if (peer_uid(fd.get()) != static_cast<long>(::geteuid())) {
      note_drop("refused a launch message from another user");
      continue;
    }
    if (readers_.size() >= kMaxCallers) {
      note_drop("dropped a later launch: too many launches at once");
      readers_.pop_front();
    }
    auto reader = std::make_unique<Reader>();
    reader->owner = this;
    reader->fd = std::move(fd);
    attach(reader->readable, g_unix_fd_source_new(reader->fd.get(), G_IO_IN), G_SOURCE_FUNC(on_caller_readable),
           reader.get(), main_context_);
    attach(reader->timeout, g_timeout_source_new(static_cast<guint>(kReadLimit.count())), &on_caller_timeout,
           reader.get(), main_context_);
    readers_.push_back(std::move(reader));
  }
}

void SocketSingleInstance::note_drop(std::string_view what) {
  if (drop_noted_) return;
  drop_noted_ = true;
  log::warn(kLogTarget, std::string(what));
}

// Called when a caller hung up, sent too much, or ran out of time: a complete
// message is delivered and confirmed, anything else dropped.
void SocketSingleInstance::drop(Reader* reader) {
  const std::string& buffer = reader->buffer;
  if (buffer.size() >= kHeaderBytes) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < kHeaderBytes; ++i)
      length |= static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[i])) << (8 * i);
    if (length <= kMaxInstanceMessage && buffer.size() == kHeaderBytes + length) {
      // Confirm first: the callback may run a nested loop; the caller may end now.
      ::send(reader->fd.get(), &kAck, 1, MSG_NOSIGNAL);
      std::string message = buffer.substr(kHeaderBytes);
      auto callback = on_message_;
      drop_noted_ = false;
      const std::uint64_t caller = keep_waiting(std::move(reader->fd));
      readers_.remove_if([&](const std::unique_ptr<Reader>& r) { return r.get() == reader; });
      if (callback) {
        // A nested loop in the callback may deliver another launch's message.
        const std::uint64_t outer = std::exchange(message_caller_, caller);
        try {
          callback(std::move(message));
        } catch (...) {
          log::warn(kLogTarget, "handling a later launch's message failed");
        }
        message_caller_ = outer;
      }
      return;
    }
    if (length > kMaxInstanceMessage) note_drop("refused a later launch's message: it is too long");
  }
  readers_.remove_if([&](const std::unique_ptr<Reader>& r) { return r.get() == reader; });
}

std::uint64_t SocketSingleInstance::keep_waiting(UniqueFd fd) {
  if (waiting_.size() >= kMaxCallers) waiting_.pop_front();
  auto waiting = std::make_unique<Waiting>();
  waiting->owner = this;
  waiting->caller = ++last_caller_;
  waiting->fd = std::move(fd);
  // A caller that only handed its launch over hangs up at once.
  attach(waiting->hangup, g_unix_fd_source_new(waiting->fd.get(), G_IO_HUP), G_SOURCE_FUNC(on_waiting_hangup),
         waiting.get(), main_context_);
  attach(waiting->timeout, g_timeout_source_new(static_cast<guint>(kAnswerHold.count())), &on_waiting_gone,
         waiting.get(), main_context_);
  waiting_.push_back(std::move(waiting));
  return last_caller_;
}

void SocketSingleInstance::forget(Waiting* waiting) {
  waiting_.remove_if([&](const std::unique_ptr<Waiting>& w) { return w.get() == waiting; });
}

void SocketSingleInstance::answer_waiting(std::uint64_t caller, std::string_view answer) {
  const auto found =
      std::ranges::find_if(waiting_, [&](const std::unique_ptr<Waiting>& w) { return w->caller == caller; });
  if (found == waiting_.end()) return;
  const std::string text(answer.substr(0, kMaxInstanceMessage));
  const SteadyTime deadline = std::chrono::steady_clock::now() + 1s;
  (void)send_all((*found)->fd.get(), text.data(), text.size(), deadline);
  // Closing the connection ends the answer.
  waiting_.erase(found);
}

// ---- a later launch's side -----------------------------------------------------

std::expected<InstanceRole, std::string> SocketSingleInstance::hand_over(const std::filesystem::path& socket_path,
                                                                         std::string_view message) {
  auto sent = send_message(socket_path, message, kAnswerWait);
  if (!sent) return std::unexpected(sent.error());
  return InstanceRole::HandedOver;
}

std::expected<UniqueFd, std::string> SocketSingleInstance::send_message(const std::filesystem::path& socket_path,
                                                                        std::string_view message,
                                                                        std::chrono::milliseconds taken_wait) {
  if (message.size() > kMaxInstanceMessage)
    return std::unexpected(std::string("the launch message is too long to hand over"));
  sockaddr_un address;
  if (!fill_address(socket_path, address))
    return std::unexpected("The path " + socket_path.string() + " is too long for a socket");
  const std::string no_answer = "The running " + product_name_ + " didn't answer";

  const SteadyTime connect_deadline = std::chrono::steady_clock::now() + kConnectWait;
  UniqueFd socket;
  while (true) {
    struct stat st;
    if (::lstat(socket_path.c_str(), &st) == 0 && (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()))
      return std::unexpected("Refused the socket " + socket_path.string() + ": it belongs to another user");
    socket.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return std::unexpected("Couldn't create a socket: " + system_error_text(errno));
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    socket.reset();
    // The first process holds the lock but may not listen yet.
    if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) ||
        std::chrono::steady_clock::now() >= connect_deadline)
      return std::unexpected(no_answer);
    std::this_thread::sleep_for(20ms);
  }
  const int fd = socket.get();

  if (peer_uid(fd) != static_cast<long>(::geteuid()))
    return std::unexpected("Refused the socket " + socket_path.string() + ": it belongs to another user");

  std::string frame(kHeaderBytes, '\0');
  const auto length = static_cast<std::uint32_t>(message.size());
  for (std::size_t i = 0; i < kHeaderBytes; ++i) frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  frame.append(message);
  const SteadyTime deadline = std::chrono::steady_clock::now() + taken_wait;
  if (!send_all(fd, frame.data(), frame.size(), deadline)) return std::unexpected(no_answer);
  // The message is complete when the stream ends.
  ::shutdown(fd, SHUT_WR);
  char ack = 0;
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, remaining_ms(deadline)) <= 0 || ::recv(fd, &ack, 1, 0) != 1 || ack != kAck)
    return std::unexpected(no_answer);
  return socket;
}

}  // namespace vellumo::platform::x11
