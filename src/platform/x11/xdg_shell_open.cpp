#include "platform/x11/xdg_shell_open.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <memory>

#include "platform/system_error.hpp"
#include "platform/x11/process_spawn.hpp"

namespace vellumo::platform::x11 {
namespace {

std::expected<void, std::string> xdg_open_folder(const std::filesystem::path& folder) {
  // An absolute path never reads as one of xdg-open's options.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, ec);
  if (ec) return std::unexpected(ec.message());
  if (int rc = spawn_detached({"xdg-open", absolute.string()}); rc != 0) return std::unexpected(system_error_text(rc));
  return {};
}

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

}  // namespace

// One question to the file manager, from opening the connection to the answer; the
// last callback frees it.
struct XdgShellOpen::Request {
  const char* method;             // "ShowFolders" or "ShowItems"
  GCharPtr uri;                   // what to show
  std::filesystem::path fallback;  // the folder xdg-open opens when no file manager answers
  GObjectPtr<GCancellable> cancel;
  std::shared_ptr<std::size_t> in_flight;
  GObjectPtr<GDBusConnection> bus;
};

XdgShellOpen::XdgShellOpen() : cancel_(g_cancellable_new()), in_flight_(std::make_shared<std::size_t>(0)) {}

// A question still on its way gets no fallback once the object is gone: the program
// is ending.
XdgShellOpen::~XdgShellOpen() { g_cancellable_cancel(cancel_.get()); }

std::size_t XdgShellOpen::in_flight() const { return *in_flight_; }

bool XdgShellOpen::ask_file_manager(const char* method, const std::filesystem::path& path,
                                    std::filesystem::path fallback) {
  // A connection of its own for each question: the process-wide one stays bound to a
  // bus that may have been restarted since.
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address) return false;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  auto* request = new Request{method, std::move(uri), std::move(fallback),
                              GObjectPtr<GCancellable>(G_CANCELLABLE(g_object_ref(cancel_.get()))), in_flight_, {}};
  ++*in_flight_;
  g_dbus_connection_new_for_address(address.get(),
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, request->cancel.get(), &on_connected, request);
  return true;
}

void XdgShellOpen::on_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  GError* raw = nullptr;
  request->bus.reset(g_dbus_connection_new_for_address_finish(result, &raw));
  GErrorPtr error(raw);
  if (!request->bus) return finish(request, false);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", request->uri.get());
  g_dbus_connection_call(request->bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", request->method, g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, request->cancel.get(), &on_answered, request);
}

void XdgShellOpen::on_answered(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(request->bus.get(), result, &raw));
  GErrorPtr error(raw);
  g_dbus_connection_close(request->bus.get(), nullptr, nullptr, nullptr);
  finish(request, reply != nullptr);
}

// Whether a file manager took the question is not reported anywhere: when none did,
// the folder goes to xdg-open, and whether that starts is not observed either.
void XdgShellOpen::finish(Request* request, bool answered) {
  std::unique_ptr<Request> owned(request);
  --*owned->in_flight;
  if (!answered && !g_cancellable_is_cancelled(owned->cancel.get())) (void)xdg_open_folder(owned->fallback);
}

std::expected<void, int> XdgShellOpen::shell_open(std::string_view url) {
  // A link never starts with "-"; such a text would be taken for an option.
  if (url.empty() || url.front() == '-') return std::unexpected(EINVAL);
  if (int rc = spawn_detached({"xdg-open", std::string(url)}); rc != 0) return std::unexpected(rc);
  return {};
}

std::expected<void, std::string> XdgShellOpen::open_folder(const std::filesystem::path& folder) {
  if (ask_file_manager("ShowFolders", folder, folder)) return {};
  return xdg_open_folder(folder);
}

std::expected<void, std::string> XdgShellOpen::show_item(const std::filesystem::path& file) {
  if (ask_file_manager("ShowItems", file, folder_of(file))) return {};
  return xdg_open_folder(folder_of(file));
}

}  // namespace vellumo::platform::x11
