// The application context: identity, the two window declarations, looking windows up,
// the default window icon and the thread it is built on.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <vector>

#include "context/app_context.hpp"
#include "context/context_thread.hpp"
#include "context/page_policy.hpp"
#include "vellumo/identity.hpp"

namespace vellumo::context {
namespace {

TEST(AppContext, IdentityComesFromTheBuildsOneDeclaration) {
  const AppContext ctx = context(embedded_assets());
  EXPECT_EQ(ctx.identity.product_name, "Vellumo");
  // A version change has to reach this literal, the split form on the next line and the context
  // thread test further down.
  EXPECT_EQ(ctx.identity.version, "0.2.32");
  EXPECT_EQ(ctx.identity.semver, (SemVer{0, 2, 32, "", ""}));
  EXPECT_EQ(ctx.identity.identifier, identity::kIdentifier);
  EXPECT_EQ(ctx.identity.description, "Your prompt vocabulary, one hotkey away, in every window");
  EXPECT_EQ(ctx.identity.short_name, "vellumo");
  EXPECT_EQ(ctx.identity.authors, "");
  // Window titles are tied to the product name, so renaming the product in one place only fails
  // here.
  for (const WindowConfig& w : ctx.windows) EXPECT_EQ(w.title, ctx.identity.product_name) << w.label;
  EXPECT_EQ(ctx.page_policy, kPagePolicy);
  EXPECT_EQ(ctx.dev_page_policy, kDevPagePolicy);
  EXPECT_EQ(ctx.dev_server_url, "http://localhost:5173");
  // Compares addresses, not contents: the context must refer to the same embedded table instead of
  // holding a copy of it.
  EXPECT_EQ(ctx.assets.entries.data(), embedded_assets().entries.data());
}

TEST(AppContext, WindowDeclarations) {
  const auto windows = window_declarations();
  ASSERT_EQ(windows.size(), 2u);
  // Position matters here: main is declared first and popup second, and the thread test relies on
  // the same order.
  const WindowConfig& main = windows[0];
  const WindowConfig& popup = windows[1];

  struct Row {
    const char* what;
    double main_value, popup_value;
  };
  const Row kSizes[] = {
      {"width", 1000, 400},   {"height", 800, 600},         {"min_width", 560, 320},
      {"min_height", 400, 280},
  };
  // Both arrays run parallel to kSizes, so a new row needs a value in the same place in each.
  // Exact comparison of doubles is fine because whole numbers this small are represented exactly.
  const double main_sizes[] = {main.width, main.height, main.min_width, main.min_height};
  const double popup_sizes[] = {popup.width, popup.height, popup.min_width, popup.min_height};
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    EXPECT_EQ(main_sizes[i], kSizes[i].main_value) << kSizes[i].what;
    EXPECT_EQ(popup_sizes[i], kSizes[i].popup_value) << kSizes[i].what;
  }

  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(popup.label, "popup");
  EXPECT_EQ(popup.url, "popup.html");

