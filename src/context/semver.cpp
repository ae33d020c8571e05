/*
 * Reads a version by cutting it down from the right: first the build part, then the pre-release,
 * then the three numbers that remain. Each part is checked as it is cut off, and one bad part
 * refuses the whole text. Nothing is trimmed or repaired on the way.
 */
#include "context/semver.hpp"

#include <charconv>

namespace vellumo::context {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }

// "0" passes but "01" does not. from_chars stops at the first non-digit, so the end check refuses
// "3x", and a value beyond 64 bits fails through `ec`.
std::optional<std::uint64_t> number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers; in a pre-release a numeric one has no leading zero.
bool identifiers_ok(std::string_view text, bool pre_release) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty()) return false;
    bool digits = true;
    for (char c : part) {
      if (!is_ident_char(c)) return false;
      digits = digits && is_digit(c);
    }
    // "rc.01" is refused as a pre-release, while "rc.01a" and a build of "01" pass.
    if (pre_release && digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    // After a trailing dot `start` equals the text's length, so the next part is empty and
    // refused.
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build goes first because it may contain "-": in "1.2.3+a-b" the dash must not start a
  // pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!identifiers_ok(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!identifiers_ok(v.pre_release, true)) return std::nullopt;
    text = text.substr(0, dash);
  }
  const std::size_t dot1 = text.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const std::size_t dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return std::nullopt;
  auto major = number(text.substr(0, dot1));
  auto minor = number(text.substr(dot1 + 1, dot2 - dot1 - 1));
  auto patch = number(text.substr(dot2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace vellumo::context
