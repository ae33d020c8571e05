/*
 * Turns the JSON answer of a release feed into a Release and picks the download that fits the
 * running platform. A feed either lists downloads by platform key or gives one address and
 * signature for everyone; parse_release stores whichever form it finds, and choose_download looks
 * it up with the keys from platform_keys, in their order. Alongside stand the ordering and
 * printing of versions, and the filling of placeholders in a feed address. The functions keep no
 * state, and rejected input comes back as a sentence.
 */
#include "update/release.hpp"

#include <algorithm>
#include <charconv>

#include "json/reader.hpp"
#include "json/value.hpp"

namespace vellumo::update {
namespace {

// Strips every leading "v", not just one: "v1.2.3" and "vv1.2.3" both give "1.2.3". Text made only
// of "v" gives an empty view. A capital "V" stays.
std::string_view without_leading_v(std::string_view text) {
  const std::size_t first = text.find_first_not_of('v');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

// An optional text member: absent and null give none; another kind is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const json::Value& doc, std::string_view key) {
  const json::Value* v = doc.find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (const std::string* s = v->if_string()) return std::optional<std::string>(*s);
  return std::unexpected("invalid type for `" + std::string(key) + "`: expected a string");
}

// Gives nothing unless both members are strings, so that parse_release can skip an incomplete
// entry without refusing the whole document.
std::optional<PlatformDownload> download_of(const json::Value& entry) {
  const json::Value* url = entry.find("url");
  const json::Value* signature = entry.find("signature");
  if (!url || !signature || !url->is_string() || !signature->is_string()) return std::nullopt;
  return PlatformDownload{*url->if_string(), *signature->if_string()};
}

// Empty text is not a number, so an empty identifier is compared as a word.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Dot-separated identifiers: numbers compare as numbers and before words; words
// compare as bytes; a shorter list that is a prefix of the other comes first.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
  while (true) {
    if (a.empty() || b.empty()) return a.empty() == b.empty() ? std::strong_ordering::equal
                                       : a.empty()            ? std::strong_ordering::less
                                                              : std::strong_ordering::greater;
    const std::size_t da = a.find('.');
    const std::size_t db = b.find('.');
    const std::string_view ia = a.substr(0, da);
    const std::string_view ib = b.substr(0, db);
    const bool na = all_digits(ia);
    const bool nb = all_digits(ib);
    std::strong_ordering order = std::strong_ordering::equal;
    // "alpha.2" against "alpha.10": the first identifiers are equal words, then "2" is shorter
    // than "10" and so comes first, where a plain text comparison would put "10" first. Comparing
    // by length also avoids overflow on long numbers.
    if (na && nb) {
      // Without leading zeros a longer number is larger; equal lengths compare as text.
      order = ia.size() <=> ib.size();
      if (order == 0) order = ia.compare(ib) <=> 0;
    } else if (na != nb) {
      order = na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      order = ia.compare(ib) <=> 0;
    }
    if (order != 0) return order;
    // The last identifier has no dot after it, so the rest becomes empty and the loop can end.
    a = da == std::string_view::npos ? std::string_view{} : a.substr(da + 1);
    b = db == std::string_view::npos ? std::string_view{} : b.substr(db + 1);
    if (a.empty() != b.empty()) return a.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  }
}

// Reads exactly the given number of digits at a position. The bounds check comes first, so callers
// may pass positions beyond the end; on false, out is unchanged. The conversion result needs no
// check because the part is all digits and at most four long here.
bool read_number(std::string_view text, std::size_t at, std::size_t digits, int& out) {
  if (at + digits > text.size()) return false;
  const std::string_view part = text.substr(at, digits);
  if (!all_digits(part)) return false;
  std::from_chars(part.data(), part.data() + part.size(), out);
  return true;
}

}  // namespace

// A version without a pre-release ranks above the same one with it: 1.2.0-rc.1 comes before 1.2.0.
// Build metadata breaks the remaining ties, unlike in semantic versioning's own precedence, so
// 1.2.0 comes before 1.2.0+1, and 1.2.0+1 before 1.2.0+2.
std::strong_ordering compare_versions(const context::SemVer& a, const context::SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() != b.pre_release.empty())
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre_release, b.pre_release); c != 0) return c;
  return compare_identifiers(a.build, b.build);
}

std::string version_text(const context::SemVer& v) {
  std::string text = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) text += "-" + v.pre_release;
  if (!v.build.empty()) text += "+" + v.build;
  return text;
}

