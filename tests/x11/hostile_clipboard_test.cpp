// The clipboard against programs that misbehave on purpose (tests/x11's
// hostile_clipboard_client): an owner that drips its answer, a requestor that floods
// MULTIPLE, an X server kept from answering while we take the selection. Each time the
// program's work stays bounded in time and memory, and the clipboard keeps working.
#include <gtest/gtest.h>
// X11 headers after the test framework: their macros (None, Bool) would break it.
#include <X11/Xlib.h>
#include <unistd.h>

#include <fstream>

#include "platform/clipboard_access.hpp"
#include "platform/x11/clipboard_owner.hpp"
#include "platform/x11/selection_reader.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "x11/x11_fixture.hpp"

namespace vellumo::platform::x11 {
namespace {

using namespace vellumo::testing;
using Steady = std::chrono::steady_clock;

Millis since(Steady::time_point start) { return std::chrono::duration_cast<Millis>(Steady::now() - start); }

// The process's resident memory.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

HelperProcess hostile(const std::vector<std::string>& args) {
  std::vector<std::string> all = {VELLUMO_X11_HOSTILE_CLIENT};
  all.insert(all.end(), args.begin(), args.end());
  return HelperProcess(all);
}

class HostileClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!session_.available()) GTEST_SKIP() << session_.why();
    auto desktop = make_desktop({});
    ASSERT_TRUE(desktop) << desktop.error();
    desktop_ = std::move(*desktop);
  }

  bool write(std::string_view text) {
    auto open = clipboard_open(desktop_->clipboard(), desktop_->clock());
    return open && clipboard_set_text(std::move(*open), text, {}).has_value();
  }

  DesktopSession session_;
  std::unique_ptr<Desktop> desktop_;
};

TEST_F(HostileClipboard, ADrippingOwnerCostsOneDeadlineUntilTheClipboardChangesHands) {
  HelperProcess owner = hostile({"drip", "200"});
  ASSERT_TRUE(owner.wait_for("OWNER ", 10s));
  Clipboard& clipboard = desktop_->clipboard();

  // A whole reading (text, markers, several targets) ends at the one deadline, where
  // a deadline per step would follow the drip for as long as it goes on.
  auto start = Steady::now();
  ClipboardReading reading = read_clipboard_with_markers(clipboard, desktop_->clock());
  const Millis first = since(start);
  RecordProperty("reading_ms", static_cast<int>(first.count()));
  EXPECT_FALSE(reading.text.has_value());
  EXPECT_GE(first, SelectionReader::kReadLimit - 50ms) << "the owner did start answering";
  EXPECT_LT(first, SelectionReader::kReadLimit + 1000ms);

  // Remembered: the next reading does not ask it again.
  start = Steady::now();
  EXPECT_FALSE(clipboard_get_text(clipboard, desktop_->clock()).has_value());
  EXPECT_LT(since(start), SelectionReader::kReadLimit / 2);

  // Another program copies: the new owner is asked, and its text comes through even
  // though the dripping owner still waits on our old request.
  ASSERT_TRUE(foreign_copy("copied after the drip"));
  EXPECT_EQ(clipboard_get_text(clipboard, desktop_->clock()), "copied after the drip");
}

struct FloodCase {
  const char* what;
  int pairs, requests;
  bool answered;
};

TEST_F(HostileClipboard, AMultipleFloodKeepsMemoryBoundedAndTheOwnerAnswering) {
  // Larger than one property write: every text target becomes an INCR transfer.
  std::string text;
  while (text.size() < 300 * 1024) text += "a large prompt line, 0123456789 ÄÖÜ\n";
  ASSERT_TRUE(write(text));
  const FloodCase cases[] = {
      {"thousands of pairs in one request", 5000, 4, false},
      {"many requests just under the pair cap", 60, 40, true},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = resident_bytes();
    HelperProcess flood = hostile({"multiple", std::to_string(c.pairs), std::to_string(c.requests)});
    for (int i = 0; i < c.requests; ++i) {
      EXPECT_EQ(flood.wait_for("ANSWERED ", 20s), std::to_string(i) + (c.answered ? " ok" : " refused"));
    }
    ASSERT_TRUE(flood.wait_for("DONE", 10s));
    // One copy per pair would be 300 KB times every pair asked for.
    const std::size_t grown = resident_bytes() - std::min(before, resident_bytes());
    RecordProperty(std::string("grown_kib_") + std::to_string(c.pairs), static_cast<int>(grown >> 10));
    EXPECT_LT(grown, 48u << 20) << "grew by " << (grown >> 20) << " MiB";
    // The flood's transfers are still open (it never reads): a real reader still gets
    // the whole text.
    EXPECT_EQ(foreign_paste(), text);
  }
}

TEST_F(HostileClipboard, ATakeTheOwnerThreadCouldNotFinishInTimeLeavesNoStuckClipboard) {
  auto started = ClipboardOwner::start(Selection::Clipboard);
  ASSERT_TRUE(started) << started.error();
  ClipboardOwner& owner = **started;
  ClipboardOwnerWatch watch;

  // The server serves nobody else while grabbed, so the owner thread's take waits
  // longer than its caller does.
  HelperProcess grab = hostile({"grab", std::to_string((ClipboardOwner::kCommandWait + 1000ms).count())});
  ASSERT_TRUE(grab.wait_for("GRABBED", 10s));
  EXPECT_FALSE(owner.take());
  ASSERT_TRUE(grab.wait_for("RELEASED", 10s));

  // The late take completes and is given straight back: no owner is left holding
  // requests for a content nobody will publish.
  EXPECT_EQ(watch.next_change(5s), owner.window());
  EXPECT_EQ(watch.next_change(5s), Window{None});
  EXPECT_EQ(owner.content(), nullptr);

  // The next copy works and is read at once.
  ASSERT_TRUE(write("the next copy"));
  EXPECT_EQ(foreign_paste(), "the next copy");
}

TEST_F(HostileClipboard, RequestsWaitingForAnUnfinishedContentAreRefusedAfterTheLimit) {
  auto started = ClipboardOwner::start(Selection::Clipboard);
  ASSERT_TRUE(started) << started.error();
  ClipboardOwner& owner = **started;
  ASSERT_TRUE(owner.take());

  // Nothing is published: the request is refused at the limit, not held for ever.
  const auto start = Steady::now();
  EXPECT_EQ(foreign_paste(), std::nullopt);
  EXPECT_GE(since(start), ClipboardOwner::kHeldLimit - 50ms);
  EXPECT_LT(since(start), ClipboardOwner::kHeldLimit + 3s);

  owner.publish(std::make_shared<const ClipboardContent>(ClipboardContent{"finished at last", {}}));
  EXPECT_EQ(foreign_paste(), "finished at last");
}

}  // namespace
}  // namespace vellumo::platform::x11
