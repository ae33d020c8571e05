/*
 * Models a clipboard as plain state under one mutex. A traced call checks the open flag or a
 * scripted failure, changes the state and records its entry under the lock, then runs the test's
 * hook once the lock is released. Writes between open and close form one generation, which close
 * publishes by moving the sequence number. Writes also mark the content as ours and external_copy
 * takes that mark away; it decides whether offer_primary succeeds and whether clipboard fetches
 * are counted.
 */
#include "platform/sim/sim_clipboard.hpp"

#include <algorithm>

namespace vellumo::platform::sim {

void SimClipboard::record(std::string entry) { calls_.push_back(std::move(entry)); }

void SimClipboard::after(const std::string& entry) {
  // The hook is copied out and called unlocked because it may call back into the clipboard, and
  // std::mutex cannot be locked twice by one thread. A traced call made from the hook runs the
  // hook again, so such a hook has to stop itself.
  std::function<void(std::string_view)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = after_call_;
  }
  if (hook) hook(entry);
}

std::string SimClipboard::name_of(ClipboardFormat format) const {
  for (const auto& [name, id] : formats_) {
    if (id == format) return name;
  }
  return "#" + std::to_string(format);
}

bool SimClipboard::open() {
  std::string entry;
  bool ok = false;
  {
    std::lock_guard lock(mutex_);
    ++open_attempts_;
    // Checked first, so a second open counts as misuse and uses up none of the scripted failures.
    if (open_) {
      misuse_.push_back("open while open");
      entry = "open refused";
    } else if (held_ || failing_opens_ > 0) {
      // After fail_opens(2) two attempts are refused and the third succeeds, unless the clipboard
      // is held. Attempts refused during a hold use up the count too.
      if (failing_opens_ > 0) --failing_opens_;
      entry = "open refused";
    } else {
      open_ = true;
      changed_while_open_ = false;
      ok = true;
      entry = "open";
    }
    record(entry);
  }
  after(entry);
  return ok;
}

void SimClipboard::close() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) {
      misuse_.push_back("close while closed");
    } else {
      open_ = false;
      // However many writes were made, the number moves once: empty, set_text and set_data at
      // sequence 1 give 2 after close. Closing without a write leaves it alone.
      if (changed_while_open_) ++sequence_;
      changed_while_open_ = false;
    }
    record("close");
  }
  after("close");
}

bool SimClipboard::empty() {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    ok = open_;
    if (!open_) {
      misuse_.push_back("empty while closed");
    } else {
      text_.reset();
      data_.clear();
      changed_while_open_ = true;
      // Emptying alone makes the content ours, even though there is no text yet.
      owned_ = true;
    }
    record(ok ? "empty" : "empty failed");
  }
  after(ok ? "empty" : "empty failed");
  return ok;
}

std::optional<std::string> SimClipboard::get_text() {
  std::optional<std::string> out;
  std::string entry = "get_text";
  {
    std::lock_guard lock(mutex_);
    if (!open_) misuse_.push_back("get_text while closed");
    if (open_ && !fail_get_text_) out = text_;
    // The same entry covers a closed clipboard, a scripted failure and a clipboard without text;
    // the closed case also shows in misuse().
    if (!out) entry += " failed";
    record(entry);
  }
  after(entry);
  return out;
}

bool SimClipboard::set_text(std::string_view utf8) {
  bool ok;
  {
    std::lock_guard lock(mutex_);
    if (!open_) misuse_.push_back("set_text while closed");
    ok = open_ && !fail_set_text_;
    if (ok) {
      // Replaces the text alone; data of the registered formats stays until empty or external_copy
      // clears it.
      text_ = std::string(utf8);
      changed_while_open_ = true;
      owned_ = true;
    }
    record(ok ? "set_text" : "set_text failed");
  }
  after(ok ? "set_text" : "set_text failed");
  return ok;
}

