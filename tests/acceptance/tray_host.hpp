#pragma once
// The desktop's D-Bus side for the acceptance tests: a session bus of the test's own,
// the part of a panel that a tray icon talks to, and a notification server.
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "x11/x11_fixture.hpp"

namespace vellumo::testing {

// A session bus of the test's own that starts no services on demand (so nothing it
// would start outlives the test), named in DBUS_SESSION_BUS_ADDRESS for the programs
// the test starts.
class OwnBus {
 public:
  explicit OwnBus(const std::filesystem::path& folder) {
    const std::filesystem::path config = folder / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << folder.string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    daemon_ = std::make_unique<HelperProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
    if (auto address = daemon_->read_line(std::chrono::seconds(10)); address && !address->empty()) {
      address_ = *address;
      setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
  }
  const std::string& address() const { return address_; }

 private:
  std::unique_ptr<HelperProcess> daemon_;
  std::string address_;
};

template <class T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// One object of the test's on a bus, under a well-known name, answered on a thread of
// its own: a program's call left waiting while the test does something else may make
// it give up on the service.
class BusObject {
 public:
  using Method = std::function<void(const gchar* sender, std::string_view method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation)>;
  using Property = std::function<GVariant*(std::string_view name)>;

  BusObject(const std::string& address, const char* xml, const char* path, const char* name, Method method,
            Property property = nullptr)
      : context_(g_main_context_new()), method_(std::move(method)), property_(std::move(property)) {
    GError* error = nullptr;
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!fail_on(error) || !connection_) return;
    node_ = g_dbus_node_info_new_for_xml(xml, &error);
    if (!fail_on(error)) return;
    static const GDBusInterfaceVTable vtable{&BusObject::on_method, &BusObject::on_property, nullptr, {}};
    // Calls are dispatched on the context the object's thread runs.
    g_main_context_push_thread_default(context_);
    g_dbus_connection_register_object(connection_.get(), path, node_->interfaces[0], &vtable, this, nullptr, &error);
    g_main_context_pop_thread_default(context_);
    if (!fail_on(error)) return;
    VariantPtr owned(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error));
    ready_ = fail_on(error);
    if (!ready_) return;
    answering_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      while (!stopping_) g_main_context_iteration(context_, TRUE);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~BusObject() {
    if (answering_.joinable()) {
      stopping_ = true;
      g_main_context_wakeup(context_);
      answering_.join();
    }
    connection_.reset();
    if (node_) g_dbus_node_info_unref(node_);
    g_main_context_unref(context_);
  }
  BusObject(const BusObject&) = delete;
  BusObject& operator=(const BusObject&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  GDBusConnection* connection() const { return connection_.get(); }

  // False, keeping the message as error(), when there is an error.
  bool fail_on(GError* error) {
    if (!error) return true;
    error_ = error->message;
    g_error_free(error);
    return false;
  }

 private:
  static void on_method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    static_cast<BusObject*>(self)->method_(sender, method, parameters, invocation);
  }
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                               gpointer self) {
    auto* object = static_cast<BusObject*>(self);
    return object->property_ ? object->property_(name) : nullptr;
  }

  GMainContext* context_;
  Method method_;
  Property property_;
  std::atomic<bool> stopping_{false};
  std::thread answering_;
  std::unique_ptr<GDBusConnection, GUnref<GDBusConnection>> connection_;
  GDBusNodeInfo* node_ = nullptr;
  bool ready_ = false;
  std::string error_;
};

inline constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The part of a desktop panel a tray icon talks to: the StatusNotifierWatcher that
// items register with (with a host present, so the indicator shows as an item rather
// than an XEmbed icon), and the panel's click on a menu item, sent to the item's
// com.canonical.dbusmenu object as the event "clicked". The watcher answers on a
// thread of its own: the indicator calls it again whenever its menu changes, and a
// call left waiting while the test does something else makes the indicator give up
// on the watcher.
class TrayHost {
 public:
  explicit TrayHost(const std::string& address)
      : bus_(address, kWatcherXml, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
             [this](const gchar* sender, std::string_view method, GVariant* parameters,
                    GDBusMethodInvocation* invocation) { on_method(sender, method, parameters, invocation); },
             [this](std::string_view name) { return property(name); }) {}
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool ready() const { return bus_.ready(); }
  const std::string& error() const { return error_.empty() ? bus_.error() : error_; }

  // Waits for an item to register.
  bool wait_for_item(std::chrono::milliseconds within) {
    std::unique_lock lock(item_lock_);
    return item_registered_.wait_for(lock, within, [&] { return !item_bus_.empty(); });
  }

