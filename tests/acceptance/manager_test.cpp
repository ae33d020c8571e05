// The manager on a desktop: prompts made and changed in its page with the keyboard
// reach the popup, and Quit from the tray menu, activated as a panel activates it over
// D-Bus, ends the program once the manager has saved its last edit.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "acceptance/program.hpp"

namespace vellumo::testing {
namespace {

using std::chrono::seconds;

// The prompt with this title in snippets.json, once it holds `text` and `auto_enter`.
bool saved_as(const std::optional<store::Library>& library, const std::string& title, const std::string& text,
              bool auto_enter) {
  if (!library) return false;
  return std::ranges::any_of(*library, [&](const store::Snippet& s) {
    return s.title == title && s.text == text && s.auto_enter == auto_enter;
  });
}

// A prompt made in the manager (title, Tab, text, Tab to the Auto enter switch and
// Space) is pasted by the popup's next summon and entered; its text changed in the
// manager is what the summon after that pastes.
TEST_F(Program, APromptMadeAndChangedInTheManagerReachesThePopup) {
  TextClient client;
  ASSERT_NE(client.window(), 0u);
  pid_t app = -1;
  const Window popup = start_hidden_until_ready(client, app);
  ASSERT_NE(popup, 0u) << "the popup never took keys";
  const Window manager = open_manager(app);
  ASSERT_NE(manager, 0u);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  ASSERT_TRUE(new_prompt_in_manager()) << "Ctrl+N in the manager saved no new prompt";

  const std::string title = "Zebra standup";
  for (const auto& step : std::vector<std::vector<std::string>>{
           {"type", "--delay", "30", title}, {"key", "Tab"}, {"type", "--delay", "30", "Standup: all green"},
           {"key", "Tab"}, {"key", "space"}}) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), step.begin(), step.end());
    ASSERT_EQ(XvfbSession::run(args), 0);
  }
  ASSERT_TRUE(XInspector::wait_for([&] { return saved_as(library_on_disk(), title, "Standup: all green", true); },
                                   kDeadline))
      << "the new auto-enter prompt was not saved";

  ASSERT_TRUE(summon_over(client, app, popup, /*others_may_show=*/true));
  auto field = pick(client, popup, "zebra standup");
  ASSERT_TRUE(field) << "nothing arrived in the text client";
  EXPECT_EQ(*field, "Standup: all green");
  EXPECT_TRUE(client.output().wait_for("ENTER", kDeadline)) << "no Enter after the auto-enter prompt's paste";

  // Back in the manager, whose editor still holds the prompt (the focus on its
  // switch): Shift+Tab to the text, which is typed over.
  ASSERT_EQ(XvfbSession::run({"xdotool", "windowactivate", "--sync", std::to_string(manager)}), 0);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "shift+Tab", "ctrl+a"}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", "Standup: one red"}), 0);
  ASSERT_TRUE(
      XInspector::wait_for([&] { return saved_as(library_on_disk(), title, "Standup: one red", true); }, kDeadline))
      << "the changed text was not saved";

  ASSERT_TRUE(summon_over(client, app, popup, /*others_may_show=*/true));
  field = pick(client, popup, "zebra standup");
  ASSERT_TRUE(field) << "nothing arrived in the text client";
  EXPECT_EQ(*field, "Standup: all greenStandup: one red");
  EXPECT_TRUE(client.output().wait_for("ENTER", kDeadline));
}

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

