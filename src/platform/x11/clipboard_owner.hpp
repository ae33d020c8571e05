#pragma once
// The process's side of the CLIPBOARD selection: a thread with an X connection and a
// hidden window of its own that owns the selection and answers other programs'
// requests for it (TARGETS, TIMESTAMP, MULTIPLE, the text types and any data target,
// large answers in INCR steps). When the process ends while it still owns the
// selection, the content is handed to a clipboard manager, if one runs, so that
// what was pasted stays on the clipboard.
//
// Threading: publish() and content() from any thread; the serving runs on the
// owner's own thread.
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/clipboard_content.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {

class ClipboardOwner {
 public:
  // Opens the connection and the window and starts the thread; the error is the
  // user's sentence.
  static std::expected<std::unique_ptr<ClipboardOwner>, std::string> start();
  // Hands the content to a running clipboard manager (waiting up to
  // kManagerHandOffLimit for it), then ends the thread.
  ~ClipboardOwner();
  ClipboardOwner(const ClipboardOwner&) = delete;
  ClipboardOwner& operator=(const ClipboardOwner&) = delete;

  // The window that owns the selection while this process does.
  Window window() const { return window_; }

  // Takes the selection with a fresh server time, for a content that is still being
  // written: requests that arrive meanwhile wait for publish(). False when the
  // server did not make us the owner (logged, naming the call) or the owner thread
  // did not answer in time.
  bool take();
  // Makes `content` what the selection offers and answers the requests that waited.
  void publish(std::shared_ptr<const ClipboardContent> content);

  // The content offered while we own the selection; null after another program
  // took it, and while a content is being written.
  std::shared_ptr<const ClipboardContent> content() const;

  // A clipboard manager may need a moment to copy a large content.
  static constexpr std::chrono::milliseconds kManagerHandOffLimit{2000};
  // A requestor that stops reading an INCR transfer is dropped after this.
  static constexpr std::chrono::milliseconds kTransferIdleLimit{5000};

 private:
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> bytes;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point deadline;
  };

  ClipboardOwner(XConnection x, Window window);
  void run();
  void handle_commands();
  bool run_command(bool take, std::shared_ptr<const ClipboardContent> content);
  void handle_event(XEvent& event);
  void on_request(const XSelectionRequestEvent& request);
  void on_property_deleted(Window window, Atom property);
  bool write_target(Window requestor, Atom target, Atom property, const ClipboardContent& content);
  bool serve_multiple(Window requestor, Atom property, const ClipboardContent& content);
  bool send_bytes(Window requestor, Atom property, Atom type, std::string bytes);
  void finish_transfer(std::size_t index);
  void expire_transfers();
  bool take_ownership();
  void serve_held();
  Time server_time();
  void hand_off_to_manager();
  // Handles events until `until` holds or the time is up.
  template <class Pred>
  void serve_until(std::chrono::steady_clock::time_point deadline, Pred until);
  int poll_timeout_ms(std::optional<std::chrono::steady_clock::time_point> limit) const;

  XConnection x_;
  SelectionAtoms atoms_;
  Window window_;
  Atom timestamp_property_;
  Atom save_property_;
  std::size_t chunk_limit_;
  int wake_fd_ = -1;

  Time owned_since_ = CurrentTime;
  std::vector<Transfer> transfers_;
  bool holding_ = false;  // the selection is ours, its content still being written
  std::vector<XSelectionRequestEvent> held_;
  bool manager_answered_ = false;

  mutable std::mutex mutex_;
  std::condition_variable answered_;
  std::shared_ptr<const ClipboardContent> content_;
  // The command for the owner thread: take the selection, or publish `pending_`.
  bool pending_take_ = false;
  std::shared_ptr<const ClipboardContent> pending_;
  std::uint64_t requested_ = 0, done_ = 0;
  bool last_result_ = false;
  bool stop_ = false;

  std::thread thread_;
};

}  // namespace vellumo::platform::x11
