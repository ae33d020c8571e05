#pragma once
// The desktop's D-Bus side for the acceptance tests: a session bus of the test's own
// and the part of a panel that a tray icon talks to.
#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
  explicit TrayHost(const std::string& address) : context_(g_main_context_new()) {
    GError* error = nullptr;
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error));
    if (!fail_on(error) || !connection_) return;
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
    if (!fail_on(error)) return;
    static const GDBusInterfaceVTable vtable{&TrayHost::method_call, &TrayHost::property, nullptr, {}};
    // Calls to the watcher are dispatched on the context the watcher's thread runs.
    g_main_context_push_thread_default(context_);
    g_dbus_connection_register_object(connection_.get(), "/StatusNotifierWatcher", node_->interfaces[0], &vtable,
                                      this, nullptr, &error);
    g_main_context_pop_thread_default(context_);
    if (!fail_on(error)) return;
    VariantPtr owned(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, &error));
    ready_ = fail_on(error);
    if (!ready_) return;
    answering_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      while (!stopping_) g_main_context_iteration(context_, TRUE);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~TrayHost() {
    if (answering_.joinable()) {
      stopping_ = true;
      g_main_context_wakeup(context_);
      answering_.join();
    }
    connection_.reset();
    if (node_) g_dbus_node_info_unref(node_);
    g_main_context_unref(context_);
  }
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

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
        connection_.get(), item_bus.c_str(), item_path.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, &error));
    if (!fail_on(error)) return std::nullopt;
    VariantPtr boxed(g_variant_get_child_value(menu_property.get(), 0));
    VariantPtr path(g_variant_get_variant(boxed.get()));
    menu_ = g_variant_get_string(path.get(), nullptr);

    VariantPtr layout(g_dbus_connection_call_sync(
        connection_.get(), menu_bus_.c_str(), menu_.c_str(), "com.canonical.dbusmenu", "GetLayout",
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
        connection_.get(), menu_bus_.c_str(), menu_.c_str(), "com.canonical.dbusmenu", "Event",
        g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
        nullptr, &error));
    return fail_on(error);
  }

 private:
  bool fail_on(GError* error) {
    if (!error) return true;
    error_ = error->message;
    g_error_free(error);
    return false;
  }

  static void method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* host = static_cast<TrayHost*>(self);
    if (std::string_view(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      // An item names either its object path (on the caller's connection) or a bus name.
      const bool is_path = service && service[0] == '/';
      std::lock_guard lock(host->item_lock_);
      host->item_bus_ = is_path ? sender : service;
      host->item_path_ = is_path ? service : "/StatusNotifierItem";
      host->item_registered_.notify_all();
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer self) {
    auto* host = static_cast<TrayHost*>(self);
    const std::string_view n(name);
    if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (n == "ProtocolVersion") return g_variant_new_int32(0);
    const std::string item_bus = host->item().first;
    const gchar* items[] = {item_bus.c_str(), nullptr};
    return g_variant_new_strv(items, item_bus.empty() ? 0 : 1);
  }

  // The registered item's bus name and object path.
  std::pair<std::string, std::string> item() {
    std::lock_guard lock(item_lock_);
    return {item_bus_, item_path_};
  }

  GMainContext* context_;
  std::atomic<bool> stopping_{false};
  std::thread answering_;
  std::unique_ptr<GDBusConnection, GUnref<GDBusConnection>> connection_;
  GDBusNodeInfo* node_ = nullptr;
  bool ready_ = false;
  std::string error_;
  std::mutex item_lock_;
  std::condition_variable item_registered_;
  std::string item_bus_, item_path_;  // under item_lock_, set on the watcher's thread
  std::string menu_bus_, menu_;
};

}  // namespace vellumo::testing
