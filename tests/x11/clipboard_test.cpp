// The CLIPBOARD selection as other programs see it: what we offer and how, large
// texts in INCR steps in both directions, the privacy targets, a password manager's
// hint, and the content kept by a clipboard manager after we are gone.
#include <gtest/gtest.h>
// X11 headers after the test framework: their macros (None, Bool) would break it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "desktop/x_inspect.hpp"
#include "platform/clipboard_access.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "x11/mini_clipboard_manager.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;

class X11Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_.available()) GTEST_SKIP() << session_.why();
    desktop_ = open_desktop();
    ASSERT_TRUE(desktop_);
  }

  static std::unique_ptr<Desktop> open_desktop() {
    auto desktop = make_desktop({});
    EXPECT_TRUE(desktop.has_value()) << (desktop ? "" : desktop.error());
    return desktop ? std::move(*desktop) : nullptr;
  }

  static bool write(Desktop& desktop, std::string_view text, ClipboardExclusions exclusions = {}) {
    auto open = clipboard_open(desktop.clipboard(), desktop.clock());
    return open && clipboard_set_text(std::move(*open), text, exclusions).has_value();
  }

  DesktopSession session_;
  std::unique_ptr<Desktop> desktop_;
};

// Four times the largest single property write, so it travels in steps, yet small
// enough that the whole reading ends well inside its one-second deadline even in the
// sanitizer build on a busy machine.
std::string large_text() {
  std::string text;
  while (text.size() < 1024 * 1024) text += "line of a long prompt — ünïcödé 0123456789\n";
  return text;
}

TEST_F(X11Clipboard, LargeTextsTravelInStepsBothWays) {
  const std::string text = large_text();
  ASSERT_TRUE(write(*desktop_, text));
  EXPECT_EQ(foreign_paste(), text) << "another program reads our large text";

  // A second process's view: it reads from us as from any other owner.
  auto other = open_desktop();
  ASSERT_TRUE(other);
  EXPECT_EQ(clipboard_get_text(other->clipboard(), other->clock()), text);
  // And we read another owner's large text.
  ASSERT_TRUE(write(*other, text + "(other)"));
  EXPECT_EQ(clipboard_get_text(desktop_->clipboard(), desktop_->clock()), text + "(other)");
}

// What a paste's Enter waits for: every answer that gave a program the text (a large
// one once its last step is written), not the list of targets; and nothing once
// another program owns the clipboard.
TEST_F(X11Clipboard, CountsTheAnswersThatHandedTheContentOut) {
  Clipboard& clipboard = desktop_->clipboard();
  EXPECT_EQ(clipboard.content_handed_out(), std::nullopt) << "nothing of ours on the clipboard yet";
  ASSERT_TRUE(write(*desktop_, "small"));
  const std::optional<std::uint64_t> start = clipboard.content_handed_out();
  ASSERT_TRUE(start);
  // The count moves just after the answer has left: a reader may have it first.
  const auto count_becomes = [&](std::optional<std::uint64_t> n) {
    return XInspector::wait_for([&] { return clipboard.content_handed_out() == n; }, 5s);
  };

  ASSERT_TRUE(foreign_paste("TARGETS"));
  EXPECT_EQ(foreign_paste("UTF8_STRING"), "small");
  EXPECT_TRUE(count_becomes(*start + 1)) << "the list of targets is not the content";

  const std::string text = large_text();
  ASSERT_TRUE(write(*desktop_, text));
  EXPECT_EQ(foreign_paste(), text);
  EXPECT_TRUE(count_becomes(*start + 2)) << "a transfer in steps counts once";

  ASSERT_TRUE(foreign_copy("copied elsewhere"));
  EXPECT_TRUE(count_becomes(std::nullopt));
}

TEST_F(X11Clipboard, OffersTheTextTypesAndThePrivacyTargets) {
  ASSERT_TRUE(write(*desktop_, "Grüße €", {.monitoring = true, .cloud = true, .history = true}));
  auto targets = foreign_paste("TARGETS");
  ASSERT_TRUE(targets);
  for (const char* name : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8",
                           "ExcludeClipboardContentFromMonitorProcessing", "CanUploadToCloudClipboard",
                           "CanIncludeInClipboardHistory", "x-kde-passwordManagerHint"})
    EXPECT_NE(targets->find(std::string(name) + "\n"), std::string::npos) << name;

  EXPECT_EQ(foreign_paste("UTF8_STRING"), "Grüße €");
  EXPECT_EQ(foreign_paste("STRING"), "Gr\xFC\xDF" "e ?") << "Latin-1, with '?' for what it lacks";
  EXPECT_EQ(foreign_paste("x-kde-passwordManagerHint"), "secret");
  EXPECT_EQ(foreign_paste("CanIncludeInClipboardHistory"), std::string(4, '\0'));

  auto other = open_desktop();
  ASSERT_TRUE(other);
  const ClipboardPrivacy privacy = clipboard_privacy_markers(other->clipboard(), other->clock());
  EXPECT_EQ(privacy, (ClipboardPrivacy{.exclude_monitoring = true, .exclude_history = true, .exclude_cloud = true}));
}

