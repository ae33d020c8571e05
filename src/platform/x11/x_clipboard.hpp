#pragma once
// platform::Clipboard on the X11 CLIPBOARD selection. The clipboard is "opened" only
// in this process's sense: the first write of an open session takes the selection
// (so a refusal is that write's failure), other programs' requests wait while the
// content is being written, and close() publishes it as one content, with one step
// of the sequence number. Our own content is read from our store; another program's
// by conversions that share one deadline per reading (SelectionReader::kReadLimit).
//
// Privacy markers: the three marker names are ordinary targets. A history exclusion
// also offers x-kde-passwordManagerHint = "secret", which Linux clipboard managers
// honour; when reading, that hint counts as the monitoring marker.
//
// The sequence number is our own counter: it moves once for every owner change the
// server reports (XFixes) that was not our own, and once for every write of ours.
//
// offer_primary makes the content also the PRIMARY selection's, served by an owner of
// its own: for a terminal that pastes only PRIMARY.
//
// Threading: one thread at a time, like platform::Clipboard (text_fetched_by any).
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/clipboard.hpp"
#include "platform/x11/clipboard_owner.hpp"
#include "platform/x11/selection_reader.hpp"

namespace vellumo::platform::x11 {

class XClipboard final : public Clipboard {
 public:
  // The error is the user's sentence.
  static std::expected<std::unique_ptr<XClipboard>, std::string> create();

  bool open() override;
  void close() override;
  bool empty() override;
  std::optional<std::string> get_text() override;
  bool set_text(std::string_view utf8) override;
  std::optional<ClipboardFormat> register_format(std::string_view name) override;
  bool has_format(ClipboardFormat format) override;
  std::optional<std::vector<std::uint8_t>> get_data(ClipboardFormat format) override;
  bool set_data(ClipboardFormat format, const std::vector<std::uint8_t>& bytes) override;
  void begin_reading() override;
  void end_reading() override;
  std::uint32_t sequence_number() override;
  bool offer_primary() override;
  // Counted by the selection's owner thread; the content is ours until another
  // program takes the selection (the owner hears of it and drops the content).
  std::optional<std::uint64_t> text_fetched_by(Selection selection, WindowId window, ProcessId process) override;

 private:
  XClipboard(std::unique_ptr<SelectionReader> reader, std::unique_ptr<ClipboardOwner> owner,
             std::unique_ptr<ClipboardOwner> primary);
  // Our content when we own the selection now, else null.
  std::shared_ptr<const ClipboardContent> own_content();
  // The content being written in this open session, started on the first write,
  // which takes the selection; null when the selection could not be taken.
  ClipboardContent* staged();
  // Whether a content offers the format, the hint standing in for the monitoring marker.
  bool store_says(const ClipboardContent& content, Atom format) const;
  bool targets_say(const std::vector<Atom>& targets, Atom format);
  void bump();

  std::unique_ptr<SelectionReader> reader_;
  std::unique_ptr<ClipboardOwner> owner_;
  std::unique_ptr<ClipboardOwner> primary_;
  bool open_ = false;
  std::optional<ClipboardContent> staged_;  // set once the selection is taken
  std::uint32_t sequence_ = 1;
};

}  // namespace vellumo::platform::x11
