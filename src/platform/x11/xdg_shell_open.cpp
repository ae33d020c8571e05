#include "platform/x11/xdg_shell_open.hpp"

#include <gio/gio.h>

#include <cerrno>

#include "platform/log.hpp"
#include "platform/system_error.hpp"
#include "platform/x11/glib_ptr.hpp"
#include "platform/x11/process_spawn.hpp"
#include "platform/x11/x_connection.hpp"

namespace vellumo::platform::x11 {
namespace {

// Asks the file manager to show `path` by `method` ("ShowFolders" or "ShowItems").
// False when no file manager answers on the session bus; the reason is logged.
bool ask_file_manager(const char* method, const std::filesystem::path& path) {
  // A connection of its own for this one call: the process-wide one stays bound to
  // a bus that may have been restarted since.
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address) return false;
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  GErrorPtr error(raw);
  if (!bus) return false;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.get());
  raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      method, g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, XdgShellOpen::kFileManagerTimeoutMs,
      nullptr, &raw));
  error.reset(raw);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) {
    std::string reason = error ? error->message : "no answer";
    log::warn(kLogTarget, std::string("couldn't ask the file manager to ") + method + ": " + reason);
    return false;
  }
  return true;
}

std::expected<void, std::string> xdg_open_folder(const std::filesystem::path& folder) {
  // An absolute path never reads as one of xdg-open's options.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) return std::unexpected(ec.message());
  if (int rc = spawn_detached({"xdg-open", absolute.string()}); rc != 0) return std::unexpected(system_error_text(rc));
  return {};
}

}  // namespace

std::expected<void, int> XdgShellOpen::shell_open(std::string_view url) {
  // A link never starts with "-"; such a text would be taken for an option.
  if (url.empty() || url.front() == '-') return std::unexpected(EINVAL);
  if (int rc = spawn_detached({"xdg-open", std::string(url)}); rc != 0) return std::unexpected(rc);
  return {};
}

std::expected<void, std::string> XdgShellOpen::open_folder(const std::filesystem::path& folder) {
  if (ask_file_manager("ShowFolders", folder)) return {};
  return xdg_open_folder(folder);
}

std::expected<void, std::string> XdgShellOpen::show_item(const std::filesystem::path& file) {
  if (ask_file_manager("ShowItems", file)) return {};
  return xdg_open_folder(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
}

}  // namespace vellumo::platform::x11
