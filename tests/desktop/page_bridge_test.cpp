// The page bridge in real web views: commands with their replies and errors, events,
// the page policy, shared local storage, grants and navigation.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "desktop/shell_fixture.hpp"
#include "json/reader.hpp"
#include "platform/log.hpp"

namespace vellumo::testing {
namespace {

json::Value parsed(std::string_view text) { return *json::parse(text); }

class PageBridge : public ShellTest {};

// What the probe popup saw on load, call by call.
TEST_F(PageBridge, CommandsRepliesAndPolicyInThePopup) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    const json::Value& loaded = *report("popup", "loaded");
    struct Case {
      std::string_view key, expected;
    };
    const Case cases[] = {
        {"config", R"({"ok":{"hotkey":"ctrl+alt+v"}})"},
        // A structured refusal reaches the page as the object itself.
        {"structured", R"({"error":{"kind":"stale","revision":3}})"},
        {"unknown", R"({"error":"command no_such_command not found"})"},
        {"unanswered", R"({"error":"the command ended without an answer"})"},
        // Shell commands only as far as the grants allow.
        {"hide", R"({"error":"plugin:window|hide is not allowed in the window \"popup\""})"},
        {"drag", R"({"ok":null})"},
        {"listen", R"({"ok":null})"},
        // The module script ran (it reported); the inline one was refused.
        {"inlineRan", "false"},
        {"overwrite", "true"},
        {"opening", "null"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(text(loaded.find(c.key)), c.expected) << c.key;
    }
  });
}

// A frame inside the page gets no way to the native side of its own: the door is
// published in the top frame only, the handler's name in the pages' world answers
// nothing (the window logs that once), and nothing takes a call sent as the door
// sends it. The top frame's commands are answered meanwhile.
TEST_F(PageBridge, AFrameInsideThePageIsRefused) {
  std::vector<std::string> lines;
  const auto previous = platform::log::set_sink(
      [&](platform::log::Level, std::string_view, std::string_view line) { lines.emplace_back(line); });
  context::WindowConfig framed = probe_declaration("popup");
  framed.url = "probe/framed.html";
  run_shell({framed}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    EXPECT_EQ(text(report("popup", "loaded")->find("config")), R"({"ok":{"hotkey":"ctrl+alt+v"}})");
    ASSERT_TRUE(wait_report("popup", "frame"));
    EXPECT_EQ(text(report("popup", "frame")),
              R"({"ipc":"undefined","ownDocument":"not taken","post":"sent","replies":"undefined,undefined"})");
    // The frame's messages went out before its report; a round trip later nothing of
    // them reached the command handler.
    ASSERT_TRUE(shell_->emit("probe-ping", json::Value(nullptr)));
    ASSERT_TRUE(wait_report("popup", "pong"));
    EXPECT_EQ(count_reports("popup", "from-frame"), 0u);
  });
  platform::log::set_sink(previous);
  EXPECT_EQ(std::ranges::count(lines, std::string("a message to the native side from outside the page bridge was "
                                                   "refused in the window \"popup\"")),
            1)
      << ::testing::PrintToString(lines);
}

TEST_F(PageBridge, EventsReachListeningPagesOnly) {
  run_shell({probe_declaration("popup"), probe_declaration("main")}, [&] {
    ASSERT_TRUE(shell_->build_window(probe_declaration("main"), {}));
    ASSERT_TRUE(wait_report("popup", "loaded"));
    ASSERT_TRUE(wait_report("main", "loaded"));

    // Nobody listens to this one: no error, and the pages go on working.
    EXPECT_TRUE(shell_->emit("nobody-listens", json::Value(1)));
    const json::Value payload = parsed(R"({"n":1,"text":"\"quoted\" </script> \u2028 é","list":[true,null]})");
    ASSERT_TRUE(shell_->emit("probe-echo", payload));
    ASSERT_TRUE(wait_report("popup", "echo"));
    ASSERT_TRUE(wait_report("main", "echo"));
    EXPECT_EQ(*report("popup", "echo"), payload);
    EXPECT_EQ(*report("main", "echo"), payload);

    // To one window only.
    ASSERT_TRUE(shell_->emit_to("main", "probe-echo", json::Value("just main")));
    ASSERT_TRUE(wait_report("main", "echo", 2));
    EXPECT_EQ(*report("main", "echo"), json::Value("just main"));
    EXPECT_FALSE(shell_->emit_to("nowhere", "probe-echo", json::Value(1)));

    // An unlistened event is no longer delivered.
    ASSERT_TRUE(shell_->emit_to("popup", "probe-once", json::Value(nullptr)));
    ASSERT_TRUE(wait_report("popup", "once"));
    ASSERT_TRUE(shell_->emit_to("popup", "probe-unlisten", json::Value(nullptr)));
    ASSERT_TRUE(shell_->emit_to("popup", "probe-once", json::Value(nullptr)));
    ASSERT_TRUE(shell_->emit_to("popup", "probe-ping", json::Value(nullptr)));
    ASSERT_TRUE(wait_report("popup", "pong"));
    EXPECT_EQ(count_reports("popup", "once"), 1u);
  });
}

