#pragma once
// Reading the CLIPBOARD selection of another program: a conversion request to the
// owner and the wait for its answer, bounded in time and size, with INCR transfers
// read step by step. Also watches owner changes (XFixes), which is how the clipboard's
// sequence number learns that another program copied.
//
// Threading: one thread at a time; the connection is the reader's own.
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
  // owner, it refuses, the data exceeds kMaxBytes, or the reading's deadline passes
  // first. One deadline (kReadLimit) covers every conversion of a reading, INCR steps
  // included; a conversion outside begin_read()/end_read() is a reading of its own.
  // An owner that let a deadline pass is not asked again until the selection changes
  // hands (a new owner, or the same window taking it again), so a hung or dripping
  // program costs one deadline, not one per target or per reading.
  std::optional<Converted> convert(Atom target);
  // The owner's TARGETS.
  std::vector<Atom> targets();

  // Handles the owner changes the server has reported up to now (one round trip), and
  // calls `on_change` with the new owner of each (None when it went away).
  void process_owner_changes(const std::function<void(Window owner)>& on_change);

  // Start and end one reading: the conversions in between share one deadline. A
  // reading started inside another is part of it (the outer deadline holds).
  void begin_read();
  void end_read();

  static constexpr std::chrono::milliseconds kReadLimit{1000};
  static constexpr std::size_t kMaxBytes = 64u << 20;

 private:
  // The owner as the last XFixes report named it (window and the time it took the
  // selection); an owner that let a deadline pass is remembered by the same pair.
  struct OwnerStamp {
    Window window = None;
    Time since = CurrentTime;
    friend bool operator==(const OwnerStamp&, const OwnerStamp&) = default;
  };

  SelectionReader(XConnection x, Window window, int xfixes_event_base);
  // Waits for an event on our window matching `wanted`; owner changes met meanwhile
  // are queued for process_owner_changes.
  bool wait_for(std::chrono::steady_clock::time_point deadline, const std::function<bool(const XEvent&)>& wanted,
                XEvent& out);
  void note(const XEvent& event);
  // Remembers the owner that let the deadline pass and moves to a fresh property.
  void abandon(OwnerStamp owner);

  XConnection x_;
  SelectionAtoms atoms_;
  Window window_;
  int xfixes_event_base_;
  // The deadline of the reading under way, if one is.
  std::optional<std::chrono::steady_clock::time_point> read_deadline_;
  int read_depth_ = 0;
  std::vector<Window> owner_changes_;
  OwnerStamp reported_owner_;  // as the last XFixes report named it
  std::optional<OwnerStamp> slow_owner_;
  // The property conversions land in. After an abandoned transfer it moves on to
  // another name, so the late steps of a dripping owner never land in a later answer.
  Atom transfer_;
  unsigned transfer_generation_ = 0;
};

}  // namespace vellumo::platform::x11
