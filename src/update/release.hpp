#pragma once
// The release feed's document and what the updater takes from it: the version (read
// as a semantic version after any leading "v" letters), the notes, the publication
// date (RFC 3339, checked), and the download address and signature for this
// platform. Pure functions; the sentences are the ones the user reads.
#include <compare>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/semver.hpp"

namespace vellumo::update {

struct PlatformDownload {
  std::string url;
  std::string signature;  // the signature file, as base64 text
};

struct Release {
  context::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  // From `platforms`; empty when the document gives one `url` and `signature` for all.
  std::map<std::string, PlatformDownload, std::less<>> platforms;
  std::optional<PlatformDownload> any_platform;
};

// Reads the feed's answer. The error is the reader's sentence, or one naming the
// field that is missing or unusable.
std::expected<Release, std::string> parse_release(std::string_view body);

// Semantic-version order: major, minor, patch, then pre-release (a pre-release is
// lower than its release), then build metadata.
std::strong_ordering compare_versions(const context::SemVer& a, const context::SemVer& b);

// "1.2.3-beta.1+build.5": the canonical text of a version.
std::string version_text(const context::SemVer& version);

// The keys tried for a download, in order: target-arch-kind (when the build has a
// kind), then target-arch.
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view kind);

// The first key the document has both an address and a signature for; otherwise
// "None of the fallback platforms `[...]` were found in the response `platforms` object".
std::expected<PlatformDownload, std::string> choose_download(const Release& release,
                                                             std::span<const std::string> keys);

// Whether the text is an RFC 3339 date-time; the error is the reason.
std::expected<void, std::string> check_rfc3339(std::string_view text);

struct FeedPlaceholders {
  std::string current_version;
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// The feed address with "{{current_version}}", "{{target}}", "{{arch}}",
// "{{bundle_type}}" and their percent-encoded forms filled in.
std::string fill_placeholders(std::string_view address, const FeedPlaceholders& values);

}  // namespace vellumo::update
