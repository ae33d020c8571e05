/*
 * Owns an X selection from a thread with its own connection and answers other programs' requests
 * for its content. Callers queue a take, then a publish, and wait for the thread's answer; between
 * the two, incoming requests are held back and answered once the content is there. Large answers
 * go out in chunks, driven by the requestor's property deletions. mutex_ guards what callers and
 * the thread share (commands, results, content, fetch counts, the stop flag); the held requests,
 * transfers and holding_ belong to the thread alone. At the end the thread offers the content to a
 * clipboard manager.
 */
#include "platform/x11/clipboard_owner.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>

#include "platform/log.hpp"
#include "platform/x11/x_clients.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace std::chrono_literals;
using SteadyTime = std::chrono::steady_clock::time_point;

// X timestamps are 32-bit milliseconds that wrap; compare them by their difference.
bool not_before(Time time, Time since) {
  // The subtraction is done in 32 bits so that it survives the wrap: time 5 against since
  // 0xFFFFFFF0 gives 21, so 5 counts as later.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(time) - static_cast<std::uint32_t>(since)) >= 0;
}

std::size_t chunk_limit_for(Display* display) {
  long units = XExtendedMaxRequestSize(display);
  // The extended size is 0 on a server without big requests. Sizes come in units of four bytes:
  // 65535 units give 262140 - 100 = 262040 bytes, just under the upper clamp.
  if (units <= 0) units = XMaxRequestSize(display);
  // Leave room for the request header; no single property write above 256 KiB.
  const long bytes = units * 4 - 100;
  return static_cast<std::size_t>(std::clamp(bytes, 4096L, 256L * 1024L));
}

}  // namespace

std::expected<std::unique_ptr<ClipboardOwner>, std::string> ClipboardOwner::start(Selection selection) {
  auto x = XConnection::open();
  if (!x) return std::unexpected(x.error());
  Display* display = x->get();
  XSetWindowAttributes attributes{};
  // server_time depends on this mask: without it the window would get no PropertyNotify for its
  // own property changes.
  attributes.event_mask = PropertyChangeMask;
  Window window;
  {
    // The trap works on *x, so its scope has to end before x is moved into the owner below.
    XErrorTrap trap(*x);
    window = XCreateWindow(display, x->root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                           CWEventMask, &attributes);
    if (auto error = trap.check()) {
      log_x_failure("XCreateWindow (clipboard owner)", *error);
      return std::unexpected(std::string("Couldn't set up the clipboard on the X display"));
    }
  }
  std::unique_ptr<ClipboardOwner> owner(new ClipboardOwner(std::move(*x), window, selection));
  if (!owner->wake_fd_.valid()) {
    log_x_failure("eventfd (clipboard owner)", "no file descriptor");
    return std::unexpected(std::string("Couldn't set up the clipboard on the X display"));
  }
  try {
    // The raw pointer stays good when the unique_ptr is moved to the caller, since the object
    // itself doesn't move, and the destructor joins the thread before the members go.
    owner->thread_ = std::thread([raw = owner.get()] { raw->run(); });
  } catch (...) {
    log::warn(kLogTarget, "couldn't start the clipboard owner thread");
    return std::unexpected(std::string("Couldn't set up the clipboard on the X display"));
  }
  return owner;
}

// Members are initialised in the order of their declaration, so x_ has to stay declared before all
// that read it here, and atoms_ before selection_.
ClipboardOwner::ClipboardOwner(XConnection x, Window window, Selection selection)
    : x_(std::move(x)),
      atoms_(x_),
      selection_(selection == Selection::Primary ? XA_PRIMARY : atoms_.clipboard),
      resource_mask_(resource_id_mask(x_.get())),
      window_(x_.get(), window),
      timestamp_property_(x_.atom("VELLUMO_TIMESTAMP")),
      save_property_(x_.atom("VELLUMO_SAVE_TARGETS")),
      chunk_limit_(chunk_limit_for(x_.get())) {}

// Commands queued before the stop flag are still carried out, as the loop handles commands before
// it looks at the flag. The join also waits for the hand-off to the clipboard manager, which can
// take up to kManagerHandOffLimit.
ClipboardOwner::~ClipboardOwner() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_fd_.signal();
    thread_.join();
  }
}

