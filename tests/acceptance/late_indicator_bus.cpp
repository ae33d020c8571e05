// Loaded into the program (LD_PRELOAD) by the tray test: AppIndicator's first request
// for the session bus is answered a second late, so the indicator hears of the panel's
// watcher before it has its bus, as happens now and then on a busy machine. A file
// named by VELLUMO_LATE_BUS_MARKER notes that the answer was held back. The programs
// the program starts do not load it.
#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

struct Held {
  GAsyncReadyCallback callback;
  gpointer data;
  GObject* source = nullptr;
  GAsyncResult* result = nullptr;
};

gboolean release(gpointer p) {
  auto* held = static_cast<Held*>(p);
  held->callback(held->source, held->result, held->data);
  g_object_unref(held->result);
  delete held;
  return G_SOURCE_REMOVE;
}

void arrived(GObject* source, GAsyncResult* result, gpointer p) {
  auto* held = static_cast<Held*>(p);
  held->source = source;
  held->result = G_ASYNC_RESULT(g_object_ref(result));
  g_timeout_add(1000, &release, held);
}

bool from_indicator(const void* caller) {
  Dl_info info;
  return dladdr(caller, &info) != 0 && info.dli_fname && std::strstr(info.dli_fname, "appindicator");
}

[[gnu::constructor]] void not_for_children() { unsetenv("LD_PRELOAD"); }

}  // namespace

extern "C" void g_bus_get(GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  using BusGet = void (*)(GBusType, GCancellable*, GAsyncReadyCallback, gpointer);
  static const auto real = reinterpret_cast<BusGet>(dlsym(RTLD_NEXT, "g_bus_get"));
  static bool held_once = false;
  if (held_once || !from_indicator(__builtin_return_address(0))) return real(type, cancellable, callback, data);
  held_once = true;
  if (const char* marker = std::getenv("VELLUMO_LATE_BUS_MARKER")) std::ofstream(marker) << "held\n";
  real(type, cancellable, &arrived, new Held{callback, data});
}
