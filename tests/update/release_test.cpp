// The release document, version order, platform keys and feed placeholders: pure
// functions, tables of cases.
#include <gtest/gtest.h>

#include "context/semver.hpp"
#include "update/release.hpp"

namespace vellumo::update {
namespace {

// Pins the exact results and error sentences of the release functions. A parsed document yields a
// version, and the ordered platform keys then pick one download from it, so the key order proved
// first is what the later choices rely on. Version comparisons go through this helper, which
// records a failure for unparsable text and returns a default version, so the rest of a table
// still runs.
context::SemVer v(std::string_view text) {
  auto parsed = context::parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(context::SemVer{});
}

struct OrderCase {
  std::string_view lower, higher;
};
constexpr OrderCase kOrder[] = {
    {"0.2.32", "0.2.33"},         {"0.2.32", "0.3.0"},          {"0.9.9", "1.0.0"},
    {"1.0.0-alpha", "1.0.0"},     {"1.0.0-alpha", "1.0.0-alpha.1"}, {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
    {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-rc.1", "1.0.0"},  {"1.0.0", "1.0.0+build.1"},
    {"1.0.0+build.2", "1.0.0+build.10"}, {"0.2.9", "0.2.10"},
};

TEST(VersionOrder, Table) {
  for (auto [lower, higher] : kOrder) {
    EXPECT_TRUE(compare_versions(v(lower), v(higher)) < 0) << lower << " < " << higher;
    // The swapped comparison catches an order that answers "less" whichever way round the pair is
    // given.
    EXPECT_TRUE(compare_versions(v(higher), v(lower)) > 0) << higher << " > " << lower;
  }
  EXPECT_TRUE(compare_versions(v("1.2.3-rc.1+b"), v("1.2.3-rc.1+b")) == 0);
}

struct ReleaseCase {
  std::string_view body;
  std::string_view version_or_error;  // canonical version, or the error sentence
};
// Leading v letters are dropped, however many: "vvv1.0.0-rc.1+7" gives 1.0.0-rc.1+7. A top-level
// url and signature are demanded when there is no `platforms` object; an empty one is enough to
// parse without them. A null `pub_date` or `notes` is accepted, but a date that is present must be
// valid.
constexpr ReleaseCase kReleases[] = {
    {R"({"version":"0.3.0","url":"https://h/a","signature":"s"})", "0.3.0"},
    {R"({"version":"v0.3.0","url":"https://h/a","signature":"s"})", "0.3.0"},
    {R"({"version":"vvv1.0.0-rc.1+7","url":"https://h/a","signature":"s"})", "1.0.0-rc.1+7"},
    {R"({"version":"0.3","url":"https://h/a","signature":"s"})",
     R"(invalid value for `version`: "0.3" is not a semantic version)"},
    {R"({"notes":"x","url":"https://h/a","signature":"s"})", "missing field `version`"},
    {R"({"version":3,"url":"https://h/a","signature":"s"})", "invalid type for `version`: expected a string"},
    {R"({"version":"0.3.0","signature":"s"})", "the `url` field was not set on the updater response"},
    {R"({"version":"0.3.0","url":"https://h/a"})", "the `signature` field was not set on the updater response"},
    {R"({"version":"0.3.0","platforms":{}})", "0.3.0"},
    {R"({"version":"0.3.0","pub_date":"2026-02-30T10:00:00Z","platforms":{}})",
     "invalid value for `pub_date`: the day is out of range"},
    {R"({"version":"0.3.0","pub_date":"yesterday","platforms":{}})",
     "invalid value for `pub_date`: the date is not of the form YYYY-MM-DD"},
    {R"({"version":"0.3.0","pub_date":null,"notes":null,"platforms":{}})", "0.3.0"},
    {R"([1,2])", "invalid type: expected a release document object"},
};

TEST(ReleaseDocument, Table) {
  for (auto [body, expected] : kReleases) {
    auto release = parse_release(body);
    // Success and failure share one text column, so a row expecting an error also fails if the
    // document parses, because its version is compared with the sentence.
    EXPECT_EQ(release ? version_text(release->version) : release.error(), expected) << body;
  }
  // Text cut off after a colon is a syntax error rather than a wrong field. Only the start of the
  // position is pinned, not the column number.
  auto broken = parse_release("{\"version\":");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("line 1 column"), std::string::npos) << broken.error();
}

TEST(ReleaseDocument, Rfc3339Table) {
  // Accepted edges: 29 February in a leap year, lower-case t and z, second 60, a fraction, and
  // offsets on either side of UTC.
  for (std::string_view good : {"2026-12-01T10:00:00Z", "2024-02-29t23:59:60z", "2026-12-01T10:00:00.123+02:00",
                                "2026-12-01T10:00:00-11:30"})
    EXPECT_TRUE(check_rfc3339(good)) << good;
  // Each entry breaks one rule: 2025 has no 29 February, month 13, a space for the T, hour 24, no
  // offset, a dot without digits, a one-digit offset hour, and empty text.
  for (std::string_view bad : {"2025-02-29T10:00:00Z", "2026-13-01T10:00:00Z", "2026-12-01 10:00:00Z",
                               "2026-12-01T24:00:00Z", "2026-12-01T10:00:00", "2026-12-01T10:00:00.Z",
                               "2026-12-01T10:00:00+2:00", ""})
    EXPECT_FALSE(check_rfc3339(bad)) << bad;
}

TEST(PlatformKeys, KindFirstThenTheArchitectureAlone) {
  EXPECT_EQ(platform_keys("linux", "x86_64", "appimage"),
            (std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"}));
  // An empty kind adds no suffixed key, so only the plain one remains.
  EXPECT_EQ(platform_keys("linux", "aarch64", ""), (std::vector<std::string>{"linux-aarch64"}));

  const auto keys = platform_keys("linux", "x86_64", "appimage");
  // The plain entry stands first in the document, yet the appimage one must win: the order of the
  // keys decides, not the order of the entries.
  auto both = parse_release(R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"https://h/plain","signature":"s1"},
      "linux-x86_64-appimage":{"url":"https://h/appimage","signature":"s2"}}})");
  ASSERT_TRUE(both);
  EXPECT_EQ(choose_download(*both, keys)->url, "https://h/appimage");

  // The missing signature does not make parsing fail; it matters only when a download is chosen.
  auto fallback = parse_release(R"({"version":"1.0.0","platforms":{
      "linux-x86_64-appimage":{"url":"https://h/appimage"},
      "linux-x86_64":{"url":"https://h/plain","signature":"s1"}}})");
  ASSERT_TRUE(fallback);
  EXPECT_EQ(choose_download(*fallback, keys)->url, "https://h/plain") << "an entry without a signature is passed over";

  auto mac_only = parse_release(R"({"version":"1.0.0","platforms":{
      "darwin-aarch64":{"url":"https://h/mac","signature":"s"}}})");
  ASSERT_TRUE(mac_only);
  // The error lists the keys in the order they were tried.
  EXPECT_EQ(choose_download(*mac_only, keys).error(),
            "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in the "
            "response `platforms` object");

  // Without a `platforms` object the top-level url serves even a platform the document never
  // mentions.
  auto any = parse_release(R"({"version":"1.0.0","url":"https://h/any","signature":"s"})");
  ASSERT_TRUE(any);
  EXPECT_EQ(choose_download(*any, platform_keys("linux", "riscv64", ""))->url, "https://h/any");
}

TEST(FeedPlaceholders, PlainAndPercentEncodedFormsAreFilledIn) {
  const FeedPlaceholders values{"0.2.32", "linux", "x86_64", "appimage"};
  // `{{target}}` appears twice, so replacing just the first occurrence would fail, and
  // `current_version` has its braces written as %7B and %7D.
  EXPECT_EQ(fill_placeholders("https://h/{{target}}/{{arch}}/%7B%7Bcurrent_version%7D%7D/{{bundle_type}}/"
                              "{{target}}/latest.json",
                              values),
            "https://h/linux/x86_64/0.2.32/appimage/linux/latest.json");
  EXPECT_EQ(fill_placeholders("https://h/latest.json", values), "https://h/latest.json");
}

}  // namespace
}  // namespace vellumo::update