  struct Flag {
    const char* what;
    // A pointer to member lets one row read the same flag from both windows, as in main.*f.member.
    bool WindowConfig::*member;
    bool main_value, popup_value;
  };
  // The first six flags differ between the windows; the others are true for both.
  const Flag kFlags[] = {
      {"create", &WindowConfig::create, false, true},
      {"center", &WindowConfig::center, true, false},
      {"visible", &WindowConfig::visible, true, false},
      {"decorations", &WindowConfig::decorations, true, false},
      {"always_on_top", &WindowConfig::always_on_top, false, true},
      {"skip_taskbar", &WindowConfig::skip_taskbar, false, true},
      {"focus", &WindowConfig::focus, true, true},
      {"focusable", &WindowConfig::focusable, true, true},
      {"resizable", &WindowConfig::resizable, true, true},
      {"maximizable", &WindowConfig::maximizable, true, true},
      {"minimizable", &WindowConfig::minimizable, true, true},
      {"closable", &WindowConfig::closable, true, true},
      {"drag_drop_enabled", &WindowConfig::drag_drop_enabled, true, true},
      {"shadow", &WindowConfig::shadow, true, true},
  };
  for (const Flag& f : kFlags) {
    EXPECT_EQ(main.*f.member, f.main_value) << "main " << f.what;
    EXPECT_EQ(popup.*f.member, f.popup_value) << "popup " << f.what;
  }
}

TEST(FindWindowConfig, FirstExactLabel) {
  const auto declared = [](std::string label, std::string url) {
    WindowConfig w;
    w.label = std::move(label);
    w.url = std::move(url);
    return w;
  };
  const WindowConfig first_main = declared("main", "first.html");
  const WindowConfig second_main = declared("main", "second.html");
  const WindowConfig popup = declared("popup", "popup.html");
  // The popup stands in front so that finding "main" takes a real search, and the second "main"
  // must lose to the first.
  const std::vector<WindowConfig> windows{popup, first_main, second_main};

  EXPECT_EQ(find_window_config(windows, "main")->url, "first.html");
  EXPECT_EQ(find_window_config(windows, "popup")->label, "popup");
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded NUL: "main\0"sv is five characters long and must not match.
  // Built from a plain char pointer it would stop at four and equal "main".
  for (std::string_view label : {""sv, "Main"sv, "MAIN"sv, "main "sv, " main"sv, "mai"sv, "mainx"sv, "main\0"sv,
                                 "pop"sv, "popup\n"sv}) {
    EXPECT_EQ(find_window_config(windows, label), nullptr) << label;
  }
  EXPECT_EQ(find_window_config({}, "main"), nullptr);

  // The built-in declarations: the manager host asks for "main".
  EXPECT_EQ(find_window_config(window_declarations(), "main"), &window_declarations()[0]);
  // Comparing addresses across separate calls needs window_declarations() to refer to the same
  // lasting storage each time, not to a fresh list.
  EXPECT_EQ(find_window_config(window_declarations(), "popup"), &window_declarations()[1]);
}

TEST(WindowIcon, BlackOctagonRedRimWhiteChevron) {
  const WindowIcon& icon = default_window_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 x 32 pixels at four bytes each make 4096; the pixel checks below index into this without
  // further bounds checks.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  struct Px {
    int x, y;
    const char* what;
    // A plain function pointer is enough because the predicates capture nothing; one that captures
    // would no longer convert.
    bool (*holds)(const std::uint8_t*);
  };
  const auto transparent = [](const std::uint8_t* p) { return p[3] == 0; };
  // Colours are bounded loosely so a slightly different shade passes, but alpha must be exactly
  // 255: the sampled points have to be fully opaque.
  const auto red = [](const std::uint8_t* p) { return p[3] == 255 && p[0] > 180 && p[1] < 80 && p[2] < 80; };
  const auto black = [](const std::uint8_t* p) { return p[3] == 255 && p[0] < 30 && p[1] < 30 && p[2] < 30; };
  const auto white = [](const std::uint8_t* p) { return p[3] == 255 && p[0] > 225 && p[1] > 225 && p[2] > 225; };
  const Px kPixels[] = {
      {0, 0, "corner", transparent}, {31, 0, "corner", transparent}, {0, 31, "corner", transparent},
      {31, 31, "corner", transparent}, {1, 16, "left rim", red},     {30, 15, "right rim", red},
      {16, 1, "top rim", red},         {15, 30, "bottom rim", red},  {7, 16, "inside, left of the chevron", black},
      {24, 8, "inside, above the chevron's tip", black},             {19, 15, "chevron tip", white},
      {13, 10, "chevron upper arm", white},                          {13, 21, "chevron lower arm", white},
  };
  for (const Px& px : kPixels) {
    // Rows lie one after another from the top, four bytes a pixel: the top rim at x 16, y 1 starts
    // at (1 * 32 + 16) * 4 = 192.
    EXPECT_TRUE(px.holds(&icon.rgba[(px.y * 32 + px.x) * 4])) << px.what << " at " << px.x << "," << px.y;
  }
}

TEST(ContextThread, BuildsTheContextOnItsOwnThread) {
  auto ctx = create_context_on_own_thread(embedded_assets());
  // Stops the test on failure, because the lines below dereference the result.
  ASSERT_TRUE(ctx) << ctx.error();
  EXPECT_EQ(ctx->identity.version, "0.2.32");
  ASSERT_EQ(ctx->windows.size(), 2u);
  EXPECT_EQ(ctx->windows[0].label, "main");
  EXPECT_EQ(ctx->windows[1].label, "popup");
}

TEST(ContextThread, RunsWithTheAskedStackAndNameAndKeepsExceptionsThere) {
  std::size_t stack = 0;
  // Sixteen bytes is the Linux limit for a thread name, terminating NUL included.
  char name[16] = {};
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  // The lambda writes to locals by reference and they are read right after the call without a
  // lock, so run_on_own_thread must have waited for the thread to finish.
  auto ran = run_on_own_thread(
      kContextStackBytes, "context",
      [&] {
        pthread_attr_t attr;
        // A failed assertion returns from the lambda only. The stack size then stays 0 and the
        // check after the call fails as well.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
      },
      "failed");
  ASSERT_TRUE(ran) << ran.error();
  // 8388608 is 8 * 1024 * 1024. At least, not exactly, since the system may give more than was
  // asked for.
  EXPECT_GE(stack, std::size_t{8388608});
  EXPECT_STREQ(name, "context");
  EXPECT_TRUE(other_thread);

  auto threw = run_on_own_thread(kContextStackBytes, "context", [] { throw std::runtime_error("boom"); },
                                 "the application context failed during its creation");
  ASSERT_FALSE(threw);
  // The exception's own "boom" is not passed on; the caller gets the sentence it supplied as the
  // last argument.
  EXPECT_EQ(threw.error(), "the application context failed during its creation");

  // A stack the system cannot give is reported with the size it asked for.
  auto refused = run_on_own_thread(1, "context", [] {}, "failed");
  ASSERT_FALSE(refused);
  // One byte is below the smallest stack a thread may have, and in whole MiB it rounds down to 0.
  // Only the start is compared, because the system's own reason follows.
  EXPECT_TRUE(refused.error().starts_with("unable to create thread with 0MiB stack: ")) << refused.error();
}

}  // namespace
}  // namespace vellumo::context
