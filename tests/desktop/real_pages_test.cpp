// The built pages in real web views, with the program's commands behind them on the
// simulated desktop: each page loads under its policy with its module scripts
// running, a command through its door is answered by the real store, and an event the
// program sends reaches it. A page's own checks belong beside these (see
// `page_probe`: a window init script that reports back through probe_report).
#include <gtest/gtest.h>

#include "desktop/real_pages_fixture.hpp"
#include "json/writer.hpp"

namespace vellumo::testing {
namespace {

// Runs in the manager before its scripts: once the page has drawn, opens the settings
// and starts the hotkey recorder, then opens a pack's menu at "New group…"; reports,
// for each placeholder shown, its text's width in its own font and the room the field
// gives it.
constexpr std::string_view kPlaceholderProbe = R"js(
(() => {
  const report = (what, value) => window.__VELLUMO_IPC__.invoke("probe_report", { what, value });
  const measure = (input) => {
    const style = getComputedStyle(input, "::placeholder");
    const context = document.createElement("canvas").getContext("2d");
    context.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const own = getComputedStyle(input);
    const room = ["borderLeftWidth", "paddingLeft", "paddingRight", "borderRightWidth"].reduce(
      (left, side) => left - parseFloat(own[side]), input.getBoundingClientRect().width);
    const text = context.measureText(input.placeholder).width;
    return { placeholder: input.placeholder, font: context.font, text, room, fits: text <= room };
  };
  // Clicks the first element the selector finds and whose text matches, if any.
  const click = (selector, text) => {
    const found = [...document.querySelectorAll(selector)].find((e) => text === undefined || e.textContent.trim() === text);
    found?.click();
    return !!found;
  };
  const steps = [
    () => click('button[aria-label="Settings"]'),
    () => click("button", "Record"),
    () => {
      const field = document.querySelector('input[aria-label="Global hotkey"]');
      if (!field?.placeholder) return false;
      report("recorder", measure(field));
      return true;
    },
    () => click('button[aria-label^="Actions for pack "]'),
    () => click('[role="menuitem"]', "New group…"),
    () => {
      const field = document.querySelector('[role="menu"] input');
      if (!field) return false;
      report("group name", measure(field));
      return true;
    },
  ];
  const tick = setInterval(() => {
    if (steps.length === 0) return clearInterval(tick);
    if (steps[0]()) steps.shift();
  }, 50);
})();
)js";

TEST_F(RealPages, PopupPageLoadsCallsAndHearsPopupShown) {
  run([&] {
    load_page("popup");
    ASSERT_TRUE(shell_->emit_to("popup", "popup-shown", json::Value(nullptr)));
    EXPECT_TRUE(wait_report("popup", "popup-shown"));
  });
}

// Once the page has drawn its list, in the fonts this machine has: each footer hint's
// box against the row that holds them (whole, or not shown), and whether the lock the
// pages draw before locked pack names comes out in colour (an emoji font) rather than
// as the empty box of a missing glyph.
constexpr std::string_view kFooterProbe = R"js(
(() => {
  const ipc = window.__VELLUMO_IPC__;
  const report = (what, value) => ipc.invoke("probe_report", { what, value });
  const lockIsDrawn = () => {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 40;
    const g = canvas.getContext("2d");
    g.fillStyle = "#000";
    g.font = `28px ${getComputedStyle(document.body).fontFamily}`;
    g.textBaseline = "top";
    g.fillText("\u{1F512}", 4, 4);
    const px = g.getImageData(0, 0, 40, 40).data;
    for (let i = 0; i < px.length; i += 4) {
      if (px[i + 3] > 0 && (px[i] !== px[i + 1] || px[i + 1] !== px[i + 2])) return true;
    }
    return false;
  };
  const measure = () => {
    const hints = [...document.querySelectorAll("[data-footer] [data-hint]")].map((el) => {
      const r = el.getBoundingClientRect();
      const row = el.parentElement.getBoundingClientRect();
      return { label: el.getAttribute("data-hint"), whole: r.left >= row.left - 0.5 && r.right <= row.right + 0.5 && el.scrollWidth <= el.clientWidth };
    });
    const status = document.querySelector("[role=status]")?.textContent ?? "";
    report("footer", { width: window.innerWidth, status, hints, lock: lockIsDrawn() });
  };
  // Measured once the page shows the library (the built-in prompts of a first run).
  window.addEventListener("load", () => {
    const started = Date.now();
    const poll = () => {
      const ready = document.querySelector("[role=option]") && document.querySelector('[data-footer] [data-hint="close"]');
      if (ready || Date.now() - started > 20000) document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(measure)));
      else setTimeout(poll, 50);
    };
    poll();
  });
})();
)js";

TEST_F(RealPages, PopupFooterHintsAreWholeAndTheLockHasAFont) {
  run([&] {
    load_page("popup", kFooterProbe);
    ASSERT_TRUE(shell_->show("popup"));
    ASSERT_TRUE(wait_report("popup", "footer")) << "the popup never drew its list";
    const json::Value& footer = *report("popup", "footer");
    const std::string seen = json::write(footer, json::Style::compact);
    EXPECT_EQ(*footer.find("width"), json::Value(400)) << seen;
    EXPECT_EQ(*footer.find("status"), json::Value("20 prompts")) << seen;
    bool close_shown = false;
    for (const json::Value& hint : *footer.find("hints")->if_array()) {
      EXPECT_EQ(*hint.find("whole"), json::Value(true)) << seen;
      if (*hint.find("label") == json::Value("close")) close_shown = true;
    }
    EXPECT_TRUE(close_shown) << seen;
    EXPECT_EQ(*footer.find("lock"), json::Value(true)) << "no font draws the lock: " << seen;
  });
}

TEST_F(RealPages, ManagerPageLoadsCallsAndHearsSnippetsChanged) {
  run([&] {
    load_page("main");
    app_.emit("snippets-changed", json::Value(7));
    ASSERT_TRUE(wait_report("main", "snippets-changed"));
    EXPECT_EQ(*report("main", "snippets-changed"), json::Value(7));
  });
}

// At the manager's own size, in the fonts WebKitGTK draws with here.
TEST_F(RealPages, ManagerPlaceholdersAreNotCut) {
  run([&] {
    context::WindowConfig declaration = *context::find_window_config(context_->windows, "main");
    ASSERT_TRUE(shell_->build_window(declaration, {{std::string(kPlaceholderProbe), true}}));
    for (const char* what : {"recorder", "group name"}) {
      ASSERT_TRUE(wait_report("main", what)) << what;
      const json::Value* fits = report("main", what)->find("fits");
      EXPECT_TRUE(fits && *fits == json::Value(true)) << json::write(*report("main", what), json::Style::compact);
    }
  });
}

}  // namespace
}  // namespace vellumo::testing
