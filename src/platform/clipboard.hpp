#pragma once
// The system clipboard as primitive operations. Retrying, the privacy-marker rules,
// the sequence-number logic and every error sentence live in portable code on top
// of this; an implementation only moves bytes.
//
// Threading: one thread at a time (the program's clipboard lock serialises its
// callers; a reading may block that thread until the reading's deadline), but for
// content_handed_out. Reading or writing clipboard content requires the clipboard to
// be open (open() succeeded and close() not yet called); the format availability
// test and the sequence number do not.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform {

// A registered clipboard format; 0 is never a valid format.
using ClipboardFormat = std::uint32_t;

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

  // How many times another program has been handed this process's clipboard content
  // whole (text or data, not the list of formats), counted from the start; nullopt
  // while the content is another program's, or where the clipboard cannot tell. A
  // paste's Enter waits for the target to have fetched the text. Any thread.
  virtual std::optional<std::uint64_t> content_handed_out() { return std::nullopt; }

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
