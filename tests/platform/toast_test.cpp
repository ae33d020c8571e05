/*
 * Pins down the toast XML to the character and checks what showing a toast does. The document
 * tests build a Toast, pass it with a version number to toast_document and compare the result with
 * a golden string; a Toast fresh from toast_new gives an empty binding, so each part in the output
 * comes from a field the test set. The show tests run on a SimDesktop, whose toast service records
 * shown documents, fails on request and plays clicks and dismissals, and whose clock records the
 * waits asked of it.
 */
#include "platform/toast.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/sim/sim_desktop.hpp"

namespace vellumo::platform {
namespace {

using namespace std::chrono_literals;
using Waits = std::vector<std::chrono::nanoseconds>;

// The update offer's toast, with markup characters in both texts.
Toast offer_toast() {
  Toast t = toast_new("app.vellumo.desktop");
  toast_set_title(t, "Vellumo 1.2.0 & <beta> is available");
  toast_set_text(t, "Click to see what's new & install it. 1 < 2 > 0 \"quoted\"");
  return t;
}

TEST(ToastDocument, GenericTemplateGolden) {
  const ToastDocument doc = toast_document(offer_toast(), 10);
  // In element text only &, < and > are escaped. The double quotes stay as they are here, while
  // attribute values need &quot;, as the alt text in EveryPartGolden shows.
  EXPECT_EQ(doc.xml,
            "<toast><visual><binding template=\"ToastGeneric\">"
            "<text id=\"1\">Vellumo 1.2.0 &amp; &lt;beta&gt; is available</text>"
            "<text id=\"2\">Click to see what's new &amp; install it. 1 &lt; 2 &gt; 0 \"quoted\"</text>"
            "</binding></visual></toast>");
  // The plain texts travel beside the XML for notifiers that take no markup.
  EXPECT_EQ(doc.title, "Vellumo 1.2.0 & <beta> is available");
  // Only the text below the title goes into lines, since the title has its own field.
  EXPECT_EQ(doc.lines, std::vector<std::string>{"Click to see what's new & install it. 1 < 2 > 0 \"quoted\""});
}

TEST(ToastDocument, OlderTemplateGolden) {
  // Below version 7 only the template name differs: the texts, their ids and their escaping match
  // the generic document above.
  EXPECT_EQ(toast_document(offer_toast(), 6).xml,
            "<toast><visual><binding template=\"ToastText04\">"
            "<text id=\"1\">Vellumo 1.2.0 &amp; &lt;beta&gt; is available</text>"
            "<text id=\"2\">Click to see what's new &amp; install it. 1 &lt; 2 &gt; 0 \"quoted\"</text>"
            "</binding></visual></toast>");
}

// The switch lies between 6 and 7. From 7 on, an image makes no difference to the name; below that
// it picks the image variant, and 0 counts as an old version.
TEST(ToastDocument, TemplateChoice) {
  Toast with_image = toast_new("id");
  with_image.images.push_back({.src = "/i.png", .alt = "i"});
  EXPECT_EQ(toast_template(toast_new("id"), 7), "ToastGeneric");
  EXPECT_EQ(toast_template(with_image, 10), "ToastGeneric");
  EXPECT_EQ(toast_template(toast_new("id"), 6), "ToastText04");
  EXPECT_EQ(toast_template(with_image, 6), "ToastImageAndText04");
  EXPECT_EQ(toast_template(with_image, 0), "ToastImageAndText04");
}

TEST(ToastDocument, EveryPartGolden) {
  Toast t = toast_new("id");
  t.duration = ToastDuration::Long;
  // Setting the Default scenario is not the same as leaving it unset: it writes an empty scenario
  // attribute, where the offer's toast above has none at all.
  t.scenario = ToastScenario::Default;
  t.images.push_back({.src = "/tmp/a&b.png", .alt = "say \"hi\"", .placement = "appLogoOverride", .crop_circle = true});
  // An empty alt is still written as alt="", but the placement and crop left unset here add no
  // attributes. Both images carry id 1.
  t.images.push_back({.src = "/tmp/c.png", .alt = ""});
  toast_set_title(t, "T");
  // A text's id names its slot, not its position: with the second text unset, the title keeps 1
  // and this one keeps 3.
  t.line2 = "third";
  // The tag appears nowhere in the expected XML; the other four fields become attributes.
  t.progress = ToastProgress{.tag = "tag", .title = "Downloading", .status = "<1 min", .value_text = "3/4", .value = 0.75f};
  t.sound = {ToastSound::Kind::LoopingAlarm, 2};
  t.actions = {{"Open", "open"}, {"Later", "a=1&b=2"}};
  EXPECT_EQ(toast_document(t, 10).xml,
            "<toast duration=\"long\" scenario=\"\"><visual><binding template=\"ToastGeneric\">"
            "<image id=\"1\" src=\"file:////tmp/a&amp;b.png\" alt=\"say &quot;hi&quot;\" placement=\"appLogoOverride\" "
            "hint-crop=\"circle\"/>"
            "<image id=\"1\" src=\"file:////tmp/c.png\" alt=\"\"/>"
            "<text id=\"1\">T</text><text id=\"3\">third</text>"
            "<progress title=\"Downloading\" value=\"0.75\" valueStringOverride=\"3/4\" status=\"&lt;1 min\"/>"
            "</binding></visual>"
            "<audio src=\"ms-winsoundevent:Notification.Looping.Alarm2\" loop=\"true\"/>"
            "<actions><action content=\"Open\" arguments=\"open\"/><action content=\"Later\" "
            "arguments=\"a=1&amp;b=2\"/></actions>"
            "</toast>");
}

struct SoundCase {
  ToastSound sound;
  // The name toast_sound_name must give. Silent shares "Default" with the default sound, so only
  // the audio element tells those two apart.
  const char* name;
  const char* audio;  // the audio element, "" for none
};

// Looping sounds carry a number that is left out when it is 1: LoopingAlarm 1 is "Alarm",
// LoopingAlarm 10 is "Alarm10". They alone get loop="true".
const SoundCase kSounds[] = {
    {{ToastSound::Kind::Default}, "Default", ""},
    {{ToastSound::Kind::IM}, "IM", "<audio src=\"ms-winsoundevent:Notification.IM\"/>"},
    {{ToastSound::Kind::Mail}, "Mail", "<audio src=\"ms-winsoundevent:Notification.Mail\"/>"},
    {{ToastSound::Kind::Reminder}, "Reminder", "<audio src=\"ms-winsoundevent:Notification.Reminder\"/>"},
    {{ToastSound::Kind::SMS}, "SMS", "<audio src=\"ms-winsoundevent:Notification.SMS\"/>"},
    {{ToastSound::Kind::LoopingAlarm, 1}, "Alarm",
     "<audio src=\"ms-winsoundevent:Notification.Looping.Alarm\" loop=\"true\"/>"},
    {{ToastSound::Kind::LoopingAlarm, 10}, "Alarm10",
     "<audio src=\"ms-winsoundevent:Notification.Looping.Alarm10\" loop=\"true\"/>"},
    {{ToastSound::Kind::LoopingCall, 3}, "Call3",
     "<audio src=\"ms-winsoundevent:Notification.Looping.Call3\" loop=\"true\"/>"},
    {{ToastSound::Kind::Silent}, "Default", "<audio silent=\"true\"/>"},
};

TEST(ToastDocument, Sounds) {
  for (const auto& c : kSounds) {
    Toast t = toast_new("id");
    t.sound = c.sound;
    EXPECT_EQ(toast_sound_name(c.sound), c.name);
    // With no texts or images the binding closes itself, and the audio element follows the visual
    // one.
    EXPECT_EQ(toast_document(t, 10).xml,
              std::string("<toast><visual><binding template=\"ToastGeneric\"/></visual>") + c.audio + "</toast>")
        << c.name;
  }
}

TEST(ToastDocument, ScenariosDurationsAndProgressValues) {
  const std::pair<ToastScenario, const char*> scenarios[] = {
      {ToastScenario::Alarm, "alarm"}, {ToastScenario::Reminder, "reminder"}, {ToastScenario::IncomingCall, "incomingCall"}};
  for (auto [scenario, text] : scenarios) {
    Toast t = toast_new("id");
    t.scenario = scenario;
    t.duration = ToastDuration::Short;
    // Checking the start of the document also fixes the attribute order, duration before scenario.
    EXPECT_TRUE(toast_document(t, 10).xml.starts_with(std::string("<toast duration=\"short\" scenario=\"") + text + "\">"))
        << text;
  }
  // Values must be plain decimals in their shortest form: 1e-7f has no exponent, and 0.1f must not
  // show the digits it gains when widened to double.
  const std::pair<float, const char*> values[] = {{1.0f, "1"}, {0.1f, "0.1"}, {1e-7f, "0.0000001"}, {0.0f, "0"}};
  for (auto [value, text] : values) {
    Toast t = toast_new("id");
    t.progress = ToastProgress{.value = value};
    // The closing quote is part of the search, so a longer number such as 0.10000000149 would not
    // pass for 0.1.
    EXPECT_NE(toast_document(t, 10).xml.find(std::string("value=\"") + text + "\""), std::string::npos) << text;
  }
}

TEST(ShowToast, ShowsTheOfferAndPausesTenMilliseconds) {
  sim::SimDesktop desk;
  int clicks = 0;
  ASSERT_TRUE(show_toast(desk.toasts(), desk.clock(), "app.vellumo.desktop", "Vellumo 1.2.0 is available",
                         "Click to see what's new and install it.", [&] { ++clicks; }));
  ASSERT_EQ(desk.toasts().shown().size(), 1u);
  const auto shown = desk.toasts().shown()[0];
  EXPECT_EQ(shown.app_id, "app.vellumo.desktop");
  EXPECT_EQ(shown.document.xml,
            "<toast><visual><binding template=\"ToastGeneric\"><text id=\"1\">Vellumo 1.2.0 is available</text>"
            "<text id=\"2\">Click to see what's new and install it.</text></binding></visual></toast>");
  // The whole list is compared, so one wait of ten milliseconds is expected and a second would
  // fail the test.
  EXPECT_EQ(desk.clock().waits(), Waits{10ms});
  EXPECT_TRUE(desk.toasts().click(0));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(desk.toasts().dismiss(0));  // the program sets no dismissal callback
}

TEST(ShowToast, Failures) {
  struct Case {
    ToastFailure failure;
    const char* text;
    // The waits show how far the call got. A failure in Prepare comes before the pause and leaves
    // the list empty; a failure in Show still has the 10ms wait.
    Waits waits;
  };
  const Case cases[] = {
      {{ToastFailure::Kind::Api, ToastFailure::Stage::Prepare, "The application identifier is not known."},
       "Windows API error: The application identifier is not known.", {}},
      {{ToastFailure::Kind::Api, ToastFailure::Stage::Show, "The notification service refused it."},
       "Windows API error: The notification service refused it.", {10ms}},
      {{ToastFailure::Kind::Io, ToastFailure::Stage::Show, "Broken pipe"}, "IO error: Broken pipe", {10ms}},
  };
  for (const auto& c : cases) {
    sim::SimDesktop desk;
    desk.toasts().fail_next(c.failure);
    auto shown = show_toast(desk.toasts(), desk.clock(), "id", "t", "x", [] {});
    ASSERT_FALSE(shown) << c.text;
    // The prefix follows the failure's kind, not its stage: both Api cases read "Windows API
    // error: " and the Io case "IO error: ".
    EXPECT_EQ(shown.error(), c.text);
    EXPECT_EQ(desk.clock().waits(), c.waits) << c.text;
    EXPECT_TRUE(desk.toasts().shown().empty());
  }
}

TEST(ToastShow, ActivationArgumentsAndCallbackFailuresStayInside) {
  sim::SimDesktop desk;
  std::vector<std::optional<std::string>> seen;
  int dismissed = 0;
  Toast t = toast_new("id");
  t.on_activated = [&](std::optional<std::string> args) {
    // Recorded before the throw, so "boom" must still appear in seen although its callback fails.
    seen.push_back(args);
    if (args == "boom") throw std::runtime_error("callback failed");
  };
  t.on_dismissed = [&] {
    ++dismissed;
    throw std::runtime_error("x");
  };
  ASSERT_TRUE(toast_show(desk.toasts(), desk.clock(), std::move(t)));
  EXPECT_TRUE(desk.toasts().click(0));
  // Empty arguments reach the callback as no arguments, just like the plain click above; hence the
  // two nullopt entries in seen.
  EXPECT_TRUE(desk.toasts().click(0, ""));
  EXPECT_TRUE(desk.toasts().click(0, "open"));
  // An exception from a callback must not reach whoever delivers the click or the dismissal.
  EXPECT_NO_THROW(desk.toasts().click(0, "boom"));
  EXPECT_NO_THROW(desk.toasts().dismiss(0));
  EXPECT_EQ(seen, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "open", "boom"}));
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace vellumo::platform
