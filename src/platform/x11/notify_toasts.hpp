#pragma once
// platform::Toasts through libnotify (the desktop's notification service). A toast
// is a notification with the title as its summary and the lines as its body, marked
// up only as far as the server reads markup (texts are escaped for it), with a
// "default" action for the click. The notification stays referenced until the
// server reports it closed, so its click can still be delivered.
//
// Threading: show_toast from any thread. The click and dismissal callbacks run on
// GLib's global default main context (the GTK main loop's), each at most once.
#include <string>
#include <string_view>
#include <vector>

#include "platform/toasts.hpp"

namespace vellumo::platform::x11 {

// The notification body: the lines joined by line ends, escaped when the server
// takes markup in bodies.
std::string notification_body(const std::vector<std::string>& lines, bool server_reads_markup);

class NotifyToasts final : public Toasts {
 public:
  // `app_name` is the name the notification service shows for the program.
  explicit NotifyToasts(std::string app_name);

  std::uint32_t os_major_version() override { return 10; }
  std::expected<void, ToastFailure> show_toast(std::string_view app_id, ToastDocument document,
                                               ToastActivated on_activated, ToastDismissed on_dismissed) override;

 private:
  std::string app_name_;
};

}  // namespace vellumo::platform::x11
