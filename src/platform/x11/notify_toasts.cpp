#include "platform/x11/notify_toasts.hpp"

#include <libnotify/notify.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/x11/glib_ptr.hpp"

namespace vellumo::platform::x11 {
namespace {

constexpr const char* kDefaultAction = "default";
// Servers that list actions as buttons show this for the click on the toast.
constexpr const char* kDefaultActionLabel = "Open";
// The freedesktop reason code for a notification the user closed.
constexpr int kClosedByUser = 2;

// What a shown notification keeps alive until the server closes it.
struct Shown {
  NotifyNotification* notification = nullptr;
  ToastActivated on_activated;
  ToastDismissed on_dismissed;
  std::atomic<bool> activated{false};
};

void on_action(NotifyNotification*, char*, gpointer data) {
  auto* shown = static_cast<Shown*>(data);
  // A click is delivered once, however often the server repeats it.
  if (shown->activated.exchange(true)) return;
  if (shown->on_activated) {
    try {
      shown->on_activated(std::nullopt);
    } catch (...) {
    }
  }
}

// The server closed the notification: what it kept alive goes now.
void on_closed(NotifyNotification* notification, gpointer data) {
  std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
  g_signal_handlers_disconnect_by_data(notification, shown.get());
  GObjectPtr<NotifyNotification> owned(shown->notification);
  if (!shown->activated.load() && shown->on_dismissed &&
      notify_notification_get_closed_reason(notification) == kClosedByUser) {
    try {
      shown->on_dismissed();
    } catch (...) {
    }
  }
}

bool server_has(const char* capability) {
  GList* caps = notify_get_server_caps();
  bool found = false;
  for (GList* c = caps; c; c = c->next)
    if (g_strcmp0(static_cast<const char*>(c->data), capability) == 0) found = true;
  g_list_free_full(caps, g_free);
  return found;
}

std::mutex& show_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string notification_body(const std::vector<std::string>& lines, bool server_reads_markup) {
  std::string body;
  for (const std::string& line : lines) {
    if (!body.empty()) body += '\n';
    body += line;
  }
  if (!server_reads_markup) return body;
  GCharPtr escaped(g_markup_escape_text(body.c_str(), static_cast<gssize>(body.size())));
  return escaped.get();
}

NotifyToasts::NotifyToasts(std::string app_name) : app_name_(std::move(app_name)) {}

std::expected<void, ToastFailure> NotifyToasts::show_toast(std::string_view app_id, ToastDocument document,
                                                           ToastActivated on_activated, ToastDismissed on_dismissed) {
  // libnotify keeps process-wide state (its connection to the service): one toast
  // at a time.
  std::lock_guard lock(show_mutex());
  if (!notify_is_initted() && !notify_init(app_name_.c_str()))
    return std::unexpected(ToastFailure{ToastFailure::Kind::Api, ToastFailure::Stage::Prepare,
                                        "the notification service couldn't be set up"});
  const std::string summary = document.title.value_or("");
  const std::string body = notification_body(document.lines, server_has("body-markup"));
  GObjectPtr<NotifyNotification> notification(notify_notification_new(summary.c_str(), body.c_str(), nullptr));
  if (!notification)
    return std::unexpected(
        ToastFailure{ToastFailure::Kind::Api, ToastFailure::Stage::Prepare, "the notification couldn't be created"});

  if (!app_id.empty()) {
    const std::string id(app_id);
    notify_notification_set_hint(notification.get(), "desktop-entry", g_variant_new_string(id.c_str()));
  }
  auto shown = std::make_unique<Shown>();
  shown->on_activated = std::move(on_activated);
  shown->on_dismissed = std::move(on_dismissed);
  if (shown->on_activated)
    notify_notification_add_action(notification.get(), kDefaultAction, kDefaultActionLabel, &on_action, shown.get(),
                                   nullptr);

  // Connected before the show: the server may close it at once.
  shown->notification = notification.get();
  g_signal_connect(notification.get(), "closed", G_CALLBACK(&on_closed), shown.get());

  GError* raw_error = nullptr;
  if (!notify_notification_show(notification.get(), &raw_error)) {
    GErrorPtr error(raw_error);
    g_signal_handlers_disconnect_by_data(notification.get(), shown.get());
    return std::unexpected(ToastFailure{ToastFailure::Kind::Api, ToastFailure::Stage::Show,
                                        error ? error->message : "the notification service refused the toast"});
  }
  // From here the notification and its callbacks live until the server closes it.
  notification.release();
  shown.release();
  return {};
}

}  // namespace vellumo::platform::x11