constexpr const char* kWatcherXml = R"(<node>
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
// com.canonical.dbusmenu object as the event "clicked".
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
    // Calls to the watcher are dispatched on the context the test runs while it waits.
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
  }
  ~TrayHost() {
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
    return pump_until(context_, [&] { return !item_bus_.empty(); }, within);
  }

  // The id of the item's menu entry with this label (nullopt, with error(), when the
  // menu has none or a call fails).
  std::optional<gint32> menu_item(const std::string& label) {
    GError* error = nullptr;
    VariantPtr menu_property(g_dbus_connection_call_sync(
        connection_.get(), item_bus_.c_str(), item_path_.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        10000, nullptr, &error));
    if (!fail_on(error)) return std::nullopt;
    VariantPtr boxed(g_variant_get_child_value(menu_property.get(), 0));
    VariantPtr path(g_variant_get_variant(boxed.get()));
    menu_ = g_variant_get_string(path.get(), nullptr);

    VariantPtr layout(g_dbus_connection_call_sync(
        connection_.get(), item_bus_.c_str(), menu_.c_str(), "com.canonical.dbusmenu", "GetLayout",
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
        connection_.get(), item_bus_.c_str(), menu_.c_str(), "com.canonical.dbusmenu", "Event",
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
      host->item_bus_ = is_path ? sender : service;
      host->item_path_ = is_path ? service : "/StatusNotifierItem";
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer self) {
    auto* host = static_cast<TrayHost*>(self);
    const std::string_view n(name);
    if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (n == "ProtocolVersion") return g_variant_new_int32(0);
    const gchar* items[] = {host->item_bus_.c_str(), nullptr};
    return g_variant_new_strv(items, host->item_bus_.empty() ? 0 : 1);
  }

  GMainContext* context_;
  std::unique_ptr<GDBusConnection, GUnref<GDBusConnection>> connection_;
  GDBusNodeInfo* node_ = nullptr;
  bool ready_ = false;
  std::string error_;
  std::string item_bus_, item_path_, menu_;
};

// The WebKit helper processes (web and network) the program started.
std::vector<pid_t> webkit_children(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    // /proc/<pid>/stat: pid (comm) state ppid ...; comm may hold blanks, so read after ')'.
    const std::string stat = read_file(entry.path() / "stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && comm.starts_with("WebKit")) found.push_back(std::stoi(name));
  }
  return found;
}

// Still running: the process exists and is not a zombie waiting to be reaped.
bool running(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The PRIMARY selection, which the page claims for the text selected in it, watched
// on a connection of the test's own: each owner change is seen at once and its text
// read back.
class PrimarySelection {
 public:
  PrimarySelection() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    primary_ = XInternAtom(display_, "PRIMARY", False);
    int error_base = 0;
    XFixesQueryExtension(display_, &event_base_, &error_base);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XFixesSelectSelectionInput(display_, window_, primary_, XFixesSetSelectionOwnerNotifyMask);
    XSync(display_, False);
  }
  ~PrimarySelection() {
    if (display_) XCloseDisplay(display_);
  }
  PrimarySelection(const PrimarySelection&) = delete;
  PrimarySelection& operator=(const PrimarySelection&) = delete;

  // Waits until the selection holds `text`; false at the deadline.
  bool wait_for(const std::string& text, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    bool changed = false;
    while (std::chrono::steady_clock::now() < deadline) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == event_base_ + XFixesSelectionNotify) changed = true;
      }
      if (changed) {
        changed = false;
        if (read(deadline) == text) return true;
        continue;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, remaining_ms(deadline));
    }
    return false;
  }

 private:
  std::optional<std::string> read(std::chrono::steady_clock::time_point deadline) {
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom property = XInternAtom(display_, "ACCEPTANCE_PRIMARY", False);
    XConvertSelection(display_, primary_, utf8, property, window_, CurrentTime);
    XFlush(display_);
    while (std::chrono::steady_clock::now() < deadline) {
      XEvent event;
      if (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
        if (event.xselection.property == None) return std::nullopt;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::optional<std::string> text;
        if (XGetWindowProperty(display_, window_, property, 0, 1 << 16, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success && data) {
          text = std::string(reinterpret_cast<const char*>(data), count);
          XFree(data);
        }
        return text;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, std::min(remaining_ms(deadline), 50));
    }
    return std::nullopt;
  }

  Display* display_;
  Atom primary_ = 0;
  int event_base_ = 0;
  Window window_ = 0;
};

// Quit in the tray menu, clicked through a tray host on the session bus while the
// manager still holds an unsaved title: the manager saves it, the program exits 0, and
// none of its WebKit processes is left.
TEST_F(Program, QuitFromTheTrayMenuEndsTheProgramAfterTheManagerSavedItsEdit) {
  OwnBus bus(home_);
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TrayHost tray(bus.address());
  ASSERT_TRUE(tray.ready()) << tray.error();

  const pid_t app = start({"--hidden"});
  ASSERT_GT(app, 0);
  ASSERT_NE(wait_window("popup", app), 0u);
  ASSERT_TRUE(tray.wait_for_item(kDeadline)) << "the tray icon never registered with the watcher";
  const Window manager = open_manager(app);
  ASSERT_NE(manager, 0u);
  ASSERT_TRUE(XInspector::wait_for([&] { return x_->active_window() == manager; }, kDeadline));
  ASSERT_TRUE(new_prompt_in_manager()) << "Ctrl+N in the manager saved no new prompt";

  const auto quit = tray.menu_item("Quit");
  ASSERT_TRUE(quit) << tray.error();
  const std::vector<pid_t> helpers = webkit_children(app);
  EXPECT_FALSE(helpers.empty()) << "no WebKit process found under the program";

  // The title typed, then selected: once the selection is the whole title the page
  // has taken every key, and the editor saves it only 600 ms after the last one, so
  // Quit, clicked at once, finds the edit still waiting.
  const std::string title = "Saved on the way out";
  PrimarySelection primary;
  ASSERT_EQ(XvfbSession::run({"xdotool", "type", "--delay", "30", title}), 0);
  ASSERT_EQ(XvfbSession::run({"xdotool", "key", "shift+Home"}), 0);
  ASSERT_TRUE(primary.wait_for(title, kDeadline)) << "the page never selected the typed title";
  ASSERT_TRUE(tray.click(*quit)) << tray.error();

  EXPECT_EQ(wait_exit(app), 0) << "the program did not end after Quit";
  auto library = library_on_disk();
  ASSERT_TRUE(library);
  EXPECT_TRUE(std::ranges::any_of(*library, [&](const store::Snippet& s) { return s.title == title; }))
      << "the manager's last edit is not on disk";
  for (const pid_t helper : helpers) {
    EXPECT_TRUE(XInspector::wait_for([&] { return !running(helper); }, kDeadline)) << "WebKit process " << helper;
  }
}

}  // namespace
}  // namespace vellumo::testing