std::optional<ClipboardFormat> SimClipboard::register_format(std::string_view name) {
  std::optional<ClipboardFormat> out;
  std::string entry = "register " + std::string(name);
  {
    std::lock_guard lock(mutex_);
    // Checked before the lookup, so a scripted name fails even when it already has a number.
    // Otherwise a known name gets its old number back and a new one the next free number: 0xC000
    // for the first, 0xC001 for the second.
    if (fail_register_.contains(name)) {
      entry += " failed";
    } else if (auto it = formats_.find(name); it != formats_.end()) {
      out = it->second;
    } else {
      out = next_format_++;
      formats_.emplace(std::string(name), *out);
    }
    record(entry);
  }
  after(entry);
  return out;
}

bool SimClipboard::has_format(ClipboardFormat format) {
  bool out;
  std::string entry;
  {
    std::lock_guard lock(mutex_);
    // Needs no open clipboard and looks only at data stored by format, so text placed with
    // set_text is not seen here.
    out = data_.contains(format);
    entry = "has " + name_of(format);
    record(entry);
  }
  after(entry);
  return out;
}

std::optional<SimClipboard::Bytes> SimClipboard::get_data(ClipboardFormat format) {
  std::optional<Bytes> out;
  std::string entry;
  {
    std::lock_guard lock(mutex_);
    const std::string name = name_of(format);
    entry = "get_data " + name;
    if (!open_) misuse_.push_back("get_data while closed");
    // Scripted failures are matched by the name that name_of gives, so an unregistered format 13
    // is made to fail under "#13".
    if (open_ && !fail_get_data_.contains(name)) {
      if (auto it = data_.find(format); it != data_.end()) out = it->second;
    }
    if (!out) entry += " failed";
    record(entry);
  }
  after(entry);
  return out;
}

bool SimClipboard::set_data(ClipboardFormat format, const Bytes& bytes) {
  bool ok;
  std::string entry;
  {
    std::lock_guard lock(mutex_);
    const std::string name = name_of(format);
    entry = "set_data " + name;
    if (!open_) misuse_.push_back("set_data while closed");
    ok = open_ && format != 0 && !fail_set_data_.contains(name);
    if (ok) {
      data_[format] = bytes;
      changed_while_open_ = true;
      owned_ = true;
    } else {
      entry += " failed";
    }
    record(entry);
  }
  after(entry);
  return ok;
}

std::uint32_t SimClipboard::sequence_number() {
  std::uint32_t out;
  {
    std::lock_guard lock(mutex_);
    // Writes of a generation still open are not in this number yet; they show after close.
    out = sequence_;
    record("sequence");
  }
  after("sequence");
  return out;
}

void SimClipboard::fail_opens(int count) {
  std::lock_guard lock(mutex_);
  failing_opens_ = count;
}

void SimClipboard::set_held(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
}

void SimClipboard::fail_get_text(bool fail) {
  std::lock_guard lock(mutex_);
  fail_get_text_ = fail;
}

void SimClipboard::fail_set_text(bool fail) {
  std::lock_guard lock(mutex_);
  fail_set_text_ = fail;
}

namespace {
void toggle(std::set<std::string, std::less<>>& set, std::string_view name, bool on) {
  if (on) {
    // Switching on twice keeps one entry, so a single switch-off is enough to clear it; switching
    // off an absent name does nothing.
    set.emplace(name);
  } else if (auto it = set.find(name); it != set.end()) {
    set.erase(it);
  }
}
}  // namespace

void SimClipboard::fail_get_data(std::string_view name, bool fail) {
  std::lock_guard lock(mutex_);
  toggle(fail_get_data_, name, fail);
}

void SimClipboard::fail_set_data(std::string_view name, bool fail) {
  std::lock_guard lock(mutex_);
  toggle(fail_set_data_, name, fail);
}

void SimClipboard::fail_register(std::string_view name, bool fail) {
  std::lock_guard lock(mutex_);
  toggle(fail_register_, name, fail);
}

