#include "platform/clipboard_access.hpp"

#include <chrono>
#include <vector>

#include "platform/utf8_scan.hpp"
#include "text/utf.hpp"

namespace vellumo::platform {
namespace {

using namespace std::chrono_literals;

// Another program usually holds the clipboard only for a moment (while it copies),
// so a write waits for it a little before giving up.
constexpr int kOpenAttempts = 6;
constexpr auto kOpenPause = 5ms;

// The marker read is a side matter of a paste; it waits less, and a clipboard held
// throughout only makes it err on the private side.
constexpr int kMarkerOpenAttempts = 5;
constexpr auto kMarkerOpenPause = 2ms;

const std::vector<std::uint8_t> kZeroDword{0, 0, 0, 0};

bool open_with_retries(Clipboard& clipboard, Clock& clock, int attempts, std::chrono::nanoseconds pause) {
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    if (clipboard.open()) return true;
    if (attempt < attempts) clock.sleep_for(pause);
  }
  return false;
}

ClipboardError unknown(std::string description) { return {ClipboardError::Kind::Unknown, std::move(description)}; }

struct MarkerFormat {
  std::optional<ClipboardFormat> format;
  bool available = false;
};

MarkerFormat probe(Clipboard& clipboard, std::string_view name) {
  MarkerFormat out;
  out.format = clipboard.register_format(name);
  out.available = out.format && clipboard.has_format(*out.format);
  return out;
}

// A value-carrying marker says "excluded" when its value is 0 or cannot be read.
bool excluded_by_value(Clipboard& clipboard, const MarkerFormat& marker) {
  if (!marker.available) return false;
  auto value = clipboard_format_dword(clipboard, *marker.format);
  return !value || *value == 0;
}

}  // namespace

ClipboardExclusions carried_exclusions(const ClipboardPrivacy& user_privacy) {
  return {.monitoring = user_privacy.exclude_monitoring, .cloud = true, .history = true};
}

std::string clipboard_error_text(const ClipboardError& error) {
  switch (error.kind) {
    case ClipboardError::Kind::Occupied:
      return "The native clipboard is not accessible due to being held by another party.";
    case ClipboardError::Kind::NotAvailable:
      return "The clipboard holds no text.";
    case ClipboardError::Kind::ConversionFailure:
      return "The clipboard text couldn't be converted.";
    case ClipboardError::Kind::Unknown:
      break;
  }
  return "Unknown error while interacting with the clipboard: " + error.description;
}

std::expected<OpenClipboard, ClipboardError> clipboard_open(Clipboard& clipboard, Clock& clock) {
  if (!open_with_retries(clipboard, clock, kOpenAttempts, kOpenPause))
    return std::unexpected(ClipboardError{ClipboardError::Kind::Occupied, {}});
  return OpenClipboard(clipboard);
}

std::expected<std::string, ClipboardError> clipboard_get_text(Clipboard& clipboard, Clock& clock) {
  ClipboardReadingScope reading(clipboard);
  auto open = clipboard_open(clipboard, clock);
  if (!open) return std::unexpected(open.error());
  std::optional<std::string> raw = clipboard.get_text();
  open->close();
  if (!raw) return std::unexpected(ClipboardError{ClipboardError::Kind::NotAvailable, {}});
  // What follows a NUL was never meant as text (a C string's terminator, or garbage
  // after it), so it neither shows nor decides whether the text converts.
  std::string_view text = utf8::up_to_nul(*raw);
  if (!text::is_valid_utf8(text)) return std::unexpected(ClipboardError{ClipboardError::Kind::ConversionFailure, {}});
  return std::string(text);
}

std::expected<void, ClipboardError> clipboard_set_text(OpenClipboard open, std::string_view text,
                                                       ClipboardExclusions exclusions) {
  Clipboard& clipboard = open.clipboard();
  if (!clipboard.empty() || !clipboard.set_text(text))
    return std::unexpected(unknown("Could not place the specified text to the clipboard"));

  struct Step {
    bool wanted;
    std::string_view format;
    const char* failure;
  };
  const Step steps[] = {
      {exclusions.monitoring, kExcludeMonitoringFormat, "Failed to exclude data from clipboard monitoring"},
      {exclusions.cloud, kCloudFormat, "Failed to exclude data from cloud clipboard"},
      {exclusions.history, kHistoryFormat, "Failed to exclude data from clipboard history"},
  };
  for (const Step& step : steps) {
    if (!step.wanted) continue;
    auto format = clipboard.register_format(step.format);
    if (!format) continue;
    if (!clipboard.set_data(*format, kZeroDword)) return std::unexpected(unknown(step.failure));
  }
  return {};
}

ClipboardPrivacy clipboard_privacy_markers(Clipboard& clipboard, Clock& clock) {
  ClipboardReadingScope reading(clipboard);
  ClipboardPrivacy privacy;
  privacy.exclude_monitoring = probe(clipboard, kExcludeMonitoringFormat).available;
  const MarkerFormat history = probe(clipboard, kHistoryFormat);
  const MarkerFormat cloud = probe(clipboard, kCloudFormat);
  // The common case, no value-carrying marker, costs no open.
  if (!history.available && !cloud.available) return privacy;

  if (open_with_retries(clipboard, clock, kMarkerOpenAttempts, kMarkerOpenPause)) {
    privacy.exclude_history = excluded_by_value(clipboard, history);
    privacy.exclude_cloud = excluded_by_value(clipboard, cloud);
    clipboard.close();
  } else {
    privacy.exclude_history = history.available;
    privacy.exclude_cloud = cloud.available;
  }
  return privacy;
}

std::optional<std::uint32_t> clipboard_format_dword(Clipboard& clipboard, ClipboardFormat format) {
  auto data = clipboard.get_data(format);
  if (!data || data->size() < 4) return std::nullopt;
  const auto& b = *data;
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

ClipboardReading read_clipboard_with_markers(Clipboard& clipboard, Clock& clock) {
  // The text and the markers are one reading: a slow owner costs one deadline in all.
  ClipboardReadingScope scope(clipboard);
  ClipboardReading reading;
  const std::uint32_t before = clipboard.sequence_number();
  if (auto text = clipboard_get_text(clipboard, clock)) reading.text = std::move(*text);
  reading.privacy = clipboard_privacy_markers(clipboard, clock);
  if (clipboard.sequence_number() != before) {
    // The text and the markers may come from two different contents; the markers
    // of the newer one are unknown, so keep the result out of history and cloud.
    reading.privacy.exclude_history = true;
    reading.privacy.exclude_cloud = true;
  }
  reading.sequence = clipboard.sequence_number();
  return reading;
}

}  // namespace vellumo::platform
