#include "platform/x11/xdg_shell_open.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <utility>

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

// The questions not settled yet, oldest first; the first is the one being asked.
// Shared with the callbacks, which may come after the object is gone.
struct XdgShellOpen::Queue {
  std::deque<Request*> waiting;
  bool closed = false;  // the object is gone: nothing is started any more
};

// One question to the file manager, from being asked to its answer or its time-out.
// It is settled once (answered, or handed to xdg-open) and freed once it is settled
// and no connection or call of its own is outstanding.
struct XdgShellOpen::Request {
  ~Request() {
    if (bus) g_dbus_connection_close(bus.get(), nullptr, nullptr, nullptr);
  }

  std::shared_ptr<Queue> queue;
  const char* method = nullptr;    // "ShowFolders" or "ShowItems"
  GCharPtr address;                // the session bus
  GCharPtr uri;                    // what to show
  std::filesystem::path fallback;  // the folder xdg-open opens when no file manager answers
  GObjectPtr<GCancellable> cancel = GObjectPtr<GCancellable>(g_cancellable_new());  // ends its connection or call
  GObjectPtr<GDBusConnection> bus;
  GSourcePtr deadline;
  bool settled = false;
  bool outstanding = false;  // a connection or call is on its way; its callback frees the request
};

namespace {

using Request = XdgShellOpen::Request;

void start(Request* request);

void release(Request* request) {
  if (request->settled && !request->outstanding) delete request;
}

// Whether a file manager took the question is not reported anywhere: when none did,
// the folder goes to xdg-open, and whether that starts is not observed either. The
// next question is sent once this one is settled, so the file manager hears them in
// the order they were asked.
void settle(Request* request, bool answered) {
  if (request->settled) return;
  request->settled = true;
  request->deadline.reset();
  std::deque<Request*>& waiting = request->queue->waiting;
  const bool was_asked = !waiting.empty() && waiting.front() == request;
  std::erase(waiting, request);
  if (request->queue->closed) return;
  if (!answered) (void)xdg_open_folder(request->fallback);
  if (was_asked && !waiting.empty()) start(waiting.front());
}

void on_answered(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->outstanding = false;
  GError* raw = nullptr;
  GVariantPtr reply(g_dbus_connection_call_finish(request->bus.get(), result, &raw));
  GErrorPtr error(raw);
  settle(request, reply != nullptr);
  release(request);
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->outstanding = false;
  GError* raw = nullptr;
  request->bus.reset(g_dbus_connection_new_for_address_finish(result, &raw));
  GErrorPtr error(raw);
  if (!request->bus || request->settled) {
    settle(request, false);
    return release(request);
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", request->uri.get());
  request->outstanding = true;
  // No time-out of the call's own: the request's deadline bounds it.
  g_dbus_connection_call(request->bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", request->method, g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, G_MAXINT, request->cancel.get(), &on_answered, request);
}

// A connection of its own for each question: the process-wide one stays bound to a
// bus that may have been restarted since.
void start(Request* request) {
  request->outstanding = true;
  g_dbus_connection_new_for_address(request->address.get(),
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, request->cancel.get(), &on_connected, request);
}

// The bound passed, wherever the question was: waiting for the one before it, for
// the bus, or for the file manager's answer.
gboolean on_deadline(gpointer data) {
  auto* request = static_cast<Request*>(data);
  settle(request, false);
  if (request->outstanding) g_cancellable_cancel(request->cancel.get());
  release(request);
  return G_SOURCE_REMOVE;
}

}  // namespace

XdgShellOpen::XdgShellOpen(std::chrono::milliseconds bound) : bound_(bound), queue_(std::make_shared<Queue>()) {}

// A question still on its way gets no fallback once the object is gone: the program
// is ending. Its connection or call is cancelled, and the callback that reports that
// frees it.
XdgShellOpen::~XdgShellOpen() {
  queue_->closed = true;
  const std::deque<Request*> waiting = std::exchange(queue_->waiting, {});
  for (Request* request : waiting) {
    request->settled = true;
    request->deadline.reset();
    if (request->outstanding) g_cancellable_cancel(request->cancel.get());
    release(request);
  }
}

std::size_t XdgShellOpen::in_flight() const { return queue_->waiting.size(); }

bool XdgShellOpen::ask_file_manager(const char* method, const std::filesystem::path& path,
                                    std::filesystem::path fallback) {
  GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!address) return false;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  auto* request = new Request();
  request->queue = queue_;
  request->method = method;
  request->address = std::move(address);
  request->uri = std::move(uri);
  request->fallback = std::move(fallback);
  request->deadline.reset(g_timeout_source_new(static_cast<guint>(bound_.count())));
  g_source_set_callback(request->deadline.get(), &on_deadline, request, nullptr);
  g_source_attach(request->deadline.get(), g_main_context_get_thread_default());
  queue_->waiting.push_back(request);
  if (queue_->waiting.size() == 1) start(request);
  return true;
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