// A true result means requests are now being held, so the caller should follow with publish
// without delay; a request that waits longer than kHeldLimit is refused.
bool ClipboardOwner::take() { return run_command(true, nullptr); }

void ClipboardOwner::publish(std::shared_ptr<const ClipboardContent> content) {
  run_command(false, std::move(content));
}

// Queues a command and blocks until the thread stores a result under its id, at most kCommandWait.
// The thread files a result or finds the id in abandoned_ under the same mutex, so a late answer
// leaves no entry behind in either.
bool ClipboardOwner::run_command(bool take, std::shared_ptr<const ClipboardContent> content) {
  std::unique_lock lock(mutex_);
  if (stop_) return false;
  const std::uint64_t id = ++next_id_;
  commands_.push_back(Command{id, take, std::move(content)});
  wake_fd_.signal();
  if (answered_.wait_for(lock, kCommandWait, [&] { return results_.contains(id); })) {
    const bool ok = results_[id];
    results_.erase(id);
    return ok;
  }
  // Given up. A take not yet begun is withdrawn; one under way is given back by the
  // thread; a publish still happens (it answers the requests that wait).
  auto queued = std::find_if(commands_.begin(), commands_.end(), [&](const Command& c) { return c.id == id; });
  if (queued != commands_.end() && queued->take) {
    // The thread never sees a withdrawn command, so its id must not go into abandoned_, where
    // nothing would remove it.
    commands_.erase(queued);
  } else {
    abandoned_.insert(id);
  }
  log::warn(kLogTarget, "the clipboard owner thread didn't answer; the clipboard was not written");
  return false;
}

std::shared_ptr<const ClipboardContent> ClipboardOwner::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

// Sums the finished text fetches of clients that match by connection or by process. A fetcher
// matching both ways counts once, and process 0 stands for unknown and matches nothing.
std::uint64_t ClipboardOwner::text_fetched_by(Window window, ProcessId process) const {
  const XID client = client_base(window, resource_mask_);
  std::lock_guard lock(mutex_);
  std::uint64_t fetches = 0;
  for (const Fetcher& f : fetchers_)
    if (f.client == client || (process != 0 && f.process == process)) fetches += f.fetches;
  return fetches;
}

// ---- the owner thread ---------------------------------------------------------

void ClipboardOwner::run() {
  Display* display = x_.get();
  while (true) {
    // Commands come right after the wake descriptor was drained at the end of the previous round.
    // A command queued after the drain signals again, so the next poll returns at once.
    handle_commands();
    {
      std::lock_guard lock(mutex_);
      if (stop_) break;
    }
    // Xlib may already have read events into its own queue, where poll can't see them, so the
    // queue is emptied before sleeping. XPending also flushes pending output.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      handle_event(event);
    }
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd_.get(), POLLIN, 0}};
    poll(fds, 2, poll_timeout_ms(std::nullopt));
    if (fds[1].revents & POLLIN) wake_fd_.drain();
    expire_transfers();
    expire_held();
  }
  // A content that was never finished has nothing to give the requests that waited.
  holding_ = false;
  serve_held();
  hand_off_to_manager();
}

