#pragma once
// The web context both windows share: one WebKitWebContext whose website data
// (local storage above all) persists in a folder of the data folder, so both pages
// are one origin (vellumo://app) with one local storage. Its "vellumo" scheme is
// registered as secure and CORS-enabled and answers every request from the embedded
// asset table alone, never from the disk; HTML answers carry the page policy.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "context/embedded_assets.hpp"
#include "shell/gtk/owners.hpp"

namespace vellumo::shell::gtk {

inline constexpr std::string_view kPageScheme = "vellumo";
inline constexpr std::string_view kPageOrigin = "vellumo://app";

struct MemoryPressureSettingsFree {
  void operator()(WebKitMemoryPressureSettings* s) const {
    if (s) webkit_memory_pressure_settings_free(s);
  }
};
using MemoryPressureSettingsPtr = std::unique_ptr<WebKitMemoryPressureSettings, MemoryPressureSettingsFree>;

// The memory budget of page_memory.hpp as the web context is made with it; WebKit
// never ends the web process for its size.
MemoryPressureSettingsPtr page_memory_settings();

// The address a window declaration's page loads from ("popup.html" ->
// "vellumo://app/popup.html").
std::string page_uri(std::string_view page);

// True for addresses on the program's own origin, the only ones a view may show.
bool is_own_page(std::string_view uri);

class PageServer {
 public:
  // Main thread. `assets` must outlive the server.
  PageServer(const context::EmbeddedAssets& assets, const std::filesystem::path& website_data_dir);
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  WebKitWebContext* context() const { return context_.get(); }

 private:
  static void on_request(WebKitURISchemeRequest* request, gpointer self);
  void answer(WebKitURISchemeRequest* request) const;

  const context::EmbeddedAssets* assets_;
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace vellumo::shell::gtk
