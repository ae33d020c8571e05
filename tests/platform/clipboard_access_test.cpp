/*
 * Checks how the clipboard is opened, read, written and asked for its privacy markers, on a
 * simulated desktop whose clipboard can be held or made to fail and whose clock records the waits.
 * Opening gives a handle that closes the clipboard when dropped; writing takes that handle over,
 * so the clipboard ends up closed after a success and after a failure. The last tests cover the
 * combined reading of text, markers and sequence number, including a copy that arrives in the
 * middle of it.
 */
#include "platform/clipboard_access.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/sim/sim_desktop.hpp"

namespace vellumo::platform {
namespace {

using namespace std::chrono_literals;
using sim::SimClipboard;
using Bytes = SimClipboard::Bytes;
using Waits = std::vector<std::chrono::nanoseconds>;

// The tables below copy these strings, so they must stay above them: globals in one file are
// initialised from top to bottom.
const std::string kMonitor(kExcludeMonitoringFormat);
const std::string kHistory(kHistoryFormat);
const std::string kCloud(kCloudFormat);

bool opened(const SimClipboard& clipboard) {
  // Kept in a local so that both iterators of the search come from the same container.
  auto calls = clipboard.calls();
  return std::find(calls.begin(), calls.end(), "open") != calls.end();
}

// ---- privacy markers -------------------------------------------------------

struct MarkerCase {
  const char* name;
  std::vector<std::pair<std::string, Bytes>> formats;
  ClipboardPrivacy expected;
};

// Monitoring is excluded by the marker's mere presence, whatever its bytes. History and cloud
// carry a 32-bit little-endian value, and only zero excludes: {0, 1, 0, 0} is 256 and allows. Data
// too short for such a value, as {1, 0}, counts as excluding.
const MarkerCase kMarkerCases[] = {
    {"no markers", {}, {}},
    {"monitoring, no data", {{kMonitor, {}}}, {.exclude_monitoring = true}},
    {"monitoring, any data", {{kMonitor, {1, 0, 0, 0}}}, {.exclude_monitoring = true}},
    {"history 1", {{kHistory, {1, 0, 0, 0}}}, {}},
    {"history 0", {{kHistory, {0, 0, 0, 0}}}, {.exclude_history = true}},
    {"history short", {{kHistory, {1, 0}}}, {.exclude_history = true}},
    {"history 256 (little-endian)", {{kHistory, {0, 1, 0, 0}}}, {}},
    {"cloud 0", {{kCloud, {0, 0, 0, 0}}}, {.exclude_cloud = true}},
    {"cloud 7, history 0", {{kCloud, {7, 0, 0, 0}}, {kHistory, {0, 0, 0, 0}}}, {.exclude_history = true}},
    {"all three", {{kMonitor, {}}, {kHistory, {0, 0, 0, 0}}, {kCloud, {0, 0, 0, 0}}}, {true, true, true}},
};

TEST(ClipboardPrivacyMarkers, Table) {
  for (const auto& c : kMarkerCases) {
    sim::SimDesktop desk;
    desk.clipboard().external_copy("text", c.formats);
    EXPECT_EQ(clipboard_privacy_markers(desk.clipboard(), desk.clock()), c.expected) << c.name;
    // Rows with a history or cloud marker had to open the clipboard for its value; it must be
    // closed again by now.
    EXPECT_FALSE(desk.clipboard().is_open()) << c.name;
    EXPECT_TRUE(desk.clipboard().misuse().empty()) << c.name;
  }
}

TEST(ClipboardPrivacyMarkers, OpensOnlyForValueCarryingMarkers) {
  sim::SimDesktop desk;
  desk.clipboard().external_copy("text", {{kMonitor, {}}});
  clipboard_privacy_markers(desk.clipboard(), desk.clock());
  // Presence can be asked without opening. The call log is not cleared between the two halves, so
  // the one that expects no open has to come first.
  EXPECT_FALSE(opened(desk.clipboard()));

  desk.clipboard().external_copy("text", {{kHistory, {1, 0, 0, 0}}});
  clipboard_privacy_markers(desk.clipboard(), desk.clock());
  EXPECT_TRUE(opened(desk.clipboard()));
}

TEST(ClipboardPrivacyMarkers, UnreadableValueCountsAsExcluded) {
  sim::SimDesktop desk;
  desk.clipboard().external_copy("text", {{kHistory, {1, 0, 0, 0}}, {kCloud, {1, 0, 0, 0}}});
  // Only the cloud value fails to read. History still gives its 1 and stays allowed, which shows
  // that each marker is judged by itself.
  desk.clipboard().fail_get_data(kCloud, true);
  EXPECT_EQ(clipboard_privacy_markers(desk.clipboard(), desk.clock()), (ClipboardPrivacy{.exclude_cloud = true}));
}

TEST(ClipboardPrivacyMarkers, UnregisterableFormatCountsAsAbsent) {
  sim::SimDesktop desk;
  desk.clipboard().external_copy("text", {{kMonitor, {}}, {kHistory, {0, 0, 0, 0}}});
  // A format that cannot be registered cannot be looked up, so both markers go unnoticed although
  // the copy carries them with excluding content.
  desk.clipboard().fail_register(kMonitor, true);
  desk.clipboard().fail_register(kHistory, true);
  EXPECT_EQ(clipboard_privacy_markers(desk.clipboard(), desk.clock()), ClipboardPrivacy{});
}

TEST(ClipboardPrivacyMarkers, HeldClipboardWaitsEightMillisecondsThenAssumesPrivate) {
  sim::SimDesktop desk;
  // History allows (1) and cloud is absent: only the presence can be known.
  desk.clipboard().external_copy("text", {{kMonitor, {}}, {kHistory, {1, 0, 0, 0}}});
  desk.clipboard().set_held(true);
  // History comes out as excluded although its value of 1 would allow it, because that value could
  // not be read. Cloud stays allowed, as its absence is known without opening.
  EXPECT_EQ(clipboard_privacy_markers(desk.clipboard(), desk.clock()),
            (ClipboardPrivacy{.exclude_monitoring = true, .exclude_history = true}));
  // Five attempts with a wait between each two: 4 x 2 ms = 8 ms. There is no wait after the last
  // one.
  EXPECT_EQ(desk.clipboard().open_attempts(), 5);
  EXPECT_EQ(desk.clock().waits(), (Waits{2ms, 2ms, 2ms, 2ms}));
}

TEST(ClipboardPrivacyMarkers, OpensOnTheThirdAttempt) {
  sim::SimDesktop desk;
  desk.clipboard().external_copy("text", {{kHistory, {1, 0, 0, 0}}});
  // Two failures cost two waits. The third attempt then reads the 1, so the result is the real
  // value and not the private answer given for a held clipboard.
  desk.clipboard().fail_opens(2);
  EXPECT_EQ(clipboard_privacy_markers(desk.clipboard(), desk.clock()), ClipboardPrivacy{});
  EXPECT_EQ(desk.clock().waits(), (Waits{2ms, 2ms}));
}

// ---- opening, reading, writing ---------------------------------------------

TEST(ClipboardOpen, HeldThroughoutFailsAfterSixAttemptsAndTwentyFiveMilliseconds) {
  sim::SimDesktop desk;
  desk.clipboard().set_held(true);
  auto open = clipboard_open(desk.clipboard(), desk.clock());
  ASSERT_FALSE(open);
  EXPECT_EQ(clipboard_error_text(open.error()),
            "The native clipboard is not accessible due to being held by another party.");
  // More patient than the marker check: six attempts with five waits between them, 5 x 5 ms = 25
  // ms.
  EXPECT_EQ(desk.clipboard().open_attempts(), 6);
  EXPECT_EQ(desk.clock().waits(), (Waits{5ms, 5ms, 5ms, 5ms, 5ms}));
}

TEST(ClipboardOpen, ReleasedMeanwhileOpensAndClosesWhenDropped) {
  sim::SimDesktop desk;
  // Five is the most failures an opening survives, since the sixth attempt is the last.
  desk.clipboard().fail_opens(5);
  {
    // The inner block ends the handle's life; the check after it sees the clipboard closed with no
    // explicit call.
    auto open = clipboard_open(desk.clipboard(), desk.clock());
    ASSERT_TRUE(open);
    EXPECT_TRUE(desk.clipboard().is_open());
  }
  EXPECT_FALSE(desk.clipboard().is_open());
  EXPECT_EQ(desk.clock().total_waited(), 25ms);
}

struct ReadCase {
  const char* name;
  // nullopt is a clipboard without text, which is an error to the reader; an empty string is a
  // valid text.
  std::optional<std::string> stored;
  std::expected<std::string, ClipboardError::Kind> expected;
};

// The explicit lengths keep the NULs and the bytes after them, where a bare literal would end at
// the first NUL. The cut comes before the UTF-8 check: 0xff after the NUL does no harm, while in
// "a\xff" it makes the conversion fail.
const ReadCase kReadCases[] = {
    {"plain", "hello", "hello"},
    {"empty text is a text", "", ""},
    {"cut at the first NUL", std::string("abc\0def\0", 8), "abc"},
    {"leading NUL", std::string("\0abc", 4), ""},
    {"garbage after the NUL is ignored", std::string("ok\0\xff", 4), "ok"},
    {"invalid UTF-8", std::string("a\xff"), std::unexpected(ClipboardError::Kind::ConversionFailure)},
    {"no text", std::nullopt, std::unexpected(ClipboardError::Kind::NotAvailable)},
};

TEST(ClipboardGetText, Table) {
  for (const auto& c : kReadCases) {
    sim::SimDesktop desk;
    desk.clipboard().external_copy(c.stored);
    auto text = clipboard_get_text(desk.clipboard(), desk.clock());
    if (c.expected) {
      // Comparing the whole result with the value also fails when the result holds an error, so no
      // separate check is needed.
      EXPECT_EQ(text, c.expected.value()) << c.name;
    } else {
      ASSERT_FALSE(text) << c.name;
      EXPECT_EQ(text.error().kind, c.expected.error()) << c.name;
    }
    EXPECT_FALSE(desk.clipboard().is_open()) << c.name;
  }
}

TEST(ClipboardGetText, HeldIsOccupied) {
  sim::SimDesktop desk;
  desk.clipboard().external_copy("x");
  desk.clipboard().set_held(true);
  auto text = clipboard_get_text(desk.clipboard(), desk.clock());
  ASSERT_FALSE(text);
  // Text is there but cannot be reached, which must stay distinct from NotAvailable.
  EXPECT_EQ(text.error().kind, ClipboardError::Kind::Occupied);
}

TEST(ClipboardSetText, WritesTextAndExclusionsInOrderAndCloses) {
  sim::SimDesktop desk;
  auto& cb = desk.clipboard();
  cb.external_copy("old", {{"text/html", {1}}});
  auto open = clipboard_open(cb, desk.clock());
  ASSERT_TRUE(open);
  // Drops the calls made by the copy and the opening, so that the log holds only what the write
  // does.
  cb.clear_calls();
  ASSERT_TRUE(clipboard_set_text(std::move(*open), "new text", {.monitoring = true, .cloud = true, .history = true}));

  EXPECT_EQ(cb.text(), "new text");
  EXPECT_FALSE(cb.has("text/html"));
  // Four zero bytes are the value that the marker reading above takes as excluded.
  for (const auto& name : {kMonitor, kCloud, kHistory}) EXPECT_EQ(cb.data(name), (Bytes{0, 0, 0, 0})) << name;
  std::vector<std::string> writes;
  for (const auto& call : cb.calls())
    if (call.starts_with("set_data")) writes.push_back(call);
  EXPECT_EQ(writes, (std::vector<std::string>{"set_data " + kMonitor, "set_data " + kCloud, "set_data " + kHistory}));
  // The handle was moved into the call and ended there, so the clipboard is closed although `open`
  // is still in scope.
  EXPECT_EQ(cb.calls().back(), "close");
  EXPECT_FALSE(cb.is_open());
  EXPECT_TRUE(cb.misuse().empty());
}

TEST(ClipboardSetText, NoExclusionsWritesOnlyTheText) {
  sim::SimDesktop desk;
  auto& cb = desk.clipboard();
  ASSERT_TRUE(clipboard_set_text(*clipboard_open(cb, desk.clock()), "t", {}));
  EXPECT_EQ(cb.text(), "t");
  for (const auto& name : {kMonitor, kCloud, kHistory}) EXPECT_FALSE(cb.has(name)) << name;
}

struct WriteFailureCase {
  const char* name;
  std::string failing;  // "text" or a format name
  const char* message;
};

const WriteFailureCase kWriteFailures[] = {
    {"text", "text",
     "Unknown error while interacting with the clipboard: Could not place the specified text to the clipboard"},
    {"monitoring", kMonitor,
     "Unknown error while interacting with the clipboard: Failed to exclude data from clipboard monitoring"},
    {"cloud", kCloud, "Unknown error while interacting with the clipboard: Failed to exclude data from cloud clipboard"},
    {"history", kHistory,
     "Unknown error while interacting with the clipboard: Failed to exclude data from clipboard history"},
};

TEST(ClipboardSetText, FailuresNameTheStepAndStillClose) {
  for (const auto& c : kWriteFailures) {
    sim::SimDesktop desk;
    auto& cb = desk.clipboard();
    if (c.failing == "text") {
      cb.fail_set_text(true);
    } else {
      cb.fail_set_data(c.failing, true);
    }
    // All three exclusions are requested so that every step is reached, whichever one is set to
    // fail.
    auto written = clipboard_set_text(*clipboard_open(cb, desk.clock()), "t", {true, true, true});
    ASSERT_FALSE(written) << c.name;
    EXPECT_EQ(clipboard_error_text(written.error()), c.message) << c.name;
    EXPECT_FALSE(cb.is_open()) << c.name;
    // The steps after the failing one are not tried.
    if (c.failing == kMonitor) {
      EXPECT_FALSE(cb.has(kCloud));
    }
    // The order is monitoring, cloud, history, so a failure at cloud leaves history unwritten.
    if (c.failing == kCloud) {
      EXPECT_FALSE(cb.has(kHistory));
    }
  }
}

TEST(ClipboardSetText, UnregisterableMarkerIsSkipped) {
  sim::SimDesktop desk;
  auto& cb = desk.clipboard();
  cb.fail_register(kCloud, true);
  // Unlike a marker whose writing fails, one that cannot be registered does not fail the call: the
  // text and the other two markers are still written.
  ASSERT_TRUE(clipboard_set_text(*clipboard_open(cb, desk.clock()), "t", {true, true, true}));
  EXPECT_TRUE(cb.has(kMonitor));
  EXPECT_TRUE(cb.has(kHistory));
}

TEST(ClipboardExclusions, CarriedOverFromTheUserPrivacy) {
  // A text kept from monitoring gets all three exclusions, while one kept from history gets cloud
  // and history but stays visible to monitors.
  EXPECT_EQ(carried_exclusions({.exclude_monitoring = true}),
            (ClipboardExclusions{.monitoring = true, .cloud = true, .history = true}));
  EXPECT_EQ(carried_exclusions({.exclude_history = true}),
            (ClipboardExclusions{.monitoring = false, .cloud = true, .history = true}));
}

// ---- the reading the paste engine compares with its snapshot ----------------

TEST(ClipboardReading, UnchangedClipboardGivesItsMarkersAndSequence) {
  sim::SimDesktop desk;
  auto& cb = desk.clipboard();
  cb.external_copy("secret", {{kMonitor, {}}});
  const ClipboardReading r = read_clipboard_with_markers(cb, desk.clock());
  EXPECT_EQ(r.text, "secret");
  EXPECT_EQ(r.privacy, (ClipboardPrivacy{.exclude_monitoring = true}));
  EXPECT_EQ(r.sequence, cb.sequence_number());
}

TEST(ClipboardReading, ChangeWhileReadingExcludesHistoryAndCloud) {
  sim::SimDesktop desk;
  auto& cb = desk.clipboard();
  cb.external_copy("first");
  bool copied = false;
  // Plays another program copying right after the first close, when the text has already been
  // read. `copied` is set before the copy so that this happens once, even if the copy leads back
  // into the hook.
  cb.set_after_call([&](std::string_view call) {
    if (call == "close" && !copied) {
      copied = true;
      cb.external_copy("second");
    }
  });
  const ClipboardReading r = read_clipboard_with_markers(cb, desk.clock());
  // The hook refers to locals of this test, so it is removed once the reading is done.
  cb.set_after_call({});
  // The text is the one read before the change, but the sequence number is already that of
  // "second". The markers may belong to either copy, so history and cloud are excluded although
  // neither copy asked for it.
  EXPECT_EQ(r.text, "first");
  EXPECT_EQ(r.privacy, (ClipboardPrivacy{.exclude_history = true, .exclude_cloud = true}));
  EXPECT_EQ(r.sequence, cb.sequence_number());
}

TEST(ClipboardReading, NoTextOrHeldClipboardGivesNoText) {
  sim::SimDesktop desk;
  desk.clipboard().external_copy(std::nullopt);
  EXPECT_EQ(read_clipboard_with_markers(desk.clipboard(), desk.clock()).text, std::nullopt);
  desk.clipboard().external_copy("x");
  desk.clipboard().set_held(true);
  EXPECT_EQ(read_clipboard_with_markers(desk.clipboard(), desk.clock()).text, std::nullopt);
}

}  // namespace
}  // namespace vellumo::platform
