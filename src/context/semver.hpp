#pragma once
// Semantic versions (major.minor.patch, optional "-pre-release" and "+build"), read
// strictly: no leading zeros in numbers, no empty identifiers, no leading "v".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo::context {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // without the "-"
  std::string build;        // without the "+"
  bool operator==(const SemVer&) const = default;
};

std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace vellumo::context
