#pragma once
// The process's side of one selection, CLIPBOARD (or PRIMARY, which X terminals paste
// with Shift+Insert): a thread with an X connection and a hidden window of its own
// that owns the selection and answers other programs' requests for it (TARGETS, TIMESTAMP, MULTIPLE, the text types and any data target,
// large answers in INCR steps). Every answer shares the content's bytes (no copy per
// request), and what a hostile requestor can make it hold is capped (held requests,
// transfers, MULTIPLE pairs). When the process ends while it still owns CLIPBOARD,
// the content is handed to a clipboard manager, if one runs, so that what was pasted
// stays on the clipboard.
//
// Threading: take(), publish() and content() from any thread; the serving runs on the
// owner's own thread.
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/wake_fd.hpp"
#include "platform/x11/clipboard_content.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {

// A window of the connection's, destroyed with its owner (before the connection,
// which the holder declares first).
class OwnedWindow {
 public:
  OwnedWindow() = default;
  OwnedWindow(Display* display, Window window) : display_(display), window_(window) {}
  ~OwnedWindow() {
    if (display_ && window_) XDestroyWindow(display_, window_);
  }
  OwnedWindow(const OwnedWindow&) = delete;
  OwnedWindow& operator=(const OwnedWindow&) = delete;
  Window get() const { return window_; }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

class ClipboardOwner {
 public:
  // Opens the connection and the window and starts the thread; the error is the
  // user's sentence.
  static std::expected<std::unique_ptr<ClipboardOwner>, std::string> start(Selection selection);
  // Hands CLIPBOARD's content to a running clipboard manager (waiting up to
  // kManagerHandOffLimit for it), then ends the thread.
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // The window that owns the selection while this process does.
  Window window() const { return window_.get(); }

  // Takes the selection with a fresh server time, for a content that is still being
  // written: requests that arrive meanwhile wait for publish() (kHeldLimit at most).
  // False when the server did not make us the owner (logged, naming the call) or the
  // owner thread did not answer within kCommandWait. A take given up on that way is
  // withdrawn; one the thread had already begun gives the selection back when it
  // finishes, so no request ever waits for a content that will not come.
  bool take();
  // Makes `content` what the selection offers and answers the requests that waited.
  // A publish the thread is slow to get to still happens.
  void publish(std::shared_ptr<const ClipboardContent> content);

  // The content offered while we own the selection; null after another program
  // took it, and while a content is being written.
  std::shared_ptr<const ClipboardContent> content() const;
  // How many requests of the program of `window` got the content's text whole (an INCR
  // transfer once its last chunk is written), each flushed to the server before it
  // counts. A request is the program's when its requestor window was made by the
  // client that made `window`, or by a client of process `process` (not 0), as the
  // server tells (some programs fetch the selection on a connection of their own).
  // The list of targets and the data targets (the privacy markers a clipboard manager
  // asks for) never count. Any thread.
  std::uint64_t text_fetched_by(Window window, ProcessId process) const;

  // How long the end of the program waits for a clipboard manager to copy the
  // content: a text of a few megabytes over INCR within it, and a quit that still
  // feels immediate where the manager hangs.
  static constexpr std::chrono::milliseconds kManagerHandOffLimit{400};
  // A requestor that stops reading an INCR transfer is dropped after this.
  static constexpr std::chrono::milliseconds kTransferIdleLimit{5000};
  // The owner thread answers a command within microseconds; this bounds a stuck X
  // server or a thread kept busy.
  static constexpr std::chrono::milliseconds kCommandWait{2000};
  // A request that arrives while a content is being written waits this long at most,
  // then is refused.
  static constexpr std::chrono::milliseconds kHeldLimit{1000};
  // Beyond these, requests are refused: requests waiting for a content being written,
  // INCR transfers under way for one requestor window, target/property pairs of one
  // MULTIPLE request. Real requestors stay far below each. Transfers of all
  // requestors together are capped too; a new one then replaces the one idle longest,
  // so requestors that stop reading cannot lock out one that reads.
  static constexpr std::size_t kMaxHeld = 64;
  static constexpr std::size_t kMaxTransfersPerRequestor = 4;
  static constexpr std::size_t kMaxTransfers = 64;
  static constexpr std::size_t kMaxMultiplePairs = 64;

