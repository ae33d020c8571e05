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
#include "platform/x11/x_clients.hpp"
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

// A program of the test's own that fetches a selection, as a paste does: one X
// connection, a requestor window and, beside it, the window the program shows (the one
// a paste targets); large answers are read in INCR steps.
class Requestor {
 public:
  Requestor() : display_(XOpenDisplay(nullptr)) {
    shown_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    XSync(display_, False);
  }
  ~Requestor() { XCloseDisplay(display_); }
  Requestor(const Requestor&) = delete;
  Requestor& operator=(const Requestor&) = delete;

  Window shown() const { return shown_; }
  Window window() const { return window_; }

  // The selection's content in `target`, nullopt when refused or not in time.
  std::optional<std::string> fetch(const char* selection, const char* target) {
    const Atom property = XInternAtom(display_, "REQUESTOR_DATA", False);
    XConvertSelection(display_, XInternAtom(display_, selection, False), XInternAtom(display_, target, False), property,
                      window_, CurrentTime);
    XFlush(display_);
    XEvent event;
    if (!next(SelectionNotify, event) || event.xselection.property == None) return std::nullopt;
    auto first = read(property);
    if (!first) return std::nullopt;
    if (first->first != XInternAtom(display_, "INCR", False)) return first->second;
    std::string whole;
    while (true) {
      if (!next(PropertyNotify, event, property)) return std::nullopt;
      auto chunk = read(property);
      if (!chunk) return std::nullopt;
      if (chunk->second.empty()) return whole;
      whole += chunk->second;
    }
  }

 private:
  // The next event of the kind (for PropertyNotify: a new value of `property`).
  bool next(int kind, XEvent& event, Atom property = None) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (true) {
      while (XPending(display_)) {
        XNextEvent(display_, &event);
        if (event.type != kind) continue;
        if (kind != PropertyNotify) return true;
        if (event.xproperty.atom == property && event.xproperty.state == PropertyNewValue) return true;
      }
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&p, 1, remaining_ms(deadline)) <= 0) return false;
    }
  }
  // The property's type and bytes, deleted as it is read (which asks for the next step).
  std::optional<std::pair<Atom, std::string>> read(Atom property) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, window_, property, 0, 1 << 24, True, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success)
      return std::nullopt;
    std::string bytes(reinterpret_cast<char*>(data), data ? count * (format / 8) : 0);
    if (data) XFree(data);
    XFlush(display_);
    return std::pair{type, std::move(bytes)};
  }

  Display* display_;
  Window shown_ = 0, window_ = 0;
};

// What a paste's Enter waits for: the text handed whole to the target's own program,
// a large one once its last step is written; not the list of targets or the privacy
// markers, not another program's fetch (a clipboard manager's), and nothing once
// another program owns the selection. A program may fetch on a connection of its own
// (as some terminals do): the process then tells, where the server knows it.
TEST_F(X11Clipboard, CountsTheTextFetchesOfTheTargetsOwnProgram) {
  Clipboard& clipboard = desktop_->clipboard();
  Requestor target, helper;
  const ProcessId own = static_cast<ProcessId>(getpid());
  const auto fetched = [&](Selection selection = Selection::Clipboard, ProcessId process = 0) {
    return clipboard.text_fetched_by(selection, target.shown(), process);
  };
  EXPECT_EQ(fetched(), std::nullopt) << "nothing of ours on the clipboard yet";
  ASSERT_TRUE(write(*desktop_, "small", {.history = true}));
  ASSERT_EQ(fetched(), 0u);
  // The count moves just after the answer has left: a reader may have it first.
  const auto count_becomes = [&](std::uint64_t n, Selection selection = Selection::Clipboard, ProcessId process = 0) {
    return XInspector::wait_for([&] { return fetched(selection, process) == n; }, 5s);
  };

  // Another program, as a clipboard manager does: the text and the markers.
  EXPECT_EQ(foreign_paste("UTF8_STRING"), "small");
  EXPECT_EQ(foreign_paste("x-kde-passwordManagerHint"), "secret");
  // The target's own program: the list and a marker, then the text.
  ASSERT_TRUE(target.fetch("CLIPBOARD", "TARGETS"));
  EXPECT_EQ(target.fetch("CLIPBOARD", "CanIncludeInClipboardHistory"), std::string(4, '\0'));
  EXPECT_EQ(target.fetch("CLIPBOARD", "UTF8_STRING"), "small");
  EXPECT_TRUE(count_becomes(1)) << "only the target's fetch of the text counts";

  const std::string text = large_text();
  ASSERT_TRUE(write(*desktop_, text));
  EXPECT_EQ(target.fetch("CLIPBOARD", "text/plain;charset=utf-8"), text);
  EXPECT_TRUE(count_becomes(2)) << "a transfer in steps counts once";

  // The same program's other connection counts by its process, where the server tells.
  EXPECT_EQ(helper.fetch("CLIPBOARD", "UTF8_STRING"), text);
  XInspector x;
  const bool server_tells = client_process(x.display(), helper.window()) == own;
  EXPECT_TRUE(count_becomes(server_tells ? 3 : 2, Selection::Clipboard, own));
  EXPECT_TRUE(count_becomes(2)) << "another client, its process not given";

  // The primary selection counts on its own.
  EXPECT_EQ(fetched(Selection::Primary), std::nullopt);
  ASSERT_TRUE(clipboard.offer_primary());
  EXPECT_EQ(target.fetch("PRIMARY", "UTF8_STRING"), text);
  EXPECT_TRUE(count_becomes(1, Selection::Primary));
  EXPECT_TRUE(count_becomes(2));

  ASSERT_TRUE(foreign_copy("copied elsewhere"));
  EXPECT_TRUE(XInspector::wait_for([&] { return !fetched().has_value(); }, 5s));
  EXPECT_EQ(fetched(Selection::Primary), 1u) << "the primary selection is still ours";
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
