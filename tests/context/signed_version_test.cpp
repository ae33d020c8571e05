// An update's signature must name the version the feed announced.
#include <gtest/gtest.h>

#include "context/semver.hpp"
#include "context/signed_version.hpp"

namespace vellumo::context {
namespace {

// Checks how the version named in a signature's comment is held against the announced one, and how
// strictly versions are read. check_signed_version takes the comment's tab-separated pieces, finds
// the version and either accepts or returns a full sentence, which the table compares word for
// word. parse_semver is tested by itself below, because whether both sides parse decides how they
// are compared.
constexpr std::string_view kNoVersion =
    "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
    "Re-sign and re-publish this release, or disable `requireSignedVersion`.";

// Both texts are quoted as they were compared: for "version:v0.3" the sentence keeps the "v".
std::string mismatch(std::string_view signed_text, std::string_view announced) {
  return "The update was signed for version " + std::string(signed_text) +
         " but the update endpoint announced version " + std::string(announced) +
         ". The endpoint response may have been tampered with to force installing a different release.";
}

TEST(SignedVersion, Table) {
  struct Case {
    std::string_view comment, announced;
    bool require;
    // An owning string, because mismatch() returns a temporary that a string_view would outlive.
    std::string error;  // empty: accepted
  };
  // The require flag matters only when no version is named: 0.3.1 against 0.3.0 fails with it off
  // too. Leading "v"s are dropped when the rest parses, so vv0.3.0 equals 0.3.0, but v0.3 has only
  // two numbers and is compared as text. Build metadata counts as well, although semantic
  // versioning ignores it for precedence.
  const Case kCases[] = {
      {"timestamp:1700000000\tfile:Vellumo.AppImage\tversion:v0.3.0", "0.3.0", true, ""},
      {"version:0.3.1", "0.3.0", true, mismatch("0.3.1", "0.3.0")},
      {"timestamp:1700000000\tfile:Vellumo.AppImage", "0.3.0", true, std::string(kNoVersion)},
      {"timestamp:1700000000\tfile:Vellumo.AppImage", "0.3.0", false, ""},
      {"version:0.3.1", "0.3.0", false, mismatch("0.3.1", "0.3.0")},
      {"version:vv0.3.0", "0.3.0", true, ""},
      {"version:0.3.0", "v0.3.0", true, ""},
      {"version:0.3.0-beta.1+build.5", "0.3.0-beta.1+build.5", true, ""},
      {"version:0.3.0-beta.1+build.5", "0.3.0-beta.1", true, mismatch("0.3.0-beta.1+build.5", "0.3.0-beta.1")},
      {"version:0.3.0-beta.1", "0.3.0-beta.2", true, mismatch("0.3.0-beta.1", "0.3.0-beta.2")},
      // Either side unreadable as a semantic version: the unchanged texts must match.
      {"version:0.3", "0.3", true, ""},
      {"version:v0.3", "0.3", true, mismatch("v0.3", "0.3")},
      {"version:01.2.3", "1.2.3", true, mismatch("01.2.3", "1.2.3")},
      {"version:", "0.3.0", true, mismatch("", "0.3.0")},
      // The first piece that begins with "version:" counts; others do not name a version.
      {"version:0.3.0\tversion:0.4.0", "0.3.0", true, ""},
      {"file:x\tversion:0.4.0\tversion:0.3.0", "0.3.0", true, mismatch("0.4.0", "0.3.0")},
      {"Version:0.3.0", "0.3.0", true, std::string(kNoVersion)},
      {"xversion:0.3.0", "0.3.0", true, std::string(kNoVersion)},
      {"file:a version:0.3.0", "0.3.0", true, std::string(kNoVersion)},
      {"", "0.3.0", true, std::string(kNoVersion)},
  };
  for (const Case& c : kCases) {
    const auto result = check_signed_version(c.comment, c.announced, c.require);
    if (c.error.empty()) {
      // The streamed operands are evaluated only when the check fails, so error() is read only
      // from a refusal.
      EXPECT_TRUE(result) << c.comment << " / " << c.announced << ": " << result.error();
    } else {
      // Must be ASSERT: the next line reads error(), which an accepted result does not have.
      ASSERT_FALSE(result) << c.comment << " / " << c.announced;
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

TEST(SemVer, ReadsStrictly) {
  // Only the first hyphen starts the pre-release part; the one in "x-y" belongs to it.
  const auto v = parse_semver("1.22.333-rc.1.x-y+exp.sha.5114f85");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, (SemVer{1, 22, 333, "rc.1.x-y", "exp.sha.5114f85"}));
  EXPECT_EQ(parse_semver("0.2.32"), (SemVer{0, 2, 32, "", ""}));
  EXPECT_EQ(parse_semver("1.0.0+007"), (SemVer{1, 0, 0, "", "007"}));  // build numbers may have leading zeros
  // The last entry is 2^64, one more than 64 bits hold, and must be refused instead of wrapping to
  // 0. "v1.2.3" fails here, so the signature check has to drop the "v" before parsing.
  for (std::string_view bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.03", "1.2.3-",
                               "1.2.3+", "1.2.3-a..b", "1.2.3-01", "1.2.3-a_b", " 1.2.3", "1.2.-3",
                               "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace vellumo::context