// The popup writes local storage first; the manager, built afterwards, reads it: one
// origin, one storage. Its init script ran before the page's own.
TEST_F(PageBridge, SharedStorageAndInitScripts) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    EXPECT_EQ(text(report("popup", "loaded")->find("storage")), "null");
    ASSERT_TRUE(
        shell_->build_window(probe_declaration("main"), {{R"(window.__VELLUMO_OPENING__ = {"edit":"a\"b"};)", true}}));
    ASSERT_TRUE(wait_report("main", "loaded"));
    const json::Value& loaded = *report("main", "loaded");
    EXPECT_EQ(text(loaded.find("storage")), R"("written by popup")");
    EXPECT_EQ(text(loaded.find("opening")), R"({"edit":"a\"b"})");
  });
}

// An answer given later on another thread still reaches the page.
TEST_F(PageBridge, ReplyFromAnotherThread) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    ASSERT_TRUE(shell_->emit("probe-slow", json::Value(nullptr)));
    ASSERT_TRUE(wait_report("popup", "slow"));
    EXPECT_EQ(text(report("popup", "slow")), R"({"ok":"late"})");
  });
}

// An answer given as written text reaches the page as that text, or read as a value;
// the same text again is answered again, and a new text replaces it. The bridge keeps
// the last text and the native side sends only its number while a page holds it, or
// what changed when it holds the text before: in either window, taking turns with
// texts, and in a page loaded anew, whose bridge holds nothing, each call gets the text
// it was given.
TEST_F(PageBridge, WrittenAnswersReachThePageAsWritten) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->build_window(probe_declaration("main"), {}));
    ASSERT_TRUE(wait_report("popup", "loaded"));
    ASSERT_TRUE(wait_report("main", "loaded"));
    const auto first = std::make_shared<const std::string>(R"({"snippets":[{"title":"é \u2028 </script>"}],"revision":1})");
    const auto second = std::make_shared<const std::string>(R"({"snippets":[],"revision":2})");
    const auto kept_like = std::make_shared<const std::string>(R"("kept:1")");
    // Small changes of the text a page holds: it is sent what changed, with characters
    // of one, two and four bytes before and after the change.
    const auto third = std::make_shared<const std::string>(R"({"snippets":[{"title":"é \u2028 </script> 😀"}],"revision":3})");
    const auto fourth = std::make_shared<const std::string>(R"({"snippets":[{"title":"è \u2028 </script> 😀"}],"revision":3})");
    struct Step {
      const char* window;
      shell::WrittenJson answer;
      bool reload_first = false;
    };
    const std::vector<Step> steps = {
        {"popup", first}, {"popup", first}, {"main", first},  {"popup", second},          {"main", first},
        {"popup", first}, {"main", second}, {"popup", first, true}, {"popup", kept_like}, {"popup", first},
        {"popup", third}, {"popup", fourth}, {"main", fourth}, {"popup", third}, {"popup", third},
    };
    std::map<std::string, std::size_t> written, loaded{{"popup", 1}, {"main", 1}};
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const Step& step = steps[i];
      if (step.reload_first) {
        ASSERT_TRUE(evaluate(*shell_, web_view(step.window), "(location.reload(), 'reloading')"));
        ASSERT_TRUE(wait_report(step.window, "loaded", ++loaded[step.window])) << i;
      }
      written_ = step.answer;
      ASSERT_TRUE(shell_->emit_to(step.window, "probe-written", json::Value(nullptr)));
      ASSERT_TRUE(wait_report(step.window, "written", ++written[step.window])) << i;
      const json::Value& seen = *report(step.window, "written");
      EXPECT_EQ(text(seen.find("text")), json::write(json::Value(*step.answer), json::Style::compact)) << i;
      EXPECT_EQ(*seen.find("value"), parsed(*step.answer)) << i;
    }
  });
}

