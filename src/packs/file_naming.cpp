#include "packs/file_naming.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <functional>

#include "packs/pack_file_format.hpp"
#include "store/os_error.hpp"
#include "text/case.hpp"
#include "text/properties.hpp"
#include "text/utf.hpp"

namespace vellumo::packs {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kJsonExtension = ".json";

bool is_stem_character(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
  return text::is_alphabetic(cp) || text::is_decimal_number(cp) || text::is_letter_number(cp) ||
         text::is_other_number(cp);
}

// Each character on its own, so the mapping never depends on its neighbours (a
// capital sigma is always σ, never the final ς).
std::string lower_character(char32_t cp) {
  std::string one;
  text::append_utf8(one, cp);
  return text::to_lower(one);
}

bool is_device_name(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// The status of one candidate: nothing there, something there, or unknown (errno
// kept). lstat: a dangling link is an entry that a rename would not replace.
enum class Presence { absent, present, unknown };

Presence presence_of(const fs::path& candidate, int& code) {
  struct stat st;
  if (::lstat(candidate.c_str(), &st) == 0) return Presence::present;
  code = errno;
  return code == ENOENT ? Presence::absent : Presence::unknown;
}

// Errors that concern the folder rather than the candidate: every further candidate
// would fail the same way.
bool folder_cannot_be_searched(int code) { return code == ENOTDIR || code == EACCES || code == ELOOP; }

// Walks the candidates name_of(1), name_of(2), ...; returns the first absent one, or
// the first present one that `accept` takes.
std::expected<fs::path, std::string> search(const fs::path& folder, const std::function<std::string(int)>& name_of,
                                            const std::function<bool(const fs::path&)>& accept) {
  int last_error = EEXIST;
  for (int n = 1; n <= kFreeNameCandidates; ++n) {
    fs::path candidate = folder / name_of(n);
    int code = 0;
    switch (presence_of(candidate, code)) {
      case Presence::absent:
        return candidate;
      case Presence::present:
        if (accept && accept(candidate)) return candidate;
        break;
      case Presence::unknown:
        last_error = code;
        if (folder_cannot_be_searched(code)) return std::unexpected(store::os_error_text(code));
        break;
    }
  }
  return std::unexpected(store::os_error_text(last_error));
}

}  // namespace

std::string fit_file_stem(std::string_view base, std::string_view suffix) {
  if (base.size() + suffix.size() <= kMaxPackFileNameBytes) return std::string(base);
  const std::size_t budget = suffix.size() < kMaxPackFileNameBytes ? kMaxPackFileNameBytes - suffix.size() : 0;
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < base.size();) {
    std::size_t next = pos;
    text::next_code_point(base, next);
    if (next > budget) break;
    pos = end = next;
  }
  std::string cut(base.substr(0, end));
  std::size_t keep = cut.find_last_not_of('-');
  if (keep != std::string::npos) cut.resize(keep + 1);
  return cut;
}

std::string pack_file_stem(std::string_view name) {
  std::string mapped;
  for (std::size_t pos = 0; pos < name.size();) {
    char32_t cp = text::next_code_point(name, pos);
    if (is_stem_character(cp))
      mapped += lower_character(cp);
    else
      mapped += '-';
  }

  // Pieces between the hyphens, joined by single hyphens: trims both ends and
  // collapses every run.
  std::string stem;
  for (std::size_t pos = 0; pos <= mapped.size();) {
    std::size_t dash = mapped.find('-', pos);
    if (dash == std::string::npos) dash = mapped.size();
    if (dash > pos) {
      if (!stem.empty()) stem += '-';
      stem.append(mapped, pos, dash - pos);
    }
    pos = dash + 1;
  }

  if (stem.empty()) return "pack";
  stem = fit_file_stem(stem, kJsonExtension);
  if (is_device_name(stem)) stem += "-pack";
  return stem;
}

std::string json_candidate_name(std::string_view base, int n) {
  std::string suffix = n == 1 ? std::string(kJsonExtension) : "-" + std::to_string(n) + std::string(kJsonExtension);
  return fit_file_stem(base, suffix) + suffix;
}

std::expected<fs::path, std::string> free_json_path(const fs::path& folder, std::string_view base) {
  return search(folder, [&](int n) { return json_candidate_name(base, n); }, {});
}

std::expected<fs::path, std::string> free_json_path_among(const fs::path& folder, std::string_view base,
                                                          std::span<const std::string> taken, std::string_view name) {
  return search(
      folder, [&](int n) { return json_candidate_name(base, n); },
      [&](const fs::path& candidate) {
        for (const auto& t : taken)
          if (fs::path(t) == candidate) return false;
        auto found = read_pack_name(candidate);
        return found && *found == name;
      });
}

std::expected<fs::path, std::string> free_generated_path(const fs::path& folder, std::uint64_t number) {
  const std::string base = "generated-" + std::to_string(number);
  return search(folder, [&](int n) { return n == 1 ? base + ".json" : base + "-" + std::to_string(n) + ".json"; }, {});
}

}  // namespace vellumo::packs
