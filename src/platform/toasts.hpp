#pragma once
// Desktop notifications ("toasts"). Portable code builds the toast document (its
// XML, escaping and template choice) and hands it over together with the plain
// texts, so a notifier that takes no markup shows the texts and ignores the XML.
//
// Threading: show_toast is safe from any thread (the update checker calls it).
// The callbacks run on a thread of the notification service, not the main thread.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::platform {

struct ToastDocument {
  std::string xml;                 // the whole document, as built by the toast builder
  std::optional<std::string> title;
  std::vector<std::string> lines;  // the text lines after the title, in order
};

// A click on the toast; the argument is the activation's argument text, if any.
using ToastActivated = std::function<void(std::optional<std::string> arguments)>;
using ToastDismissed = std::function<void()>;

struct ToastFailure {
  enum class Kind { Api, Io };
  // Where it failed: before the notifier was asked to show (Prepare), or the
  // notifier's own answer to the show request (Show). Callers pause after a show
  // request whatever its answer, and only then.
  enum class Stage { Prepare, Show };
  Kind kind = Kind::Api;
  Stage stage = Stage::Prepare;
  std::string text;  // the system's own description
};

class Toasts {
 public:
  virtual ~Toasts() = default;
  // The notifier's platform generation, which chooses the document's template: a
  // value above 6 takes the generic template. The Linux notifier reports 10.
  virtual std::uint32_t os_major_version() = 0;
  // Shows one toast for the application identifier; callbacks may be empty.
  virtual std::expected<void, ToastFailure> show_toast(std::string_view app_id, ToastDocument document,
                                                       ToastActivated on_activated,
                                                       ToastDismissed on_dismissed) = 0;
};

}  // namespace vellumo::platform