 private:
  // An INCR transfer: the bytes are shared with the content (or its one STRING
  // conversion), never copied per request.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    bool text;  // counted as a fetch of the text once done
    std::shared_ptr<const std::string> bytes;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point deadline;
  };
  struct Held {
    XSelectionRequestEvent request;
    std::chrono::steady_clock::time_point deadline;
  };
  struct Command {
    std::uint64_t id;
    bool take;
    std::shared_ptr<const ClipboardContent> content;
  };
  // The text fetches of one client, and the process behind it where the server tells.
  struct Fetcher {
    XID client;
    std::optional<ProcessId> process;
    std::uint64_t fetches;
  };

  ClipboardOwner(XConnection x, Window window, Selection selection);
  void run();
  void handle_commands();
  bool run_command(bool take, std::shared_ptr<const ClipboardContent> content);
  void handle_event(XEvent& event);
  void on_request(const XSelectionRequestEvent& request);
  void on_property_deleted(Window window, Atom property);
  bool write_target(Window requestor, Atom target, Atom property,
                    const std::shared_ptr<const ClipboardContent>& content);
  bool serve_multiple(Window requestor, Atom property, const std::shared_ptr<const ClipboardContent>& content);
  bool send_bytes(Window requestor, Atom property, Atom type, bool text, std::shared_ptr<const std::string> bytes);
  // The content's text as ISO 8859-1, converted once per content.
  std::shared_ptr<const std::string> latin1_of(const std::shared_ptr<const ClipboardContent>& content);
  void finish_transfer(std::size_t index);
  void count_text_fetch(Window requestor);
  void expire_transfers();
  void expire_held();
  bool take_ownership();
  // Undoes a take whose caller gave up: the selection is given back and the requests
  // that waited are refused.
  void give_back();
  void serve_held();
  Time server_time();
  void hand_off_to_manager();
  // Handles events until `until` holds or the time is up.
  template <class Pred>
  void serve_until(std::chrono::steady_clock::time_point deadline, Pred until);
  int poll_timeout_ms(std::optional<std::chrono::steady_clock::time_point> limit) const;

  XConnection x_;
  SelectionAtoms atoms_;
  Atom selection_;
  XID resource_mask_;
  OwnedWindow window_;  // after x_: destroyed before the connection closes
  Atom timestamp_property_;
  Atom save_property_;
  std::size_t chunk_limit_;
  WakeFd wake_fd_;

  // Owner thread only.
  Time owned_since_ = CurrentTime;
  std::vector<Transfer> transfers_;
  bool holding_ = false;  // the selection is ours, its content still being written
  std::vector<Held> held_;
  bool manager_answered_ = false;
  bool answered_text_ = false;  // the request being answered got the text in one piece
  std::weak_ptr<const ClipboardContent> latin1_for_;  // the content latin1_ was made from
  std::shared_ptr<const std::string> latin1_;

  mutable std::mutex mutex_;
  // One per client that fetched the text; the server's clients are few (at most one
  // per resource-id base), so this stays small.
  std::vector<Fetcher> fetchers_;
  std::condition_variable answered_;
  std::shared_ptr<const ClipboardContent> content_;
  // Commands for the owner thread, in order; results for the callers still waiting;
  // the ids whose callers gave up while the thread ran them.
  std::deque<Command> commands_;
  std::uint64_t next_id_ = 0;
  std::map<std::uint64_t, bool> results_;
  std::set<std::uint64_t> abandoned_;
  bool stop_ = false;

  std::thread thread_;
};

}  // namespace vellumo::platform::x11