TEST_F(X11Clipboard, APlainWriteCarriesNoPrivacyTargets) {
  ASSERT_TRUE(write(*desktop_, "plain"));
  auto targets = foreign_paste("TARGETS");
  ASSERT_TRUE(targets);
  EXPECT_EQ(targets->find("Clipboard"), std::string::npos);
  EXPECT_EQ(targets->find("x-kde-passwordManagerHint"), std::string::npos);
  EXPECT_EQ(clipboard_privacy_markers(desktop_->clipboard(), desktop_->clock()), ClipboardPrivacy{});
}

struct HintCase {
  const char* value;
  bool monitoring_excluded;
};

TEST_F(X11Clipboard, APasswordManagersSecretHintCountsAsTheMonitoringMarker) {
  for (HintCase c : {HintCase{"secret", true}, HintCase{"public", false}}) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(foreign_copy(c.value, {"-t", "x-kde-passwordManagerHint"}));
    const ClipboardPrivacy privacy = clipboard_privacy_markers(desktop_->clipboard(), desktop_->clock());
    EXPECT_EQ(privacy.exclude_monitoring, c.monitoring_excluded);
    EXPECT_FALSE(privacy.exclude_history);
  }
}

TEST_F(X11Clipboard, ReadsAnotherProgramsTextAndFindsNoneWhenNobodyOwnsTheClipboard) {
  EXPECT_EQ(clipboard_get_text(desktop_->clipboard(), desktop_->clock()).error().kind,
            ClipboardError::Kind::NotAvailable);
  ASSERT_TRUE(foreign_copy("from xclip ✓"));
  EXPECT_EQ(clipboard_get_text(desktop_->clipboard(), desktop_->clock()), "from xclip ✓");
}

TEST_F(X11Clipboard, ARequestDuringAWriteIsAnsweredWithTheFinishedContent) {
  Display* display = XOpenDisplay(nullptr);
  const Window requestor = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom property = XInternAtom(display, "TEST_READ", False);
  {
    auto open = clipboard_open(desktop_->clipboard(), desktop_->clock());
    ASSERT_TRUE(open);
    Clipboard& cb = open->clipboard();
    ASSERT_TRUE(cb.empty());
    ASSERT_TRUE(cb.set_text("first half"));
    // Another program asks now, as a clipboard manager does on the owner change;
    // once the round trip is back, its request has reached us.
    XConvertSelection(display, clipboard, utf8, property, requestor, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(cb.set_text("the finished text"));
  }  // closed: published
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool answered = false;
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    XEvent e;
    while (!answered && XCheckTypedWindowEvent(display, requestor, SelectionNotify, &e)) {
      answered = true;
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (e.xselection.property != None &&
          XGetWindowProperty(display, requestor, property, 0, 1024, True, AnyPropertyType, &type, &format, &count,
                             &after, &data) == Success && data) {
        answer.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
      }
    }
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    if (!answered) poll(&p, 1, remaining_ms(deadline));
  }
  XCloseDisplay(display);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer, "the finished text");
}

TEST_F(X11Clipboard, AtExitTheContentIsHandedToARunningClipboardManager) {
  MiniClipboardManager manager;
  ASSERT_TRUE(write(*desktop_, "still here after exit"));
  desktop_.reset();
  EXPECT_EQ(manager.wait_saved(5s), "still here after exit");
  EXPECT_EQ(foreign_paste(), "still here after exit");
}

// A clipboard manager that never answers keeps the program's end waiting a moment
// only: the hand-off is given up after kManagerHandOffLimit, well within a second.
TEST_F(X11Clipboard, AtExitAClipboardManagerThatNeverAnswersIsNotWaitedForLong) {
  MiniClipboardManager manager(MiniClipboardManager::Kind::Silent);
  ASSERT_TRUE(write(*desktop_, "nobody keeps this"));
  const auto start = std::chrono::steady_clock::now();
  desktop_.reset();
  // The bound plus what a busy machine adds to ending a thread; the old bound, 2 s,
  // was over it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

}  // namespace
}  // namespace vellumo::platform::x11
