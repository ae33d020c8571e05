#pragma once
// Reading the CLIPBOARD selection of another program: a conversion request to the
// owner and the wait for its answer, bounded in time and size, with INCR transfers
// read step by step. Also watches owner changes (XFixes), which is how the clipboard's
// sequence number learns that another program copied.
//
// Threading: one thread (the main thread); the connection is the reader's own.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/x11/clipboard_content.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {

struct Converted {
  Atom type = None;
  int format = 8;
  std::string bytes;  // format 32 data as Xlib's longs
};

class SelectionReader {
 public:
  // The error is the user's sentence.
  static std::expected<std::unique_ptr<SelectionReader>, std::string> open();
  ~SelectionReader();
  SelectionReader(const SelectionReader&) = delete;
  SelectionReader& operator=(const SelectionReader&) = delete;

  const XConnection& connection() const { return x_; }
  const SelectionAtoms& atoms() const { return atoms_; }

  // The selection's owner window now (None when nobody owns it).
  Window owner();
  // Asks the owner for `target` and waits for the answer: nullopt when there is no
  // owner, it refuses, it stays silent for kStepLimit, the whole transfer takes longer
  // than kTransferLimit, or the data exceeds kMaxBytes. An owner that stayed silent
  // once is not asked again until the selection changes hands, so a hung program
  // costs one time-out, not one per target.
  std::optional<Converted> convert(Atom target);
  // The owner's TARGETS.
  std::vector<Atom> targets();

  // Handles the owner changes the server has reported up to now (one round trip), and
  // calls `on_change` with the new owner of each (None when it went away).
  void process_owner_changes(const std::function<void(Window owner)>& on_change);

  static constexpr std::chrono::milliseconds kStepLimit{1000};
  static constexpr std::chrono::milliseconds kTransferLimit{10000};
  static constexpr std::size_t kMaxBytes = 64u << 20;

 private:
  SelectionReader(XConnection x, Window window, int xfixes_event_base);
  // Waits for an event on our window matching `wanted`; owner changes met meanwhile
  // are queued for process_owner_changes.
  bool wait_for(std::chrono::steady_clock::time_point deadline, const std::function<bool(const XEvent&)>& wanted,
                XEvent& out);
  void note(const XEvent& event);

  XConnection x_;
  SelectionAtoms atoms_;
  Window window_;
  int xfixes_event_base_;
  std::vector<Window> owner_changes_;
  Window silent_owner_ = None;
};

}  // namespace vellumo::platform::x11
