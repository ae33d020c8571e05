#pragma once
// Toast notifications: a Toast record filled by setters and turned into the toast
// document (its XML, with every text escaped, and the template the notifier's
// generation calls for) by toast_show. The program's one use is show_toast (the
// update offer: a title, a text and a click); the record can also carry images, a
// third line, actions, a progress bar, a sound, a duration and a scenario.
//
// Threading: safe from any thread (the update checker calls show_toast). The
// callbacks run on a thread of the notification service and must be safe there.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/toasts.hpp"

namespace vellumo::platform {

struct ToastImage {
  std::string src{};  // a file path
  std::string alt{};
  std::optional<std::string> placement{};
  bool crop_circle = false;
};

struct ToastAction {
  std::string content{};
  std::string arguments{};
};

struct ToastProgress {
  std::string tag{};
  std::string title{};
  std::string status{};
  std::string value_text{};
  float value = 0;
};

// Default, IM, Mail, Reminder, SMS, a looping alarm or call (numbered 1 to 10:
// "Alarm", "Alarm2" .. "Alarm10", "Call", "Call2" .. "Call10"), or silent.
struct ToastSound {
  enum class Kind { Default, IM, Mail, Reminder, SMS, LoopingAlarm, LoopingCall, Silent };
  Kind kind = Kind::Default;
  int number = 1;  // looping sounds only, 1..10 (clamped)
};

enum class ToastDuration { Short, Long };
enum class ToastScenario { Default, Alarm, Reminder, IncomingCall };

struct Toast {
  std::string app_id;
  std::optional<std::string> title;
  std::optional<std::string> line1;
  std::optional<std::string> line2;
  std::vector<ToastImage> images;
  std::vector<ToastAction> actions;
  std::optional<ToastProgress> progress;
  ToastSound sound;
  std::optional<ToastDuration> duration;
  std::optional<ToastScenario> scenario;
  // A click; the argument is the activation's argument text, absent when empty.
  ToastActivated on_activated;
  ToastDismissed on_dismissed;
};

Toast toast_new(std::string app_id);
void toast_set_title(Toast& toast, std::string title);
void toast_set_text(Toast& toast, std::string text);

// "Default", "IM", "Mail", "Reminder", "SMS", or the looping sound's name.
std::string toast_sound_name(const ToastSound& sound);

// "ToastGeneric" for a notifier generation above 6; otherwise "ToastText04", or
// "ToastImageAndText04" when the toast has images.
std::string_view toast_template(const Toast& toast, std::uint32_t os_major_version);

// The toast document: "toast" > "visual" > "binding" with the texts as "text"
// elements (ids 1, 2, 3) and the rest as the record asks. Texts are character data,
// never markup.
ToastDocument toast_document(const Toast& toast, std::uint32_t os_major_version);

// Builds the document for the notifier's generation and asks the notifier to show
// it for the toast's application identifier, handing it the callbacks. Once the
// show request was made, pauses the calling thread 10 ms whatever the answer; a
// failure before that returns at once.
std::expected<void, ToastFailure> toast_show(Toasts& toasts, Clock& clock, Toast toast);

// "Windows API error: {}" or "IO error: {}" with the failure's own text.
std::string toast_error_text(const ToastFailure& failure);

// The program's toast: a title line and a text line for the application
// identifier, whose click calls `on_click`; the error is toast_error_text. Does not
// log; the caller does.
std::expected<void, std::string> show_toast(Toasts& toasts, Clock& clock, std::string_view app_id,
                                            std::string title, std::string text, std::function<void()> on_click);

}  // namespace vellumo::platform
