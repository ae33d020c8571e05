#pragma once
// The pages' own road to the host. Each page the harness opens gets a door: a secret
// token bound to its window's label. The page posts each bridge message with that
// token to POST /ipc on the host's HTTP origin; the message waits here until the main
// loop runs it (the HTTP threads never touch the program), and its answer waits until
// the test's side releases it, after delivering every event written before it: a
// page hears an event before the answer that followed it, as under the window shell.
//
// A request without a known token reaches nothing. A request whose Origin header is
// not the host's own origin is run as a call from a page that is not the program's
// own, which the command router refuses.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wake_fd.hpp"

namespace vellumo::testhost {

// A page's door: its number in the host's records and the token its page sends.
struct Door {
  std::uint64_t id = 0;
  std::string token;
};

// A message the main loop is to run.
struct DoorCall {
  std::uint64_t seq = 0;  // what its release names
  std::uint64_t door = 0;
  std::string window;
  bool own_page = false;
  std::string text;
  std::chrono::steady_clock::time_point arrived;
};

// What the HTTP side answers with.
struct DoorAnswer {
  int status = 200;
  std::string body;
};

class PageDoors {
 public:
  PageDoors() = default;
  PageDoors(const PageDoors&) = delete;
  PageDoors& operator=(const PageDoors&) = delete;

  // The origin the pages are served from; set before any door opens.
  void set_own_origin(std::string origin);
  // A new door for window `label`.
  Door open(std::string_view label);

  // From an HTTP thread: hands the message to the main loop and waits for its released
  // answer. 403 for an unknown token, 503 once the doors are closed.
  DoorAnswer call(std::string_view token, std::string_view origin, std::string text);

  // Readable while messages wait for the main loop.
  int wake_fd() const { return wake_.get(); }
  // The waiting messages, oldest first.
  std::vector<DoorCall> take();
  // The envelope of call `seq`, held until released. From any thread.
  void answered(std::uint64_t seq, std::string envelope);
  // Lets call `seq`'s answer go to its page; false when it has no answer yet.
  bool release(std::uint64_t seq);
  // Every waiting and later call ends with 503 (the host is stopping).
  void close();

 private:
  struct Pending {
    std::optional<std::string> envelope;
    bool released = false;
  };

  platform::WakeFd wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string own_origin_;
  std::map<std::string, Door, std::less<>> doors_;  // by token
  std::map<std::uint64_t, std::string> labels_;     // door id -> window label
  std::vector<DoorCall> inbox_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t next_door_ = 1;
  std::uint64_t next_seq_ = 1;
  bool closed_ = false;
};

}  // namespace vellumo::testhost