// An answer that comes after its window was destroyed goes nowhere, harmlessly.
TEST_F(PageBridge, ReplyAfterTheWindowIsGone) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(shell_->build_window(probe_declaration("main"), {}));
    ASSERT_TRUE(wait_report("popup", "loaded"));
    ASSERT_TRUE(wait_report("main", "loaded"));
    ASSERT_TRUE(shell_->emit_to("main", "probe-slow", json::Value(nullptr)));
    ASSERT_TRUE(pump_until([&] { return !workers_.empty(); }));
    ASSERT_TRUE(shell_->destroy("main"));
    workers_.back().join();
    workers_.pop_back();
    ASSERT_TRUE(settle());  // the late answer has been delivered, to nobody
    // The other page still works.
    ASSERT_TRUE(shell_->emit("probe-ping", json::Value(nullptr)));
    EXPECT_TRUE(wait_report("popup", "pong"));
    EXPECT_EQ(count_reports("main", "slow"), 0u);
  });
}

// Every navigation a web view asks about, recorded as it is asked; the shell decides
// inside the same emission, so a recorded navigation has had its answer.
class NavigationAsks {
 public:
  NavigationAsks() : signal_(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)) {
    hook_ = g_signal_add_emission_hook(signal_, 0, &on_decide, this, nullptr);
  }
  ~NavigationAsks() { g_signal_remove_emission_hook(signal_, hook_); }
  NavigationAsks(const NavigationAsks&) = delete;
  NavigationAsks& operator=(const NavigationAsks&) = delete;

  bool asked(std::string_view uri) const { return std::ranges::find(uris_, uri) != uris_.end(); }

 private:
  static gboolean on_decide(GSignalInvocationHint*, guint, const GValue* params, gpointer self) {
    if (g_value_get_enum(&params[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&params[1]));
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri) static_cast<NavigationAsks*>(self)->uris_.emplace_back(uri);
    return TRUE;  // stays for later emissions
  }

  guint signal_;
  gulong hook_ = 0;
  std::vector<std::string> uris_;
};

TEST_F(PageBridge, NavigationAwayIsRefused) {
  run_shell({probe_declaration("popup")}, [&] {
    ASSERT_TRUE(wait_report("popup", "loaded"));
    WebKitWebView* view = web_view("popup");
    ASSERT_NE(view, nullptr);
    int loads_started = 0;
    const gulong loads = g_signal_connect(view, "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer n) {
                                            if (e == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(n);
                                          }),
                                          &loads_started);
    NavigationAsks asks;
    struct Case {
      const char* url;
      bool shell_asked;  // a local file WebKit refuses itself, before asking
    };
    const Case cases[] = {
        {"https://example.invalid/", true},
        {"file:///etc/hostname", false},
        {"vellumo://other/index.html", true},
    };
    // One at a time: a navigation asked for later would replace one still waiting.
    std::size_t tried = 0;
    for (const Case& c : cases) {
      ASSERT_TRUE(shell_->emit("probe-navigate", json::Value(c.url)));
      ASSERT_TRUE(wait_report("popup", "navigate-tried", ++tried)) << c.url;
      EXPECT_EQ(asks.asked(c.url), c.shell_asked) << c.url;
    }
    ASSERT_TRUE(shell_->emit("probe-ping", json::Value(nullptr)));
    ASSERT_TRUE(wait_report("popup", "pong"));
    EXPECT_EQ(text(report("popup", "pong")), R"("vellumo://app/probe/popup.html")");
    EXPECT_EQ(loads_started, 0);
    EXPECT_EQ(count_reports("popup", "loaded"), 1u);
    g_signal_handler_disconnect(view, loads);
  });
}

}  // namespace
}  // namespace vellumo::testing
