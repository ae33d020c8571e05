/*
 * Reads the clipboard through one reader and publishes through two owners, one for each selection.
 * Writes between open and close gather in staged_ and reach the owner as a single content at
 * close. Reads look at staged_ first, then at our own published content, and ask the other program
 * only when neither applies. sequence_ moves at close for our own changes and in sequence_number
 * for those of others.
 */
#include "platform/x11/x_clipboard.hpp"

#include <algorithm>

namespace vellumo::platform::x11 {

std::expected<std::unique_ptr<XClipboard>, std::string> XClipboard::create() {
  auto reader = SelectionReader::open();
  if (!reader) return std::unexpected(reader.error());
  auto owner = ClipboardOwner::start(Selection::Clipboard);
  if (!owner) return std::unexpected(owner.error());
  auto primary = ClipboardOwner::start(Selection::Primary);
  if (!primary) return std::unexpected(primary.error());
  return std::unique_ptr<XClipboard>(new XClipboard(std::move(*reader), std::move(*owner), std::move(*primary)));
}

XClipboard::XClipboard(std::unique_ptr<SelectionReader> reader, std::unique_ptr<ClipboardOwner> owner,
                       std::unique_ptr<ClipboardOwner> primary)
    : reader_(std::move(reader)), owner_(std::move(owner)), primary_(std::move(primary)) {}

void XClipboard::bump() {
  // 0 means "unavailable" to callers, so the counter skips it when it wraps.
  if (++sequence_ == 0) sequence_ = 1;
}

// Opens do not nest: a second one fails and leaves the staged writes of the first alone.
bool XClipboard::open() {
  if (open_) return false;
  open_ = true;
  staged_.reset();
  return true;
}

void XClipboard::close() {
  if (!open_) return;
  open_ = false;
  // An open that only read publishes nothing and keeps the sequence number.
  if (!staged_) return;
  owner_->publish(std::make_shared<const ClipboardContent>(std::move(*staged_)));
  staged_.reset();
  // Our own owner change is counted here, once; its XFixes echo is skipped.
  bump();
}

// Holding content is not enough: the selection's current owner must also be our window. Otherwise
// this is null, and readers ask the program that owns it now.
std::shared_ptr<const ClipboardContent> XClipboard::own_content() {
  auto content = owner_->content();
  if (!content || reader_->owner() != owner_->window()) return nullptr;
  return content;
}

ClipboardContent* XClipboard::staged() {
  if (!staged_) {
    // Writing beside what is there keeps our own formats; another program's cannot
    // be carried over.
    auto own = own_content();
    // own_content has to run before take: afterwards our window is the owner, and old content of
    // ours would pass for current. When take fails, staged_ stays unset and close publishes
    // nothing.
    if (!owner_->take()) return nullptr;
    staged_ = own ? *own : ClipboardContent{};
  }
  return &*staged_;
}

// Going through staged first takes the selection; the formats it carried over are then thrown
// away, so close publishes empty content unless something is set after this.
bool XClipboard::empty() {
  if (!open_) return false;
  ClipboardContent* content = staged();
  if (!content) return false;
  *content = ClipboardContent{};
  return true;
}

std::optional<std::string> XClipboard::get_text() {
  if (!open_) return std::nullopt;
  // Missing text is an answer too: after empty() this gives nullopt, not the text still published.
  if (staged_) return staged_->text;
  if (auto own = own_content()) return own->text;
  const SelectionAtoms& a = reader_->atoms();
  // UTF-8 targets come first because STRING holds only Latin-1. Format 8 means plain bytes; an
  // answer in wider units is passed over and the next target tried.
  for (Atom target : {a.utf8_string, a.text_plain_utf8}) {
    if (auto converted = reader_->convert(target); converted && converted->format == 8) return converted->bytes;
  }
  if (auto converted = reader_->convert(a.string); converted && converted->format == 8)
    return latin1_to_utf8(converted->bytes);
  return std::nullopt;
}

bool XClipboard::set_text(std::string_view utf8) {
  if (!open_) return false;
  ClipboardContent* content = staged();
  if (!content) return false;
  content->text = std::string(utf8);
  return true;
}

// The format number is the atom itself, so the same name gives the same number for as long as the
// X server runs.
std::optional<ClipboardFormat> XClipboard::register_format(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const Atom atom = reader_->connection().atom(std::string(name).c_str());
  if (atom == None) return std::nullopt;
  return static_cast<ClipboardFormat>(atom);
}

bool XClipboard::store_says(const ClipboardContent& content, Atom format) const {
  const SelectionAtoms& a = reader_->atoms();
  if (content.data.contains(format) || (content.text && a.is_text_target(format))) return true;
  auto hint = content.data.find(a.password_hint);
  // A secret password hint counts as the exclude marker even when that marker was never stored.
  return format == a.exclude_monitoring && hint != content.data.end() && hint->second == kPasswordHintSecret;
}

bool XClipboard::targets_say(const std::vector<Atom>& targets, Atom format) {
  auto has = [&](Atom a) { return std::find(targets.begin(), targets.end(), a) != targets.end(); };
  if (has(format)) return true;
  // A password manager's hint keeps the text out of every clipboard monitor.
  const SelectionAtoms& a = reader_->atoms();
  // The hint's value costs a conversion by the owner, so it is fetched only when the exclude
  // marker is asked for and the hint is on offer.
  if (format != a.exclude_monitoring || !has(a.password_hint)) return false;
  auto hint = reader_->convert(a.password_hint);
  return hint && hint->format == 8 && hint->bytes == kPasswordHintSecret;
}

// Unlike get_data, this also works while the clipboard is not open.
bool XClipboard::has_format(ClipboardFormat format) {
  const Atom atom = static_cast<Atom>(format);
  if (staged_) return store_says(*staged_, atom);
  if (auto own = own_content()) return store_says(*own, atom);
  return targets_say(reader_->targets(), atom);
}

std::optional<std::vector<std::uint8_t>> XClipboard::get_data(ClipboardFormat format) {
  if (!open_) return std::nullopt;
  const Atom atom = static_cast<Atom>(format);
  // For content of ours only `data` is searched; text set through set_text is read with get_text.
  auto from = [&](const ClipboardContent& content) -> std::optional<std::vector<std::uint8_t>> {
    auto it = content.data.find(atom);
    if (it == content.data.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  };
  if (staged_) return from(*staged_);
  if (auto own = own_content()) return from(*own);
  auto converted = reader_->convert(atom);
  if (!converted) return std::nullopt;
  return std::vector<std::uint8_t>(converted->bytes.begin(), converted->bytes.end());
}

bool XClipboard::set_data(ClipboardFormat format, const std::vector<std::uint8_t>& bytes) {
  // Format 0 is the atom None, which names no format.
  if (!open_ || format == 0) return false;
  ClipboardContent* staged_content = staged();
  if (!staged_content) return false;
  ClipboardContent& content = *staged_content;
  const Atom atom = static_cast<Atom>(format);
  content.data[atom] = std::string(bytes.begin(), bytes.end());
  // Linux clipboard managers do not know the history marker; the hint they do know
  // says the same: keep this out of the history.
  const SelectionAtoms& a = reader_->atoms();
  // Only the first four bytes count: 0,0,0,0,9 adds the hint, while 1,0,0,0 or a value of three
  // zero bytes does not.
  const bool excluded_from_history =
      atom == a.history && bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
  if (excluded_from_history) content.data[a.password_hint] = std::string(kPasswordHintSecret);
  return true;
}

void XClipboard::begin_reading() { reader_->begin_read(); }

void XClipboard::end_reading() { reader_->end_read(); }

bool XClipboard::offer_primary() {
  auto own = own_content();
  // PRIMARY is taken only once there is content to offer, so a failed call with none leaves
  // another program's selection in place. Both owners then share the same unchanging content.
  if (!own || !primary_->take()) return false;
  primary_->publish(std::move(own));
  return true;
}

std::optional<std::uint64_t> XClipboard::text_fetched_by(Selection selection, WindowId window, ProcessId process) {
  const ClipboardOwner& owner = selection == Selection::Primary ? *primary_ : *owner_;
  const std::uint64_t count = owner.text_fetched_by(static_cast<Window>(window), process);
  // Checked after the count, so a number read just before the content went is dropped. nullopt
  // means there is no content; 0 means it is held but no matching fetch was counted.
  if (!owner.content()) return std::nullopt;
  return count;
}

std::uint32_t XClipboard::sequence_number() {
  const Window own = owner_->window();
  // Changes by others are counted only when this runs. From 7, reported changes to another window,
  // to ours and to another window again give 9.
  reader_->process_owner_changes([&](Window owner) {
    if (owner != own) bump();
  });
  return sequence_;
}

}  // namespace vellumo::platform::x11