void SimClipboard::set_sequence(std::uint32_t sequence) {
  std::lock_guard lock(mutex_);
  sequence_ = sequence;
}

// Takes effect even while the clipboard is open and moves the number at once. A write pending in
// that open still adds its own step at close: from 5, the copy gives 6 and the close 7. The
// primary selection keeps what it had.
void SimClipboard::external_copy(std::optional<std::string> text, std::vector<std::pair<std::string, Bytes>> formats) {
  std::lock_guard lock(mutex_);
  owned_ = false;
  text_ = std::move(text);
  data_.clear();
  for (auto& [name, bytes] : formats) {
    ClipboardFormat id;
    if (auto it = formats_.find(name); it != formats_.end()) {
      id = it->second;
    } else {
      id = next_format_++;
      formats_.emplace(name, id);
    }
    // A name listed twice keeps the later bytes.
    data_[id] = std::move(bytes);
  }
  ++sequence_;
}

void SimClipboard::set_after_call(std::function<void(std::string_view call)> hook) {
  std::lock_guard lock(mutex_);
  after_call_ = std::move(hook);
}

std::optional<std::string> SimClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

std::optional<SimClipboard::Bytes> SimClipboard::data(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto f = formats_.find(name);
  // A name never registered and a registered one without data give the same answer.
  if (f == formats_.end()) return std::nullopt;
  auto it = data_.find(f->second);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

bool SimClipboard::has(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto f = formats_.find(name);
  return f != formats_.end() && data_.contains(f->second);
}

bool SimClipboard::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::vector<std::string> SimClipboard::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimClipboard::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::vector<std::string> SimClipboard::misuse() const {
  std::lock_guard lock(mutex_);
  return misuse_;
}

int SimClipboard::open_attempts() const {
  std::lock_guard lock(mutex_);
  return open_attempts_;
}

bool SimClipboard::offer_primary() {
  std::string entry = "offer_primary";
  bool ok = false;
  {
    std::lock_guard lock(mutex_);
    ok = owned_ && !fail_offer_primary_;
    // The primary selection gets a snapshot, so later clipboard writes do not change it. Missing
    // text is stored as an empty string, which still counts as holding ours; a failed offer leaves
    // an earlier snapshot in place.
    if (ok) primary_ = text_.value_or(std::string());
    if (!ok) entry += " failed";
    record(entry);
  }
  after(entry);
  return ok;
}

std::optional<std::uint64_t> SimClipboard::text_fetched_by(Selection selection, WindowId window,
                                                           ProcessId process) {
  std::lock_guard lock(mutex_);
  // No value means the selection's content is not ours, whereas 0 means it is ours and nobody
  // matching has fetched it.
  if (selection == Selection::Clipboard ? !owned_ : !primary_) return std::nullopt;
  return static_cast<std::uint64_t>(std::count_if(fetches_.begin(), fetches_.end(), [&](const Fetch& f) {
    // A fetch by window 5 of process 7 also counts for window 6 of process 7. Process 0 stands for
    // an unknown one and is left out, or two unknown programs would match. Fetches are not cleared
    // by new content, so the count keeps growing across writes.
    return f.selection == selection && (f.window == window || (process != 0 && f.process == process));
  }));
}

void SimClipboard::hand_out(Selection selection, WindowId window, ProcessId process) {
  std::lock_guard lock(mutex_);
  // Only the fact of the fetch is noted, without a trace entry; a fetch of content that is not
  // ours is dropped.
  if (selection == Selection::Clipboard ? owned_ : primary_.has_value())
    fetches_.push_back(Fetch{selection, window, process});
}

void SimClipboard::fail_offer_primary(bool fail) {
  std::lock_guard lock(mutex_);
  fail_offer_primary_ = fail;
}

std::optional<std::string> SimClipboard::primary_text() const {
  std::lock_guard lock(mutex_);
  return primary_;
}

}  // namespace vellumo::platform::sim
