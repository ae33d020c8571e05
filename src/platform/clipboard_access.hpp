#pragma once
// Everything the program does with the clipboard: reading its text, writing a text
// with optional privacy exclusions, and reading the three privacy markers with which
// the source of a clipboard text asks to keep it out of clipboard monitoring,
// clipboard history or the cloud clipboard. Retries, waits, the marker rules and the
// error sentences live here; Clipboard only moves bytes.
//
// The paste engine's use, in short:
//   ClipboardReading r = read_clipboard_with_markers(cb, clock);   // then compare with its snapshot
//   auto open = clipboard_open(cb, clock);                         // Occupied after 6 tries
//   auto written = open ? clipboard_set_text(std::move(*open), text, exclusions)
//                       : std::unexpected(open.error());
//   if (!written) reply "Couldn't write to the clipboard: " + clipboard_error_text(written.error());
//   snapshot.sequence = cb.sequence_number();                      // read after the write closed
//
// Threading: one thread at a time (like Clipboard). Each read below is one reading
// of the clipboard (ClipboardReadingScope), so a slow owner costs one deadline per
// read, not one per format. Nothing here logs, and nothing keeps the clipboard open
// across calls. Clipboard text is the user's: never log it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clipboard.hpp"
#include "platform/clock.hpp"

namespace vellumo::platform {

// The registered format names of the three privacy markers.
inline constexpr std::string_view kExcludeMonitoringFormat = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view kHistoryFormat = "CanIncludeInClipboardHistory";
inline constexpr std::string_view kCloudFormat = "CanUploadToCloudClipboard";

// The privacy markers of a clipboard content.
struct ClipboardPrivacy {
  bool exclude_monitoring = false;  // the monitoring marker is present (content not looked at)
  bool exclude_history = false;     // the history marker is present with value 0, or unreadable
  bool exclude_cloud = false;       // the cloud marker is present with value 0, or unreadable

  bool any() const { return exclude_monitoring || exclude_history || exclude_cloud; }
  friend bool operator==(const ClipboardPrivacy&, const ClipboardPrivacy&) = default;
};

// What a write asks to be excluded from; each is written as its marker format
// holding a 32-bit 0.
struct ClipboardExclusions {
  bool monitoring = false;
  bool cloud = false;
  bool history = false;

  friend bool operator==(const ClipboardExclusions&, const ClipboardExclusions&) = default;
};

// The exclusions of a write that embeds a private user text: always history and
// cloud, monitoring exactly when the user's text carried the monitoring marker.
// Callers decide whether to carry the privacy over at all (the text must embed a
// non-empty user text that has at least one marker).
ClipboardExclusions carried_exclusions(const ClipboardPrivacy& user_privacy);

struct ClipboardError {
  enum class Kind {
    Occupied,           // the clipboard could not be opened
    NotAvailable,       // no text on the clipboard, or its data could not be read
    ConversionFailure,  // the text is not valid UTF-8
    Unknown,            // a write step failed; `description` says which
  };
  Kind kind = Kind::Unknown;
  std::string description;

  friend bool operator==(const ClipboardError&, const ClipboardError&) = default;
};

// The sentence that stands for the error wherever one is shown:
//   Occupied: "The native clipboard is not accessible due to being held by another party."
//   Unknown:  "Unknown error while interacting with the clipboard: {description}"
std::string clipboard_error_text(const ClipboardError& error);

// An open clipboard; closes it when dropped unless handed to clipboard_set_text.
class OpenClipboard {
 public:
  explicit OpenClipboard(Clipboard& clipboard) : clipboard_(&clipboard) {}
  OpenClipboard(OpenClipboard&& other) noexcept : clipboard_(other.clipboard_) { other.clipboard_ = nullptr; }
  OpenClipboard& operator=(OpenClipboard&&) = delete;
  OpenClipboard(const OpenClipboard&) = delete;
  ~OpenClipboard() { close(); }

  Clipboard& clipboard() const { return *clipboard_; }
  void close() {
    if (clipboard_) clipboard_->close();
    clipboard_ = nullptr;
  }

 private:
  Clipboard* clipboard_;
};

// Opens the clipboard, retrying while another program holds it: at most 6
// attempts with a 5 ms pause after each failed one but the last (25 ms of waiting
// in all), then Occupied.
std::expected<OpenClipboard, ClipboardError> clipboard_open(Clipboard& clipboard, Clock& clock);

// Opens, reads the text, closes. The text ends at its first NUL. No text on the
// clipboard is NotAvailable (not an empty text); invalid UTF-8 is ConversionFailure.
std::expected<std::string, ClipboardError> clipboard_get_text(Clipboard& clipboard, Clock& clock);

// Empties the clipboard, places the text, then adds the requested exclusions in the
// order monitoring, cloud, history, and closes the clipboard in every case. A
// marker format that cannot be registered is skipped; one that cannot be placed
// stops the write with its description (the text is then already on the clipboard).
std::expected<void, ClipboardError> clipboard_set_text(OpenClipboard open, std::string_view text,
                                                       ClipboardExclusions exclusions);

// The privacy markers of the current clipboard; never fails (whatever cannot be read
// counts as described at ClipboardPrivacy). Opens the clipboard only when a
// value-carrying marker is present: at most 5 attempts 2 ms apart (8 ms of waiting);
// when it stays held, each present value-carrying marker counts as set.
ClipboardPrivacy clipboard_privacy_markers(Clipboard& clipboard, Clock& clock);

// The first four bytes of the format's data as an unsigned little-endian number;
// nullopt when absent, unreadable or shorter. The clipboard must be open.
std::optional<std::uint32_t> clipboard_format_dword(Clipboard& clipboard, ClipboardFormat format);

// The clipboard as the paste engine sees it before comparing it with its own last
// write: the text (absent when there is none or it cannot be read), its markers,
// and the sequence number read last. The sequence number is read before the text and
// after the markers; when it moved in between, the content changed while it was
// being read, so history and cloud are excluded to be safe. A third reading, the one
// returned, is taken after that; the clipboard still holds the program's own last
// write exactly when that number is not 0, equals the write's recorded number, and
// the text is present and equal to what was written.
struct ClipboardReading {
  std::optional<std::string> text;
  ClipboardPrivacy privacy;
  std::uint32_t sequence = 0;
};
ClipboardReading read_clipboard_with_markers(Clipboard& clipboard, Clock& clock);

}  // namespace vellumo::platform
