/*
 * Turns a Toast into the XML document Windows notifications take and hands it to a Toasts service.
 * show_toast fills a Toast from plain strings and calls toast_show, which has toast_document build
 * an Element tree and write it out as text, wraps the callbacks, and pauses on the clock after the
 * request. The OS major version, asked from the service, selects the template name. Failures come
 * back as ToastFailure, which show_toast turns into a sentence.
 */
#include "platform/toast.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

namespace vellumo::platform {
namespace {

using namespace std::chrono_literals;

// The notifier hands the toast over to its service asynchronously; a thread that
// ends right after asking (the update checker may be cut off with the process)
// could take the toast with it, so the caller lingers a moment.
constexpr auto kAfterShowPause = 10ms;

// A small XML element tree, serialised the way the document's own writer does:
// attributes in the order set, character data escaped, empty elements self-closed.
struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // Written before the children when an element has both.
  std::string inner_text;
  std::vector<Element> children;

  Element& attr(std::string key, std::string value) {
    attributes.emplace_back(std::move(key), std::move(value));
    return *this;
  }
};

// Both text and attribute values pass through here as raw strings, so callers must not escape them
// first: "a&amp;b" would come out as "a&amp;amp;b".
void escape_into(std::string& out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute) {
          out += "&quot;";
          break;
        }
        // In character data a quote needs no escape and is copied by the default case.
        [[fallthrough]];
      default: out += c;
    }
  }
}

void write(std::string& out, const Element& e) {
  out += '<';
  out += e.name;
  for (const auto& [key, value] : e.attributes) {
    out += ' ';
    out += key;
    out += "=\"";
    escape_into(out, value, true);
    out += '"';
  }
  // An element that has only attributes still takes the short form, such as an image or audio
  // element.
  if (e.inner_text.empty() && e.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  escape_into(out, e.inner_text, false);
  for (const Element& child : e.children) write(out, child);
  out += "</";
  out += e.name;
  out += '>';
}

// The float in its shortest decimal form that reads back as the same value, without
// an exponent (0.5 -> "0.5", 1 -> "1", 1e-7 -> "0.0000001").
std::string shortest_decimal(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest fixed forms belong to values near 1e-38, with 37 or more zeros before their
  // digits; they need about 50 characters, so the buffer holds every finite float.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  // to_chars writes no terminator, so the string is built from the two ends of the range.
  return std::string(buffer, end);
}

std::string_view duration_text(ToastDuration d) { return d == ToastDuration::Short ? "short" : "long"; }

std::string_view scenario_text(ToastScenario s) {
  // Default gives an empty text, so a toast whose scenario is set to Default carries scenario="",
  // while one with no scenario has no such attribute.
  switch (s) {
    case ToastScenario::Default: return "";
    case ToastScenario::Alarm: return "alarm";
    case ToastScenario::Reminder: return "reminder";
    case ToastScenario::IncomingCall: return "incomingCall";
  }
  return "";
}

Element text_element(std::string_view id, const std::string& text) {
  Element e{"text", {}, text, {}};
  e.attr("id", std::string(id));
  return e;
}

bool is_looping(const ToastSound& sound) {
  return sound.kind == ToastSound::Kind::LoopingAlarm || sound.kind == ToastSound::Kind::LoopingCall;
}

// Assembles the tree in a fixed order: visual, then audio, then actions. Inside visual, a single
// binding holds the images, the texts and the progress bar. Strings go in unescaped, since write
// escapes them.
Element build(const Toast& toast, std::uint32_t os_major_version) {
  Element root{"toast", {}, {}, {}};
  if (toast.duration) root.attr("duration", std::string(duration_text(*toast.duration)));
  if (toast.scenario) root.attr("scenario", std::string(scenario_text(*toast.scenario)));

  Element binding{"binding", {}, {}, {}};
  binding.attr("template", std::string(toast_template(toast, os_major_version)));
  for (const ToastImage& image : toast.images) {
    Element e{"image", {}, {}, {}};
    e.attr("id", "1").attr("src", "file:///" + image.src).attr("alt", image.alt);
    if (image.placement) e.attr("placement", *image.placement);
    if (image.crop_circle) e.attr("hint-crop", "circle");
    binding.children.push_back(std::move(e));
  }
  if (toast.title) binding.children.push_back(text_element("1", *toast.title));
  // The ids belong to the slots, not to the position: a toast without a title still gives line1
  // the id 2, so it does not move into the title's place.
  if (toast.line1) binding.children.push_back(text_element("2", *toast.line1));
  if (toast.line2) binding.children.push_back(text_element("3", *toast.line2));
  if (toast.progress) {
    const ToastProgress& p = *toast.progress;
    Element e{"progress", {}, {}, {}};
    e.attr("title", p.title)
        .attr("value", shortest_decimal(p.value))
        .attr("valueStringOverride", p.value_text)
        .attr("status", p.status);
    binding.children.push_back(std::move(e));
  }
  Element visual{"visual", {}, {}, {}};
  visual.children.push_back(std::move(binding));
  root.children.push_back(std::move(visual));

  const ToastSound& sound = toast.sound;
  // Three outcomes besides the default: silence has to be asked for with an element of its own,
  // because a toast without an audio element gets the system's default sound. Looping sounds have
  // their own name prefix and the loop attribute; LoopingAlarm with number 3 gives
  // "ms-winsoundevent:Notification.Looping.Alarm3". Kind::Default adds no element.
  if (sound.kind == ToastSound::Kind::Silent) {
    Element audio{"audio", {}, {}, {}};
    audio.attr("silent", "true");
    root.children.push_back(std::move(audio));
  } else if (is_looping(sound)) {
    Element audio{"audio", {}, {}, {}};
    audio.attr("src", "ms-winsoundevent:Notification.Looping." + toast_sound_name(sound)).attr("loop", "true");
    root.children.push_back(std::move(audio));
  } else if (sound.kind != ToastSound::Kind::Default) {
    Element audio{"audio", {}, {}, {}};
    audio.attr("src", "ms-winsoundevent:Notification." + toast_sound_name(sound));
    root.children.push_back(std::move(audio));
  }

  if (!toast.actions.empty()) {
    Element actions{"actions", {}, {}, {}};
    for (const ToastAction& a : toast.actions) {
      Element e{"action", {}, {}, {}};
      e.attr("content", a.content).attr("arguments", a.arguments);
      actions.children.push_back(std::move(e));
    }
    root.children.push_back(std::move(actions));
  }
  return root;
}

// The callbacks run on the notifier's thread; nothing may escape into it, and an
// empty argument text means "no arguments".
ToastActivated guarded(ToastActivated fn) {
  // An empty function stays empty, so the service can still tell that no callback was set; a
  // wrapper around it would look like a real one.
  if (!fn) return {};
  return [fn = std::move(fn)](std::optional<std::string> arguments) {
    // Done before the call, so the callback sees either nullopt or a text that is not empty.
    if (arguments && arguments->empty()) arguments.reset();
    try {
      fn(std::move(arguments));
    } catch (...) {
    }
  };
}

ToastDismissed guarded(ToastDismissed fn) {
  if (!fn) return {};
  return [fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
    }
  };
}

}  // namespace