std::expected<void, std::string> check_rfc3339(std::string_view t) {
  // date-time = full-date ("T" / "t") partial-time time-offset
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The conditions depend on their order: each size test stands before the character it guards, so
  // short text ends in the error and not in a read past the end.
  if (!read_number(t, 0, 4, year) || t.size() < 5 || t[4] != '-' || !read_number(t, 5, 2, month) || t.size() < 8 ||
      t[7] != '-' || !read_number(t, 8, 2, day))
    return std::unexpected(std::string("the date is not of the form YYYY-MM-DD"));
  if (month < 1 || month > 12) return std::unexpected(std::string("the month is out of range"));
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table holds 29 for February and is overridden in common years: 2000 is a leap year, 1900
  // is not. The month has been checked by now, so the index stays within the table.
  const int days = month == 2 && !leap ? 28 : kDays[month - 1];
  if (day < 1 || day > days) return std::unexpected(std::string("the day is out of range"));
  if (t.size() < 11 || (t[10] != 'T' && t[10] != 't'))
    return std::unexpected(std::string("the date and the time are not separated by \"T\""));
  if (!read_number(t, 11, 2, hour) || t.size() < 14 || t[13] != ':' || !read_number(t, 14, 2, minute) ||
      t.size() < 17 || t[16] != ':' || !read_number(t, 17, 2, second))
    return std::unexpected(std::string("the time is not of the form HH:MM:SS"));
  // Second 60 is let through for leap seconds, at any hour and minute.
  if (hour > 23 || minute > 59 || second > 60) return std::unexpected(std::string("the time is out of range"));
  // "YYYY-MM-DDTHH:MM:SS" takes 19 characters, so a fraction or the offset starts at index 19.
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return std::unexpected(std::string("the fraction of a second has no digits"));
  }
  // The offset is everything that remains, so text after a valid "Z" or "+05:30" makes the date
  // malformed.
  const std::string_view offset = t.substr(std::min(at, t.size()));
  if (offset == "Z" || offset == "z") return {};
  int oh = 0, om = 0;
  if (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && read_number(offset, 1, 2, oh) &&
      offset[3] == ':' && read_number(offset, 4, 2, om) && oh <= 23 && om <= 59)
    return {};
  return std::unexpected(std::string("the time zone offset is missing or malformed"));
}

// The first faulty field ends the parsing with its sentence. Unusable platform entries are the
// exception: they are left out, and a missing one shows only when choose_download finds no key.
std::expected<Release, std::string> parse_release(std::string_view body) {
  auto parsed = json::parse(body);
  if (!parsed) return std::unexpected(parsed.error());
  const json::Value& doc = *parsed;
  if (!doc.is_object()) return std::unexpected(std::string("invalid type: expected a release document object"));

  Release release;
  const json::Value* version = doc.find("version");
  if (!version) return std::unexpected(std::string("missing field `version`"));
  if (!version->is_string()) return std::unexpected(std::string("invalid type for `version`: expected a string"));
  auto semver = context::parse_semver(without_leading_v(*version->if_string()));
  if (!semver)
    return std::unexpected("invalid value for `version`: \"" + *version->if_string() +
                           "\" is not a semantic version");
  release.version = std::move(*semver);

  auto notes = optional_text(doc, "notes");
  if (!notes) return std::unexpected(notes.error());
  release.notes = std::move(*notes);

  auto pub_date = optional_text(doc, "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  // The outer value is the success of the read, the inner one the presence of the date. The date
  // is checked but kept as text.
  if (*pub_date) {
    if (auto ok = check_rfc3339(**pub_date); !ok) return std::unexpected("invalid value for `pub_date`: " + ok.error());
  }
  release.pub_date = std::move(*pub_date);

  const json::Value* platforms = doc.find("platforms");
  // A null `platforms` counts as absent and falls through to the single-download form. An object,
  // even an empty one, settles the form: the top-level `url` and `signature` are then not read.
  if (platforms && !platforms->is_null()) {
    const json::Object* entries = platforms->if_object();
    if (!entries) return std::unexpected(std::string("invalid type for `platforms`: expected an object"));
    for (const auto& [key, entry] : *entries) {
      if (auto download = download_of(entry)) release.platforms.insert_or_assign(key, std::move(*download));
    }
    return release;
  }
  const json::Value* url = doc.find("url");
  if (!url || !url->is_string()) return std::unexpected(std::string("the `url` field was not set on the updater response"));
  const json::Value* signature = doc.find("signature");
  if (!signature || !signature->is_string())
    return std::unexpected(std::string("the `signature` field was not set on the updater response"));
  release.any_platform = PlatformDownload{*url->if_string(), *signature->if_string()};
  return release;
}

// Most specific key first: "linux", "x86_64" and "appimage" give "linux-x86_64-appimage", then
// "linux-x86_64". An empty kind gives only the second.
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view kind) {
  const std::string base = std::string(target) + "-" + std::string(arch);
  std::vector<std::string> keys;
  if (!kind.empty()) keys.push_back(base + "-" + std::string(kind));
  keys.push_back(base);
  return keys;
}

std::expected<PlatformDownload, std::string> choose_download(const Release& release,
                                                             std::span<const std::string> keys) {
  // A download for everyone wins before any key is looked at; otherwise the first key with an
  // entry decides, so the order of the keys is the order of preference.
  if (release.any_platform) return *release.any_platform;
  for (const std::string& key : keys) {
    if (auto it = release.platforms.find(key); it != release.platforms.end()) return it->second;
  }
  std::string list;
  for (const std::string& key : keys) list += (list.empty() ? "\"" : ", \"") + key + "\"";
  return std::unexpected("None of the fallback platforms `[" + list +
                         "]` were found in the response `platforms` object");
}

// Replaces each known name in both spellings, "{{target}}" and "%7B%7Btarget%7D%7D", the second
// being the braces percent-encoded as in a URL. Unknown names stay as they are.
std::string fill_placeholders(std::string_view address, const FeedPlaceholders& values) {
  const std::pair<std::string_view, const std::string*> names[] = {
      {"current_version", &values.current_version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type},
  };
  std::string out(address);
  for (const auto& [name, value] : names) {
    for (const std::string& pattern :
         {"{{" + std::string(name) + "}}", "%7B%7B" + std::string(name) + "%7D%7D"}) {
      // The search resumes behind the inserted value, so a value that contains its own placeholder
      // cannot keep the loop running forever.
      for (std::size_t at = out.find(pattern); at != std::string::npos; at = out.find(pattern, at + value->size()))
        out.replace(at, pattern.size(), *value);
    }
  }
  return out;
}

}  // namespace vellumo::update
