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

#include "platform/clipboard_access.hpp"
#include "platform/x11/x11_desktop.hpp"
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

// A clipboard manager as the freedesktop convention describes one: it owns
// CLIPBOARD_MANAGER; asked for SAVE_TARGETS, it copies the clipboard's text, takes
// the CLIPBOARD over and from then on answers for it.
class MiniClipboardManager {
 public:
  MiniClipboardManager() : display_(XOpenDisplay(nullptr)) {
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    manager_ = XInternAtom(display_, "CLIPBOARD_MANAGER", False);
    save_targets_ = XInternAtom(display_, "SAVE_TARGETS", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    property_ = XInternAtom(display_, "MINI_MANAGER", False);
    XSetSelectionOwner(display_, manager_, window_, CurrentTime);
    XSync(display_, False);
    pipe2(wake_, O_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~MiniClipboardManager() {
    (void)!write(wake_[1], "x", 1);
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    XCloseDisplay(display_);
  }

  std::optional<std::string> wait_saved(Millis timeout) {
    std::unique_lock lock(mutex_);
    if (!saved_cv_.wait_for(lock, timeout, [this] { return saved_.has_value(); })) return std::nullopt;
    return saved_;
  }

 private:
  void run() {
    XSelectionRequestEvent save{};
    while (true) {
      while (XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          if (r.selection == manager_ && r.target == save_targets_) {
            save = r;
            XConvertSelection(display_, clipboard_, utf8_, property_, window_, r.time);
          } else {
            answer(r);
          }
        } else if (e.type == SelectionNotify && e.xselection.selection == clipboard_) {
          Atom type;
          int format;
          unsigned long count, after;
          unsigned char* data = nullptr;
          std::string text;
          if (e.xselection.property != None &&
              XGetWindowProperty(display_, window_, property_, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                 &count, &after, &data) == Success && data) {
            text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
          }
          {
            std::lock_guard lock(mutex_);
            saved_ = text;
          }
          XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
          XSelectionEvent done{SelectionNotify, 0, True, display_, save.requestor, save.selection, save.target,
                               save.property, save.time};
          XSendEvent(display_, save.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&done));
          XFlush(display_);
          saved_cv_.notify_all();
        }
      }
      pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, -1);
      if (fds[1].revents) return;
    }
  }

  void answer(const XSelectionRequestEvent& r) {
    XSelectionEvent reply{SelectionNotify, 0, True, display_, r.requestor, r.selection, r.target, None, r.time};
    std::optional<std::string> text;
    {
      std::lock_guard lock(mutex_);
      text = saved_;
    }
    if (r.selection == clipboard_ && r.target == utf8_ && text) {
      XChangeProperty(display_, r.requestor, r.property, utf8_, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
      reply.property = r.property;
    }
    XSendEvent(display_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }

  Display* display_;
  Window window_;
  Atom clipboard_, manager_, save_targets_, utf8_, property_;
  int wake_[2];
  std::mutex mutex_;
  std::condition_variable saved_cv_;
  std::optional<std::string> saved_;
  std::thread thread_;
};

TEST_F(X11Clipboard, AtExitTheContentIsHandedToARunningClipboardManager) {
  MiniClipboardManager manager;
  ASSERT_TRUE(write(*desktop_, "still here after exit"));
  desktop_.reset();
  EXPECT_EQ(manager.wait_saved(5s), "still here after exit");
  EXPECT_EQ(foreign_paste(), "still here after exit");
}

}  // namespace
}  // namespace vellumo::platform::x11
