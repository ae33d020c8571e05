#pragma once
// The rule that binds an update's signature to the release it was published as: the
// signature's trusted comment names the version it was signed for, and that must be
// the version the release feed announced, so a tampered feed cannot pass off another
// correctly signed (say, older and vulnerable) release.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo::context {

// The text after "version:" in the first tab-separated piece of the trusted comment
// that begins with "version:"; none when no piece does.
std::optional<std::string_view> signed_version(std::string_view trusted_comment);

// Leading "v" letters are removed from both versions; when both then read as semantic
// versions they must be equal (pre-release and build included), otherwise the two
// original texts must be equal byte for byte. A comment that names no version is
// refused when `require_signed_version` holds. The error is the sentence the user reads.
std::expected<void, std::string> check_signed_version(std::string_view trusted_comment,
                                                      std::string_view announced_version,
                                                      bool require_signed_version);

}  // namespace vellumo::context
