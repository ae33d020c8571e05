/*
 * Compares the version named in a signature's trusted comment with the one the release feed
 * announced. The comment is first searched for its version piece, then both texts lose their
 * leading "v" letters and are parsed as semantic versions. If either does not parse, the untouched
 * texts decide.
 */
#include "context/signed_version.hpp"


#include "context/semver.hpp"

namespace vellumo::context {
namespace {

constexpr std::string_view kVersionPrefix = "version:";

// Drops every leading "v", not just one; a text of nothing else becomes empty, which does not
// parse.
std::string_view without_leading_v(std::string_view text) {
  const std::size_t first = text.find_first_not_of('v');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

// The result is a view into `trusted_comment` and lives no longer than that text. For
// "timestamp:1", a tab and "version:1.2.3" it is "1.2.3". The first matching piece wins, even when
// nothing follows its prefix.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
  std::size_t start = 0;
  while (start <= trusted_comment.size()) {
    const std::size_t tab = trusted_comment.find('\t', start);
    const std::size_t end = tab == std::string_view::npos ? trusted_comment.size() : tab;
    const std::string_view piece = trusted_comment.substr(start, end - start);
    if (piece.starts_with(kVersionPrefix)) return piece.substr(kVersionPrefix.size());
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return std::nullopt;
}

std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced_version,
                                                      bool require_signed_version) {
  const auto signed_text = signed_version(trusted_comment);
  if (!signed_text) {
    if (!require_signed_version) return {};
    return std::unexpected(std::string(
        "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
        "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
  }
  const auto signed_semver = parse_semver(without_leading_v(*signed_text));
  const auto announced_semver = parse_semver(without_leading_v(announced_version));
  // "v1.2.3" equals "1.2.3" because both parse. "v1.2" and "1.2" differ: neither parses, so the
  // original texts are compared, "v" included.
  const bool same = (signed_semver && announced_semver) ? *signed_semver == *announced_semver
                                                        : *signed_text == announced_version;
  if (same) return {};
  return std::unexpected("The update was signed for version " + std::string(*signed_text) +
                         " but the update endpoint announced version " + std::string(announced_version) +
                         ". The endpoint response may have been tampered with to force installing a different "
                         "release.");
}

}  // namespace vellumo::context