  // The id of the item's menu entry with this label (nullopt, with error(), when the
  // menu has none or a call fails).
  std::optional<gint32> menu_item(const std::string& label) {
    const auto [item_bus, item_path] = item();
    menu_bus_ = item_bus;
    GError* error = nullptr;
    VariantPtr menu_property(g_dbus_connection_call_sync(
        bus_.connection(), item_bus.c_str(), item_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, &error));
    if (!fail_on(error)) return std::nullopt;
    VariantPtr boxed(g_variant_get_child_value(menu_property.get(), 0));
    VariantPtr path(g_variant_get_variant(boxed.get()));
    menu_ = g_variant_get_string(path.get(), nullptr);

    VariantPtr layout(g_dbus_connection_call_sync(
        bus_.connection(), menu_bus_.c_str(), menu_.c_str(), "com.canonical.dbusmenu", "GetLayout",
        g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), G_VARIANT_TYPE("(u(ia{sv}av))"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error));
    if (!fail_on(error)) return std::nullopt;
    VariantPtr root(g_variant_get_child_value(layout.get(), 1));
    VariantPtr children(g_variant_get_child_value(root.get(), 2));
    for (gsize i = 0; i < g_variant_n_children(children.get()); ++i) {
      VariantPtr boxed_child(g_variant_get_child_value(children.get(), i));
      VariantPtr child(g_variant_get_variant(boxed_child.get()));
      gint32 id = 0;
      g_variant_get_child(child.get(), 0, "i", &id);
      VariantPtr properties(g_variant_get_child_value(child.get(), 1));
      const gchar* text = nullptr;
      if (g_variant_lookup(properties.get(), "label", "&s", &text) && text && label == text) return id;
    }
    error_ = "the tray menu has no item \"" + label + "\"";
    return std::nullopt;
  }

  // Clicks a menu entry found by menu_item.
  bool click(gint32 id) {
    GError* error = nullptr;
    VariantPtr done(g_dbus_connection_call_sync(
        bus_.connection(), menu_bus_.c_str(), menu_.c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
        nullptr, &error));
    return fail_on(error);
  }

 private:
  bool fail_on(GError* error) {
    if (bus_.fail_on(error)) return true;
    error_ = bus_.error();
    return false;
  }

  void on_method(const gchar* sender, std::string_view method, GVariant* parameters,
                 GDBusMethodInvocation* invocation) {
    if (method == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // An item names either its object path (on the caller's connection) or a bus name.
      const bool is_path = service && service[0] == '/';
      std::lock_guard lock(item_lock_);
      item_bus_ = is_path ? sender : service;
      item_path_ = is_path ? service : "/StatusNotifierItem";
      item_registered_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GVariant* property(std::string_view name) {
    if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (name == "ProtocolVersion") return g_variant_new_int32(0);
    const std::string item_bus = item().first;
    const gchar* items[] = {item_bus.c_str(), nullptr};
    return g_variant_new_strv(items, item_bus.empty() ? 0 : 1);
  }

  // The registered item's bus name and object path.
  std::pair<std::string, std::string> item() {
    std::lock_guard lock(item_lock_);
    return {item_bus_, item_path_};
  }

  std::string error_;
  std::mutex item_lock_;
  std::condition_variable item_registered_;
  std::string item_bus_, item_path_;  // under item_lock_, set on the watcher's thread
  std::string menu_bus_, menu_;
  BusObject bus_;  // last: its thread calls the members above until it is gone
};

inline constexpr const char* kNotificationsXml = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// The desktop's notification server: it shows nothing and keeps the summary and body
// of each notification, which reads them as plain text.
class NotificationServer {
 public:
  struct Notice {
    std::string summary, body;
  };

  explicit NotificationServer(const std::string& address)
      : bus_(address, kNotificationsXml, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
             [this](const gchar*, std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
               on_method(method, parameters, invocation);
             }) {}

  bool ready() const { return bus_.ready(); }
  const std::string& error() const { return bus_.error(); }

  // The next notification shown, or nullopt when none came in time.
  std::optional<Notice> next(std::chrono::milliseconds within) {
    std::unique_lock lock(lock_);
    if (!arrived_.wait_for(lock, within, [&] { return !notices_.empty(); })) return std::nullopt;
    Notice notice = std::move(notices_.front());
    notices_.erase(notices_.begin());
    return notice;
  }

 private:
  void on_method(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "GetCapabilities") {
      const gchar* capabilities[] = {"body", "actions", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (method == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "vellumo", "1", "1.2"));
    } else if (method == "Notify") {
      const gchar* summary = nullptr;
      const gchar* body = nullptr;
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      guint32 id = 0;
      {
        std::lock_guard lock(lock_);
        notices_.push_back(Notice{summary ? summary : "", body ? body : ""});
        id = static_cast<guint32>(++shown_);
      }
      arrived_.notify_all();
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<Notice> notices_;  // under lock_, filled on the server's thread
  std::size_t shown_ = 0;
  BusObject bus_;  // last: its thread calls the members above until it is gone
};

}  // namespace vellumo::testing
