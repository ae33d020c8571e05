#pragma once
// The system clipboard as primitive operations. Retrying, the privacy-marker rules,
// the sequence-number logic and every error sentence live in portable code on top
// of this; an implementation only moves bytes.
//
// Threading: one thread at a time (the program's clipboard lock serialises its
// callers; a reading may block that thread until the reading's deadline), but for
// text_fetched_by. Reading or writing clipboard content requires the clipboard to
// be open (open() succeeded and close() not yet called); the format availability
// test, the sequence number and offer_primary do not.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_id.hpp"

namespace vellumo::platform {

// A registered clipboard format; 0 is never a valid format.
using ClipboardFormat = std::uint32_t;

// Where a paste fetches the text from: the clipboard, or the primary selection, the
// one X terminals such as xterm paste with Shift+Insert.
enum class Selection { Clipboard, Primary };

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // One attempt to take the clipboard; false while another party holds it. The
  // caller decides how often to retry and how long to wait in between.
  virtual bool open() = 0;
  // Gives the clipboard back. Content changed while it was open becomes one new
  // clipboard generation (one step of the sequence number).
  virtual void close() = 0;

  // Removes every format and makes this process the clipboard's owner (open only).
  virtual bool empty() = 0;
  // The clipboard's Unicode text as UTF-8, exactly as stored: it may hold NUL
  // characters or be invalid UTF-8; nullopt when there is no text (open only).
  virtual std::optional<std::string> get_text() = 0;
  // Places a Unicode text (UTF-8) beside whatever formats are present (open only).
  virtual bool set_text(std::string_view utf8) = 0;

  // Registers a named format (or finds the one already registered); nullopt on failure.
  virtual std::optional<ClipboardFormat> register_format(std::string_view name) = 0;
  // Whether data of the format is on the clipboard; needs no open.
  virtual bool has_format(ClipboardFormat format) = 0;
  // The format's data; nullopt when absent or unreadable (open only).
  virtual std::optional<std::vector<std::uint8_t>> get_data(ClipboardFormat format) = 0;
  // Places data of the format (open only).
  virtual bool set_data(ClipboardFormat format, const std::vector<std::uint8_t>& bytes) = 0;

  // Mark the start and the end of one reading of the clipboard: the calls in between
  // (format checks, data and text reads) belong together. An implementation that has
  // to ask another program for the content bounds the whole reading by one deadline
  // instead of one per call. A reading begun inside another is part of it. Calls
  // outside a reading are each a reading of their own.
  virtual void begin_reading() {}
  virtual void end_reading() {}

  // Offers this process's own clipboard content, as last written, as the primary
  // selection too; false where the desktop has none, the clipboard holds another
  // program's content by now, or the selection could not be taken. Needs no open.
  virtual bool offer_primary() { return false; }

  // How many times the program of `window` (the client that made it, or any client of
  // process `process` when that is not 0) has been handed this process's text whole
  // from `selection`, counted from the start. Other programs' fetches, a clipboard
  // manager's among them, never count, nor do the list of formats and the marker
  // formats. nullopt while the selection holds another program's content, or where
  // the desktop cannot tell. A paste's Enter waits for the target to have fetched the
  // text. Any thread.
  virtual std::optional<std::uint64_t> text_fetched_by(Selection selection, WindowId window, ProcessId process) {
    (void)selection, (void)window, (void)process;
    return std::nullopt;
  }

  // A number that changes with every change of the clipboard's content, by this
  // process or any other. 0 means the number is unavailable.
  virtual std::uint32_t sequence_number() = 0;
};

// One reading of the clipboard for the life of the scope (begin_reading/end_reading).
class ClipboardReadingScope {
 public:
  explicit ClipboardReadingScope(Clipboard& clipboard) : clipboard_(clipboard) { clipboard_.begin_reading(); }
  ~ClipboardReadingScope() { clipboard_.end_reading(); }
  ClipboardReadingScope(const ClipboardReadingScope&) = delete;
  ClipboardReadingScope& operator=(const ClipboardReadingScope&) = delete;

 private:
  Clipboard& clipboard_;
};

}  // namespace vellumo::platform