// Gives the time to the nearest deadline among the limit, the transfers and the held requests, or
// -1 (wait without end) when there is none.
int ClipboardOwner::poll_timeout_ms(std::optional<SteadyTime> limit) const {
  std::optional<SteadyTime> next = limit;
  for (const Transfer& t : transfers_)
    if (!next || t.deadline < *next) next = t.deadline;
  for (const Held& h : held_)
    if (!next || h.deadline < *next) next = h.deadline;
  if (!next) return -1;
  // Rounded up, so that 0.4 ms left becomes 1 and not 0, which would make the loop spin until the
  // deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

void ClipboardOwner::handle_commands() {
  while (true) {
    Command command;
    {
      // The lock covers only the removal of one command, so callers can queue others while this
      // one talks to the X server.
      std::lock_guard lock(mutex_);
      if (commands_.empty()) return;
      command = std::move(commands_.front());
      commands_.pop_front();
    }
    bool ok = true;
    if (command.take) {
      ok = take_ownership();
    } else {
      {
        std::lock_guard lock(mutex_);
        // Lost meanwhile to another program: its content stands.
        content_ = holding_ ? std::move(command.content) : nullptr;
      }
      // The content is stored before holding_ falls, and only then are the waiting requests
      // served. Each publish needs a take of its own, because one that arrives with holding_
      // already false stores no content.
      holding_ = false;
      serve_held();
    }
    bool given_up;
    {
      std::lock_guard lock(mutex_);
      given_up = abandoned_.erase(command.id) > 0;
      if (!given_up) results_[command.id] = ok;
    }
    // Nobody will publish for a take its caller gave up on.
    if (given_up && command.take && ok) give_back();
    answered_.notify_all();
  }
}

// Undoes a take whose caller stopped waiting. The owner is checked first so that a selection
// another program has taken since is left alone, and the waiting requests are then refused for
// want of content.
void ClipboardOwner::give_back() {
  Display* display = x_.get();
  XErrorTrap quiet(x_);
  if (XGetSelectionOwner(display, selection_) == window_.get())
    XSetSelectionOwner(display, selection_, None, owned_since_);
  (void)quiet.check();
  holding_ = false;
  {
    std::lock_guard lock(mutex_);
    content_.reset();
  }
  serve_held();
}

// Answers every waiting request anew through on_request. Callers clear holding_ first; the swap
// keeps the loop on its own list, whatever on_request does to held_.
void ClipboardOwner::serve_held() {
  std::vector<Held> held;
  held.swap(held_);
  for (const Held& h : held) on_request(h.request);
}

void ClipboardOwner::expire_held() {
  if (held_.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  std::vector<Held> due;
  std::erase_if(held_, [&](const Held& h) {
    if (h.deadline > now) return false;
    due.push_back(h);
    return true;
  });
  // Not holding for them any more: with no content yet, they are refused.
  const bool holding = std::exchange(holding_, false);
  for (const Held& h : due) on_request(h.request);
  holding_ = holding;
}

Time ClipboardOwner::server_time() {
  // A zero-length append changes nothing but makes the server stamp a
  // PropertyNotify with its current time, which is what ownership should carry.
  Display* display = x_.get();
  XChangeProperty(display, window_.get(), timestamp_property_, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
  // Waits until the server has handled the append, so its PropertyNotify is already in the queue
  // when the loop looks for it.
  XSync(display, False);
  XEvent event;
  while (XCheckTypedWindowEvent(display, window_.get(), PropertyNotify, &event)) {
    if (event.xproperty.atom == timestamp_property_) return event.xproperty.time;
    // XCheckTypedWindowEvent takes the event off the queue, so notifications for other properties
    // are passed on here or they would be lost.
    handle_event(event);
  }
  return CurrentTime;
}

// Claims the selection and starts holding requests. The old content is dropped only after the
// claim is confirmed; a failed one leaves content_, holding_ and owned_since_ as they were.
bool ClipboardOwner::take_ownership() {
  Display* display = x_.get();
  const Time time = server_time();
  XErrorTrap trap(x_);
  XSetSelectionOwner(display, selection_, window_.get(), time);
  // The server ignores a claim with an outdated time without reporting an error, so asking for the
  // owner is the only way to know that it worked.
  const Window owner = XGetSelectionOwner(display, selection_);
  if (auto error = trap.check()) {
    log_x_failure("XSetSelectionOwner", *error);
    return false;
  }
  if (owner != window_.get()) {
    log_x_failure("XSetSelectionOwner", "the server kept another owner");
    return false;
  }
  owned_since_ = time;
  holding_ = true;
  std::lock_guard lock(mutex_);
  content_.reset();
  return true;
}

void ClipboardOwner::handle_event(XEvent& event) {
  switch (event.type) {
    case SelectionRequest:
      on_request(event.xselectionrequest);
      break;
    case SelectionClear:
      if (event.xselectionclear.selection == selection_ && event.xselectionclear.window == window_.get()) {
        {
          std::lock_guard lock(mutex_);
          content_.reset();
        }
        // Requests that waited for our content are now for nobody's.
        holding_ = false;
        serve_held();
      }
      break;
    case PropertyNotify:
      // Only deletions matter: they are how a requestor asks for the next chunk. Our own writes
      // raise notifications too, with the state PropertyNewValue.
      if (event.xproperty.state == PropertyDelete) on_property_deleted(event.xproperty.window, event.xproperty.atom);
      break;
    case SelectionNotify:
      // A refusal arrives as the same event, so it ends the wait in hand_off_to_manager as well.
      if (event.xselection.selection == atoms_.clipboard_manager) manager_answered_ = true;
      break;
    default:
      break;
  }
}

// Holds a request while content is on its way, else writes the answer into the requestor's
// property and then sends the notification. Every request that isn't held gets a reply, and a
// property of None in it means refused.
void ClipboardOwner::on_request(const XSelectionRequestEvent& request) {
  const bool for_us = request.selection == selection_;
  if (holding_ && for_us && held_.size() < kMaxHeld) {
    held_.push_back(Held{request, std::chrono::steady_clock::now() + kHeldLimit});
    return;
  }
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = request.display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = None;

  // While a content is being written there is none to give (this request found the
  // list of waiting ones full); otherwise the content offered now.
  std::shared_ptr<const ClipboardContent> content;
  if (for_us && request.owner == window_.get() && !holding_) content = this->content();
  // A request made before we took the selection is for an earlier owner.
  const bool current = request.time == CurrentTime || not_before(request.time, owned_since_);

  bool requestor_gone;
  {
    // A requestor that disappears midway is its own business: nothing to log.
    XErrorTrap quiet(x_);
    // send_bytes sets this when a text went out whole. Texts sent in chunks are counted later, by
    // on_property_deleted, once the last chunk is out.
    answered_text_ = false;
    if (content && current) {
      // Obsolete requestors give no property; the target's name serves.
      const Atom property = request.property == None ? request.target : request.property;
      // MULTIPLE reads its list of pairs from the property, so the fallback to the target's name
      // can't serve it.
      const bool served = request.target == atoms_.multiple
                              ? request.property != None && serve_multiple(request.requestor, property, content)
                              : write_target(request.requestor, request.target, property, content);
      if (served) reply.property = property;
    }
    // Sent after the property is written, since the requestor reads the property as soon as it is
    // notified.
    XSendEvent(x_.get(), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    requestor_gone = quiet.check().has_value();
  }
  if (requestor_gone) {
    // Drop what we had started for it.
    for (std::size_t i = transfers_.size(); i-- > 0;)
      if (transfers_[i].requestor == request.requestor) finish_transfer(i);
  } else if (reply.property != None && answered_text_) {
    count_text_fetch(request.requestor);
  }
}

void ClipboardOwner::count_text_fetch(Window requestor) {
  // Flushed first: keys another connection sends after seeing the count then reach
  // the requestor behind the data.
  XFlush(x_.get());
  const XID client = client_base(requestor, resource_mask_);
  const std::optional<ProcessId> process = client_process(x_.get(), requestor);
  std::lock_guard lock(mutex_);
  auto it = std::find_if(fetchers_.begin(), fetchers_.end(), [&](const Fetcher& f) { return f.client == client; });
  if (it == fetchers_.end()) {
    fetchers_.push_back(Fetcher{client, process, 1});
  } else {
    ++it->fetches;
    // A failed look-up keeps the process known from an earlier fetch.
    if (process) it->process = process;
  }
}

// Writes one target into the requestor's property and returns false for a target not on offer,
// which the callers turn into a refusal. The caller holds the error trap, as the requestor's
// window may vanish at any point.
bool ClipboardOwner::write_target(Window requestor, Atom target, Atom property,
                                  const std::shared_ptr<const ClipboardContent>& shared) {
  Display* display = x_.get();
  const ClipboardContent& content = *shared;
  if (target == atoms_.targets) {
    // Xlib takes 32-bit property data as an array of long, even where long has 64 bits; hence the
    // element type here and in the other format 32 writes.
    std::vector<long> list = {static_cast<long>(atoms_.targets), static_cast<long>(atoms_.timestamp),
                              static_cast<long>(atoms_.multiple)};
    if (content.text)
      for (Atom a : atoms_.text_targets()) list.push_back(static_cast<long>(a));
    for (const auto& [atom, bytes] : content.data) list.push_back(static_cast<long>(atom));
    XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
    return true;
  }
  if (target == atoms_.timestamp) {
    const long time = static_cast<long>(owned_since_);
    XChangeProperty(display, requestor, property, atoms_.integer, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&time), 1);
    return true;
  }
  // The answers below share the content's ownership and point into it: no copy.
  if (content.text && atoms_.is_text_target(target)) {
    if (target == atoms_.string) return send_bytes(requestor, property, atoms_.string, true, latin1_of(shared));
    // TEXT lets the owner choose the encoding: UTF-8.
    const Atom type = target == atoms_.text ? atoms_.utf8_string : target;
    return send_bytes(requestor, property, type, true, std::shared_ptr<const std::string>(shared, &*content.text));
  }
  if (auto it = content.data.find(target); it != content.data.end())
    return send_bytes(requestor, property, target, false, std::shared_ptr<const std::string>(shared, &it->second));
  return false;
}

// Keeps the Latin-1 form of the latest content, so repeated STRING requests convert once. The weak
// pointer yields null once that content is gone, so new content at the same address isn't mistaken
// for it. The content must have a text.
std::shared_ptr<const std::string> ClipboardOwner::latin1_of(const std::shared_ptr<const ClipboardContent>& content) {
  if (latin1_for_.lock() != content || !latin1_) {
    latin1_ = std::make_shared<const std::string>(utf8_to_latin1(*content->text));
    latin1_for_ = content;
  }
  return latin1_;
}

bool ClipboardOwner::serve_multiple(Window requestor, Atom property,
                                    const std::shared_ptr<const ClipboardContent>& content) {
  // Reads no more than the cap allows, plus one pair that tells there are more.
  constexpr long kReadBytes = static_cast<long>((kMaxMultiplePairs + 1) * 2 * 4);
  auto pairs = read_property(x_.get(), requestor, property, kReadBytes);
  if (!pairs || pairs->format != 32 || pairs->items > kMaxMultiplePairs * 2) return false;
  std::vector<long> list(pairs->longs().begin(), pairs->longs().end());
  // The bound leaves out an unpaired last atom. Refused pairs get None as their property, and the
  // list is written back so that the requestor can tell which ones failed.
  for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
    const Atom target = static_cast<Atom>(list[i]);
    const Atom target_property = static_cast<Atom>(list[i + 1]);
    // A MULTIPLE inside a MULTIPLE is refused like an unknown target.
    const bool ok = target != atoms_.multiple && target_property != None &&
                    write_target(requestor, target, target_property, content);
    if (!ok) list[i + 1] = None;
  }
  XChangeProperty(x_.get(), requestor, property, atoms_.atom_pair, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
  return true;
}

// Writes the bytes at once if they fit into one chunk, empty ones included; otherwise starts a
// transfer that on_property_deleted carries on. True then means started, not delivered.
bool ClipboardOwner::send_bytes(Window requestor, Atom property, Atom type, bool text,
                                std::shared_ptr<const std::string> bytes) {
  Display* display = x_.get();
  if (bytes->size() <= chunk_limit_) {
    XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
    if (text) answered_text_ = true;
    return true;
  }
  // Each transfer under way keeps a requestor's window watched and a deadline running.
  const auto of_requestor = std::count_if(transfers_.begin(), transfers_.end(),
                                          [&](const Transfer& t) { return t.requestor == requestor; });
  if (static_cast<std::size_t>(of_requestor) >= kMaxTransfersPerRequestor) return false;
  if (transfers_.size() >= kMaxTransfers) {
    // Each deadline is the last activity plus the same limit, so the earliest one marks the
    // transfer that has been idle longest.
    auto idlest = std::min_element(transfers_.begin(), transfers_.end(),
                                   [](const Transfer& a, const Transfer& b) { return a.deadline < b.deadline; });
    finish_transfer(static_cast<std::size_t>(idlest - transfers_.begin()));
  }
  // Too large for one request: announce the size with INCR and hand the bytes over
  // chunk by chunk, each time the requestor deletes the property it has read.
  XSelectInput(display, requestor, PropertyChangeMask);
  const long size = static_cast<long>(bytes->size());
  XChangeProperty(display, requestor, property, atoms_.incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  transfers_.push_back(Transfer{requestor, property, type, text, std::move(bytes), 0,
                                std::chrono::steady_clock::now() + kTransferIdleLimit});
  return true;
}

// Sends the next chunk of the transfer on this window and property. With a limit of 262040, 600000
// bytes go out as 262040, 262040, 75920 and finally 0, each after one deletion.
void ClipboardOwner::on_property_deleted(Window window, Atom property) {
  auto it = std::find_if(transfers_.begin(), transfers_.end(),
                         [&](const Transfer& t) { return t.requestor == window && t.property == property; });
  if (it == transfers_.end()) return;
  const std::size_t index = static_cast<std::size_t>(it - transfers_.begin());
  Transfer& t = *it;
  const std::size_t length = std::min(chunk_limit_, t.bytes->size() - t.offset);
  bool failed;
  {
    XErrorTrap quiet(x_);
    // The last step is a zero-length chunk: that tells the requestor it has it all.
    XChangeProperty(x_.get(), t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.bytes->data() + t.offset), static_cast<int>(length));
    t.offset += length;
    t.deadline = std::chrono::steady_clock::now() + kTransferIdleLimit;
    failed = quiet.check().has_value();
  }
  // Worked out before finish_transfer, which erases the transfer t refers to.
  const bool text_done = !failed && length == 0 && t.text;
  if (failed || length == 0) finish_transfer(index);
  if (text_done) count_text_fetch(window);
}

void ClipboardOwner::finish_transfer(std::size_t index) {
  const Window requestor = transfers_[index].requestor;
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
  // The event mask is per window, so it is cleared only when the requestor has no other transfer,
  // which would otherwise stall.
  const bool more = std::any_of(transfers_.begin(), transfers_.end(),
                                [&](const Transfer& t) { return t.requestor == requestor; });
  if (!more) {
    XErrorTrap quiet(x_);
    XSelectInput(x_.get(), requestor, NoEventMask);
  }
}

void ClipboardOwner::expire_transfers() {
  const auto now = std::chrono::steady_clock::now();
  for (std::size_t i = transfers_.size(); i-- > 0;)
    if (transfers_[i].deadline <= now) finish_transfer(i);
}

// Handles events until the condition holds or the deadline passes, for use after the main loop has
// ended. Testing the condition after each event ends the wait as soon as the awaited one is
// handled.
template <class Pred>
void ClipboardOwner::serve_until(SteadyTime deadline, Pred until) {
  Display* display = x_.get();
  while (!until()) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      handle_event(event);
      if (until()) return;
    }
    if (std::chrono::steady_clock::now() >= deadline) return;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, poll_timeout_ms(deadline));
    expire_transfers();
  }
}

