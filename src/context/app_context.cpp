/*
 * Gathers build-time constants, the two window declarations and the asset table into one
 * AppContext. Parsing the version and reading the updater settings can fail, so both are done
 * first and throw before a record exists. The window list is copied from a function-local static,
 * and find_window_config looks up a declaration by label in whatever list it is handed.
 */
#include "context/app_context.hpp"

#include <array>
#include <stdexcept>

#include "context/page_policy.hpp"
#include "state/window_labels.hpp"
#include "vellumo/identity.hpp"

namespace vellumo::context {
namespace {

WindowConfig manager_declaration() {
  WindowConfig w;
  w.label = state::kManagerWindow;
  w.url = "index.html";
  w.title = identity::kProductName;
  w.width = 1000;
  w.height = 800;
  w.min_width = 560;
  w.min_height = 400;
  w.create = false;  // built on demand by the manager host
  w.center = true;
  w.visible = true;
  w.decorations = true;
  w.always_on_top = false;
  w.skip_taskbar = false;
  return w;
}

WindowConfig popup_declaration() {
  WindowConfig w;
  w.label = state::kPopupWindow;
  w.url = "popup.html";
  w.title = identity::kProductName;
  w.width = 400;
  w.height = 600;
  w.min_width = 320;
  w.min_height = 280;
  w.create = true;  // built hidden when the event loop starts, never destroyed
  w.center = false;
  w.visible = false;
  w.decorations = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  return w;
}

}  // namespace

std::span<const WindowConfig> window_declarations() {
  // Initialised once, on the first call, even if several threads make it. The static lifetime is
  // what keeps the returned span valid; an ordinary local array would leave it dangling.
  static const std::array<WindowConfig, 2> kWindows{manager_declaration(), popup_declaration()};
  return kWindows;
}

AppContext context(const EmbeddedAssets& assets) {
  auto semver = parse_semver(identity::kVersion);
  if (!semver) throw std::logic_error("the project version is not a semantic version");
  auto updater = configured_updater_settings();
  if (!updater) throw std::logic_error("the configured updater settings are unusable: " + updater.error());

  const auto windows = window_declarations();
  // Designated initialisers must follow the declaration order of the members, so a new field in
  // Identity or AppContext goes in at the matching position here.
  return AppContext{
      .identity =
          Identity{
              .product_name = identity::kProductName,
              .version = identity::kVersion,
              .semver = std::move(*semver),
              .identifier = identity::kIdentifier,
              .description = identity::kDescription,
              .short_name = "vellumo",
              .authors = "",
          },
      .windows = {windows.begin(), windows.end()},
      .page_policy = kPagePolicy,
      .dev_page_policy = kDevPagePolicy,
      .dev_server_url = kDevServerUrl,
      .grants = shell_grants(),
      .assets = assets,
      .default_window_icon = default_window_icon(),
      .installer_kind = identity::kInstallerKind,
      .updater = std::move(*updater),
  };
}

// The pointer leads into the caller's list and is good only while that list is neither destroyed
// nor reallocated.
const WindowConfig* find_window_config(std::span<const WindowConfig> windows, std::string_view label) {
  for (const WindowConfig& window : windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

}  // namespace vellumo::context
