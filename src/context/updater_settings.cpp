/*
 * Turns the feed address and public key fixed at configure time into the updater's settings,
 * refusing either one if it is malformed. The feed is checked before the key, and the first
 * failure is the one reported. Both checks look only at the form of the text: no network or disk
 * is used. The configured entry point treats a build without a key as a normal state and passes
 * other failures on as errors.
 */
#include "context/updater_settings.hpp"

#include <sodium.h>

#include <array>
#include <vector>

// kConfiguredFeed, kConfiguredPublicKey: written by CMake from the configured files.
#include "context_generated/updater_config.inc"

namespace vellumo::context {
namespace {

constexpr std::string_view kFeedEnd = "/latest.json";
constexpr std::size_t kKeyBytes = 2 + 8 + 32;  // "Ed", key id, Ed25519 key

// The encoded length from libsodium counts a terminating zero: 3 input bytes need 5 characters of
// room, and the result is cut to 4.
std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::expected<void, std::string> check_feed(std::string_view feed) {
  constexpr std::string_view kScheme = "https://";
  if (!feed.starts_with(kScheme)) return std::unexpected(std::string("The release feed must be an https address."));
  const std::string_view rest = feed.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == 0 || slash == std::string_view::npos) {
    return std::unexpected(std::string("The release feed address names no host."));
  }
  for (char c : feed) {
    // Plain char may be signed; the cast makes bytes from 0x80 up compare as large values, so the
    // range test refuses them.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f || c == '?' || c == '#' || c == '"' || c == '\\' || c == '@') {
      return std::unexpected(std::string("The release feed address holds a character it may not hold."));
    }
  }
  if (!feed.ends_with(kFeedEnd)) return std::unexpected(std::string("The release feed address must end in /latest.json."));
  return {};
}

std::expected<void, std::string> check_public_key(std::string_view file) {
  const std::string_view kBad = "The updater key file is not a minisign public key.";
  constexpr std::string_view kComment = "untrusted comment:";
  if (!file.starts_with(kComment)) return std::unexpected(std::string(kBad));
  const std::size_t line_end = file.find('\n');
  if (line_end == std::string_view::npos) return std::unexpected(std::string(kBad));
  std::string_view key_line = file.substr(line_end + 1);
  // The newline has to go before the carriage return, so that a CRLF ending is removed whole. Only
  // one line ending is taken off; a further one makes the key unreadable.
  if (key_line.ends_with('\n')) key_line.remove_suffix(1);
  if (key_line.ends_with('\r')) key_line.remove_suffix(1);
  // The spare byte lets a key that is one byte too long decode and then fail the length test;
  // anything longer does not fit and fails in the decoder.
  std::array<unsigned char, kKeyBytes + 1> key{};
  std::size_t key_len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a character outside the alphabet without reporting
  // failure, so `end` must be compared with the line's end to refuse trailing text.
  if (sodium_base642bin(key.data(), key.size(), key_line.data(), key_line.size(), nullptr, &key_len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != key_line.data() + key_line.size() || key_len != kKeyBytes || key[0] != 'E' || key[1] != 'd') {
    return std::unexpected(std::string(kBad));
  }
  return {};
}

}  // namespace

std::expected<UpdaterSettings, std::string> make_updater_settings(std::string_view feed,
                                                                  std::string_view public_key_file) {
  if (auto ok = check_feed(feed); !ok) return std::unexpected(ok.error());
  if (auto ok = check_public_key(public_key_file); !ok) return std::unexpected(ok.error());
  return UpdaterSettings{std::string(feed), base64(public_key_file), true, "passive"};
}

std::expected<std::optional<UpdaterSettings>, std::string> configured_updater_settings() {
  // Tested before anything else, so a build without a key never fails over its feed address.
  if (kConfiguredPublicKey.empty()) return std::nullopt;
  const std::string_view key(reinterpret_cast<const char*>(kConfiguredPublicKey.data()), kConfiguredPublicKey.size());
  auto settings = make_updater_settings(kConfiguredFeed, key);
  if (!settings) return std::unexpected(settings.error());
  return std::optional<UpdaterSettings>(std::move(*settings));
}

}  // namespace vellumo::context