// Asks a running clipboard manager to copy the content, which would otherwise vanish with this
// connection. Does nothing if there is no content, the selection isn't CLIPBOARD, another program
// owns it, or no manager is present.
void ClipboardOwner::hand_off_to_manager() {
  Display* display = x_.get();
  const auto content = this->content();
  if (!content || (!content->text && content->data.empty())) return;
  // Clipboard managers keep CLIPBOARD only.
  if (selection_ != atoms_.clipboard || XGetSelectionOwner(display, selection_) != window_.get()) return;
  if (XGetSelectionOwner(display, atoms_.clipboard_manager) == None) return;

  // The targets worth keeping: the text types and the data, not the meta targets.
  std::vector<long> keep;
  if (content->text)
    for (Atom a : atoms_.text_targets()) keep.push_back(static_cast<long>(a));
  for (const auto& [atom, bytes] : content->data) keep.push_back(static_cast<long>(atom));
  XErrorTrap trap(x_);
  XChangeProperty(display, window_.get(), save_property_, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(keep.data()), static_cast<int>(keep.size()));
  XConvertSelection(display, atoms_.clipboard_manager, atoms_.save_targets, save_property_, window_.get(), owned_since_);
  if (auto error = trap.check()) {
    log_x_failure("XConvertSelection (SAVE_TARGETS)", *error);
    return;
  }
  // The manager now reads the targets from us; keep serving until it says it is done.
  manager_answered_ = false;
  serve_until(std::chrono::steady_clock::now() + kManagerHandOffLimit, [this] { return manager_answered_; });
  if (!manager_answered_) log::warn(kLogTarget, "the clipboard manager didn't take the clipboard in time");
}

}  // namespace vellumo::platform::x11
