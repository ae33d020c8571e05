#include "shell/gtk/tray_indicator.hpp"

#include <gdk/gdkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <chrono>
#include <string>

#include "platform/log.hpp"
#include "shell/gtk/web_window.hpp"

namespace vellumo::shell::gtk {
namespace {

constexpr const char* kIconName = "tray-icon";
constexpr const char* kItemIdKey = "vellumo-item-id";
constexpr const char* kLogTarget = "vellumo_lib::shell";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
// How long a new indicator has to reach a watcher that is on the bus (a round trip to
// the bus and one to the watcher), and how many times it is made again.
constexpr guint kReachGraceMs = std::chrono::milliseconds(kTrayHostGrace).count();
constexpr int kMaxRemakes = 3;
// The bus daemon answers a question about a name at once; a hung one costs the
// start-up no more than this.
constexpr gint kBusAnswerMs = 1000;

void add_icon_search_path(const std::filesystem::path& dir) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** paths = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &paths, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) present = dir == paths[i];
  g_strfreev(paths);
  if (!present) gtk_icon_theme_append_search_path(theme, dir.c_str());
}

bool watcher_on_bus() {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  raw = nullptr;
  platform::x11::GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusAnswerMs, nullptr, &raw));
  error.reset(raw);
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

bool x_system_tray() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  const int screen = gdk_x11_screen_get_screen_number(gdk_display_get_default_screen(display));
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

}  // namespace

bool tray_host_on_desktop() { return watcher_on_bus() || x_system_tray(); }

std::expected<std::unique_ptr<TrayIndicator>, std::string> TrayIndicator::create(const std::string& program,
                                                                                 TrayConfig config) {
  std::unique_ptr<TrayIndicator> tray(new TrayIndicator());
  // AppIndicator takes its icon from a file by name. The image goes into a folder of
  // the program's in the user's runtime folder (private, emptied at logout), written
  // whole by a rename; a process ended by a signal leaves nothing but this one file,
  // which the next start rewrites with the same picture.
  tray->icon_dir_ = std::filesystem::path(g_get_user_runtime_dir()) / (program + "-tray");
  if (g_mkdir_with_parents(tray->icon_dir_.c_str(), 0700) != 0) {
    return std::unexpected("couldn't make the folder " + tray->icon_dir_.string() + " for the tray icon");
  }
  auto pixbuf =
      pixbuf_from_rgba(config.icon.width, config.icon.height, config.icon.rgba.data(), config.icon.rgba.size());
  if (!pixbuf) return std::unexpected(std::string("the tray icon image is empty"));
  GError* raw = nullptr;
  gchar* png_raw = nullptr;
  gsize png_size = 0;
  const bool encoded = gdk_pixbuf_save_to_buffer(pixbuf.get(), &png_raw, &png_size, "png", &raw, nullptr);
  GCharPtr png(png_raw);
  GErrorPtr error(raw);
  const std::string file = (tray->icon_dir_ / (std::string(kIconName) + ".png")).string();
  if (!encoded || !g_file_set_contents(file.c_str(), png.get(), static_cast<gssize>(png_size), &raw)) {
    if (encoded) error.reset(raw);
    return std::unexpected(std::string("couldn't write the tray icon: ") + (error ? error->message : "no image"));
  }

  // Without a tray host on the session bus, AppIndicator falls back to a status icon
  // and then walks the default icon theme's search path for its icon folder, reading
  // past the end of that list when the folder is not on it yet. On it beforehand,
  // the walk stops where it finds it.
  add_icon_search_path(tray->icon_dir_);

  tray->id_ = program + "-" + config.id;
  tray->config_ = std::move(config);
  if (!tray->make_indicator()) return std::unexpected(std::string("the tray icon could not be created"));
  tray->watcher_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          &on_watcher_appeared, &on_watcher_vanished, tray.get(), nullptr);
  return tray;
}

bool TrayIndicator::make_indicator() {
  if (indicator_) {
    // The new indicator takes the same object path on the bus, so the old one lets go
    // of it now: AppIndicator keeps a reference of its own to an indicator that failed
    // to reach the watcher, and dropping ours would not end it.
    g_object_run_dispose(G_OBJECT(indicator_.get()));
    indicator_.reset();
  }
  indicator_.reset(app_indicator_new_with_path(id_.c_str(), kIconName, APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                               icon_dir_.c_str()));
  if (!indicator_) return false;
  app_indicator_set_title(indicator_.get(), config_.tooltip.c_str());
  set_menu(config_.menu);
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  return true;
}

void TrayIndicator::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  auto* me = static_cast<TrayIndicator*>(self);
  if (me->reach_check_ == 0) me->reach_check_ = g_timeout_add(kReachGraceMs, &on_reach_check, me);
}

void TrayIndicator::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* me = static_cast<TrayIndicator*>(self);
  if (me->reach_check_ != 0) g_source_remove(me->reach_check_);
  me->reach_check_ = 0;
}

gboolean TrayIndicator::on_reach_check(gpointer self) {
  auto* me = static_cast<TrayIndicator*>(self);
  me->reach_check_ = 0;
  gboolean reached = FALSE;
  g_object_get(me->indicator_.get(), "connected", &reached, nullptr);
  if (reached || me->remade_ >= kMaxRemakes) return G_SOURCE_REMOVE;
  ++me->remade_;
  platform::log::warn(kLogTarget, "the tray icon has not reached the panel's watcher; making it again");
  if (me->make_indicator()) me->reach_check_ = g_timeout_add(kReachGraceMs, &on_reach_check, me);
  return G_SOURCE_REMOVE;
}

TrayIndicator::~TrayIndicator() {
  if (reach_check_ != 0) g_source_remove(reach_check_);
  if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
  if (indicator_) app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  indicator_.reset();
  if (menu_) gtk_widget_destroy(menu_.get());
  menu_.reset();
}

void TrayIndicator::set_menu(const Menu& menu) {
  GtkWidget* built = gtk_menu_new();
  g_object_ref_sink(built);
  GObjectPtr<GtkWidget> owned(built);
  for (const MenuItem& item : menu.items) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    g_object_set_data_full(G_OBJECT(entry), kItemIdKey, g_strdup(item.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(&on_activate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(built), entry);
    gtk_widget_show(entry);
  }
  if (indicator_) app_indicator_set_menu(indicator_.get(), GTK_MENU(built));
  if (menu_) gtk_widget_destroy(menu_.get());
  menu_ = std::move(owned);
  config_.menu = menu;
}

void TrayIndicator::on_activate(GtkMenuItem* item, gpointer self) {
  auto* me = static_cast<TrayIndicator*>(self);
  const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
  if (id && me->config_.on_menu) me->config_.on_menu(id);
}

}  // namespace vellumo::shell::gtk
