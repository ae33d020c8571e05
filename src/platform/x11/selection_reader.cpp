/*
 * Converts the selection by asking its owner to write data into a property of the reader's own
 * window, then pulling events off the connection until the answer comes. Events that aren't the
 * awaited one pass through note, which queues owner changes for process_owner_changes, so a change
 * met in the middle of a transfer isn't lost. An owner that times out is kept in slow_owner_ and
 * refused at once until note sees the selection change. Reading the target list is a conversion
 * like the others, under the same deadline rules.
 */
#include "platform/x11/selection_reader.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <string>

#include "platform/log.hpp"

namespace vellumo::platform::x11 {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// Rounds up, so 0.4 ms left gives 1 and the wait doesn't spin on a zero timeout. A passed deadline
// gives 0, since poll takes a negative timeout as waiting forever.
int poll_ms(SteadyTime deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

}  // namespace

std::expected<std::unique_ptr<SelectionReader>, std::string> SelectionReader::open() {
  auto x = XConnection::open();
  if (!x) return std::unexpected(x.error());
  Display* display = x->get();
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(display, &event_base, &error_base)) {
    log_x_failure("XFixesQueryExtension", "the X server has no XFIXES extension");
    return std::unexpected(std::string("The X server can't report clipboard changes (no XFIXES extension)"));
  }
  // Without this mask the server wouldn't send the PropertyNotify events that the INCR loop in
  // convert waits for.
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  // XCreateWindow returns an id without waiting for the server, so a failure of it or of the
  // XFixes request shows only when the trap is checked.
  XErrorTrap trap(*x);
  const Window window = XCreateWindow(display, x->root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                      CopyFromParent, CWEventMask, &attributes);
  XFixesSelectSelectionInput(display, window, XInternAtom(display, "CLIPBOARD", False),
                             XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  if (auto error = trap.check()) {
    log_x_failure("XFixesSelectSelectionInput", *error);
    return std::unexpected(std::string("Couldn't set up the clipboard on the X display"));
  }
  // The event base is kept because the server assigns extension event numbers at run time; note
  // adds it to recognise XFixes events.
  return std::unique_ptr<SelectionReader>(new SelectionReader(std::move(*x), window, event_base));
}

// The initialisers build on each other in the order the members are declared: atoms_ needs the
// connection and transfer_ needs atoms_.
SelectionReader::SelectionReader(XConnection x, Window window, int xfixes_event_base)
    : x_(std::move(x)), atoms_(x_), window_(window), xfixes_event_base_(xfixes_event_base), transfer_(atoms_.transfer) {}

// The body runs before the members are destroyed, so the connection is still there for the
// request.
SelectionReader::~SelectionReader() { XDestroyWindow(x_.get(), window_); }

Window SelectionReader::owner() { return XGetSelectionOwner(x_.get(), atoms_.clipboard); }

void SelectionReader::note(const XEvent& event) {
  if (event.type == xfixes_event_base_ + XFixesSelectionNotify) {
    const auto& fixes = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
    // The other two subtypes report a destroyed owner window or a closed client, so the selection
    // counts as unowned.
    const Window owner = fixes.subtype == XFixesSetSelectionOwnerNotify ? fixes.owner : None;
    owner_changes_.push_back(owner);
    reported_owner_ = {owner, fixes.selection_timestamp};
    // The selection changed hands: whoever holds it now gets a fresh chance.
    slow_owner_.reset();
  }
}

// Only the outermost call sets the deadline. After two begins and one end the depth is 1 and the
// first deadline still holds; the second end clears it.
void SelectionReader::begin_read() {
  if (read_depth_++ == 0) read_deadline_ = std::chrono::steady_clock::now() + kReadLimit;
}

void SelectionReader::end_read() {
  if (read_depth_ > 0 && --read_depth_ == 0) read_deadline_.reset();
}

void SelectionReader::abandon(OwnerStamp owner) {
  slow_owner_ = owner;
  // The owner may go on answering into the old property; later conversions use another.
  transfer_generation_ = (transfer_generation_ + 1) % 4;
  transfer_ = transfer_generation_ == 0
                  ? atoms_.transfer
                  : x_.atom(("VELLUMO_SELECTION_" + std::to_string(transfer_generation_)).c_str());
  log::warn(kLogTarget, "the clipboard's owner didn't answer in time");
}

// Returns true with the match in `out`. Other events are written there too before they go to note,
// so after false its content means nothing.
bool SelectionReader::wait_for(SteadyTime deadline, const std::function<bool(const XEvent&)>& wanted, XEvent& out) {
  Display* display = x_.get();
  while (true) {
    // Xlib may already hold events that the socket no longer shows as readable, so its queue is
    // emptied before poll. It also comes before the deadline check, so an answer that has already
    // arrived still counts.
    while (XPending(display)) {
      XNextEvent(display, &out);
      if (out.xany.window == window_ && wanted(out)) return true;
      note(out);
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, poll_ms(deadline));
  }
}

void SelectionReader::process_owner_changes(const std::function<void(Window)>& on_change) {
  Display* display = x_.get();
  // Every change made before now has been reported once the round trip is back.
  XSync(display, False);
  while (XPending(display)) {
    XEvent event;
    XNextEvent(display, &event);
    note(event);
  }
  std::vector<Window> changes;
  // The queue is taken over first, so changes noted while `on_change` runs wait for the next call
  // and don't disturb this loop.
  changes.swap(owner_changes_);
  for (Window owner : changes) on_change(owner);
}

std::optional<Converted> SelectionReader::convert(Atom target) {
  Display* display = x_.get();
  const Window current = owner();
  if (current == None) return std::nullopt;
  // Owner changes reported so far (all of those made before the round trip above) may
  // clear a slow owner.
  while (XEventsQueued(display, QueuedAfterReading)) {
    XEvent event;
    XNextEvent(display, &event);
    note(event);
  }
  // Known by its window, and by its time when the server reported its take.
  const OwnerStamp stamp{current, reported_owner_.window == current ? reported_owner_.since : CurrentTime};
  // If a window that took the selection at time 5000 timed out, it is skipped while its stamp is
  // still 5000.
  if (slow_owner_ == stamp) return std::nullopt;
  const SteadyTime deadline = read_deadline_.value_or(std::chrono::steady_clock::now() + kReadLimit);
  // Earlier conversions of the same reading may have used up the time. This owner wasn't asked, so
  // it isn't recorded as slow.
  if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;

  // Whatever a late answer to an earlier request left behind must not pass for this one.
  XDeleteProperty(display, window_, transfer_);
  XConvertSelection(display, atoms_.clipboard, target, transfer_, window_, CurrentTime);
  XFlush(display);

  XEvent event;
  const bool answered = wait_for(deadline,
                                 [&](const XEvent& e) {
                                   // The property isn't compared here, because a refusal comes as
                                   // the same event with property None and must end the wait too.
                                   return e.type == SelectionNotify && e.xselection.selection == atoms_.clipboard &&
                                          e.xselection.target == target;
                                 },
                                 event);
  if (!answered) {
    abandon(stamp);
    return std::nullopt;
  }
  if (event.xselection.property == None) return std::nullopt;

  auto first = read_property(display, window_, transfer_, static_cast<long>(kMaxBytes), true);
  if (!first) return std::nullopt;
  if (first->type != atoms_.incr) {
    return Converted{first->type, first->format,
                     std::string(reinterpret_cast<const char*>(first->bytes.data()), first->bytes.size())};
  }

  // INCR: deleting the property (done by the read) asks for the first chunk; each
  // chunk arrives as a new value; an empty one ends the transfer. The reading's
  // deadline holds for the whole transfer, however steadily the chunks come.
  Converted out;
  bool started = false;
  while (true) {
    const Atom property = transfer_;
    const bool arrived = wait_for(deadline,
                                  [&](const XEvent& e) {
                                    // Our own deletion of the property raises a PropertyNotify as
                                    // well, with state PropertyDelete; taking that for a chunk
                                    // would read an absent property and end the transfer early.
                                    return e.type == PropertyNotify && e.xproperty.atom == property &&
                                           e.xproperty.state == PropertyNewValue;
                                  },
                                  event);
    if (!arrived) {
      abandon(stamp);
      return std::nullopt;
    }
    auto chunk = read_property(display, window_, transfer_, static_cast<long>(kMaxBytes), true);
    if (!chunk) return std::nullopt;
    // If the first chunk is already empty, the result is empty data with the default type None and
    // format 8.
    if (chunk->bytes.empty()) break;
    if (!started) {
      out.type = chunk->type;
      out.format = chunk->format;
      started = true;
    }
    // Exactly 67108864 bytes in total still pass; one more fails the whole conversion instead of
    // returning cut data.
    if (out.bytes.size() + chunk->bytes.size() > kMaxBytes) return std::nullopt;
    out.bytes.append(reinterpret_cast<const char*>(chunk->bytes.data()), chunk->bytes.size());
  }
  return out;
}

// An empty list may also mean that the conversion failed or the answer wasn't in format 32.
std::vector<Atom> SelectionReader::targets() {
  std::vector<Atom> out;
  auto converted = convert(atoms_.targets);
  if (!converted || converted->format != 32) return out;
  const auto* longs = reinterpret_cast<const long*>(converted->bytes.data());
  // Format 32 items are stored as longs, whatever their size: with 8-byte longs, 24 bytes give 3
  // atoms.
  const std::size_t count = converted->bytes.size() / sizeof(long);
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<Atom>(longs[i]));
  return out;
}

}  // namespace vellumo::platform::x11
