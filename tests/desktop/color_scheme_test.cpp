// WebKitGTK draws the list of a page's drop-down as a GTK menu in the toolkit's theme,
// which the page's colours never reach: the Mode chosen in the manager's settings sets
// GTK's preference for the dark theme, and System gives it back to the desktop.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>

#include "desktop/real_pages_fixture.hpp"

namespace vellumo::testing {
namespace {

// Opens the settings once the manager has drawn, then presses the Mode button named
// by window.__vellumoMode whenever the test sets it.
constexpr std::string_view kModeProbe = R"js(
(() => {
  const press = () => {
    const settings = document.querySelector('button[aria-label="Settings"]');
    if (!settings) return void setTimeout(press, 50);
    if (settings.getAttribute("aria-pressed") !== "true") settings.click();
    const want = window.__vellumoMode;
    const mode = [...document.querySelectorAll('[aria-label="Mode"] [role="radio"]')].find((b) => b.textContent.trim() === want);
    if (mode && mode.getAttribute("aria-checked") !== "true") mode.click();
    setTimeout(press, 50);
  };
  window.addEventListener("load", press);
})();
)js";

bool toolkit_prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark == TRUE;
}

TEST_F(RealPages, TheManagersModeSetsTheToolkitsDarkPreference) {
  run([&] {
    load_page("main", kModeProbe);
    const bool desktop = toolkit_prefers_dark();
    WebKitWebView* view = window_web_view("main");
    ASSERT_NE(view, nullptr);
    const struct {
      const char* mode;
      bool dark;
    } steps[] = {{"Dark", true}, {"Light", false}, {"Dark", true}, {"System", desktop}};
    for (const auto& step : steps) {
      const std::string script = std::string("window.__vellumoMode = \"") + step.mode + "\";";
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      EXPECT_TRUE(pump_until(*shell_, [&] { return toolkit_prefers_dark() == step.dark; })) << step.mode;
    }
  });
}

}  // namespace
}  // namespace vellumo::testing