Toast toast_new(std::string app_id) {
  Toast toast;
  toast.app_id = std::move(app_id);
  return toast;
}

void toast_set_title(Toast& toast, std::string title) { toast.title = std::move(title); }
void toast_set_text(Toast& toast, std::string text) { toast.line1 = std::move(text); }

std::string toast_sound_name(const ToastSound& sound) {
  switch (sound.kind) {
    case ToastSound::Kind::Default: return "Default";
    case ToastSound::Kind::IM: return "IM";
    case ToastSound::Kind::Mail: return "Mail";
    case ToastSound::Kind::Reminder: return "Reminder";
    case ToastSound::Kind::SMS: return "SMS";
    case ToastSound::Kind::LoopingAlarm:
    case ToastSound::Kind::LoopingCall: {
      // The first sound of each family has no number in its name: 1 gives "Alarm", 2 gives
      // "Alarm2". Numbers out of range go to the nearest end, so 0 gives "Alarm" and 12 gives
      // "Alarm10".
      const int n = std::clamp(sound.number, 1, 10);
      std::string name = sound.kind == ToastSound::Kind::LoopingAlarm ? "Alarm" : "Call";
      if (n > 1) name += std::to_string(n);
      return name;
    }
    case ToastSound::Kind::Silent: break;
  }
  // A silent toast names no sound; "Default" keeps the function total.
  return "Default";
}

std::string_view toast_template(const Toast& toast, std::uint32_t os_major_version) {
  // ToastGeneric exists from Windows 10 on. Major version 6 gets the older fixed templates, whose
  // three text fields match the ids 1 to 3 that build assigns.
  if (os_major_version > 6) return "ToastGeneric";
  return toast.images.empty() ? "ToastText04" : "ToastImageAndText04";
}

// Gives the same content twice, as XML and as plain title and lines. Absent lines are skipped
// rather than left blank, so with only line2 set, lines[0] is line2.
ToastDocument toast_document(const Toast& toast, std::uint32_t os_major_version) {
  ToastDocument doc;
  write(doc.xml, build(toast, os_major_version));
  doc.title = toast.title;
  if (toast.line1) doc.lines.push_back(*toast.line1);
  if (toast.line2) doc.lines.push_back(*toast.line2);
  return doc;
}

std::expected<void, ToastFailure> toast_show(Toasts& toasts, Clock& clock, Toast toast) {
  // Built while the toast is still whole; the next statement moves the callbacks out of it.
  ToastDocument document = toast_document(toast, toasts.os_major_version());
  auto shown = toasts.show_toast(toast.app_id, std::move(document), guarded(std::move(toast.on_activated)),
                                 guarded(std::move(toast.on_dismissed)));
  // A failure at the Show stage also pauses, as a success does; a failure at any other stage
  // returns at once.
  if (shown || shown.error().stage == ToastFailure::Stage::Show) clock.sleep_for(kAfterShowPause);
  return shown;
}

std::string toast_error_text(const ToastFailure& failure) {
  return (failure.kind == ToastFailure::Kind::Api ? "Windows API error: " : "IO error: ") + failure.text;
}

std::expected<void, std::string> show_toast(Toasts& toasts, Clock& clock, std::string_view app_id,
                                            std::string title, std::string text, std::function<void()> on_click) {
  Toast toast = toast_new(std::string(app_id));
  toast_set_title(toast, std::move(title));
  toast_set_text(toast, std::move(text));
  // The click handler takes no arguments, so the activation's text is dropped here. Without a
  // handler on_activated stays empty, and guarded passes that on.
  if (on_click) toast.on_activated = [on_click = std::move(on_click)](std::optional<std::string>) { on_click(); };
  auto shown = toast_show(toasts, clock, std::move(toast));
  if (!shown) return std::unexpected(toast_error_text(shown.error()));
  return {};
}

}  // namespace vellumo::platform
