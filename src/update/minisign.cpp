/*
 * Decides whether a block of data carries a good minisign signature made by a given key. Both
 * inputs pass through the same two layers: an outer base64 that must yield UTF-8 text, then the
 * lines of that text, whose own base64 is cut into fixed-size fields. The parsed key checks the
 * signature over the data first, then the one over that signature plus the comment. The comment is
 * handed back only after both pass; a failed step returns a sentence instead.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "text/utf.hpp"

namespace vellumo::update {
namespace {

constexpr std::string_view kInvalidEncoding = "Invalid encoding in minisign data";
constexpr std::size_t kKeyIdBytes = 8;

// Decodes padded base64 strictly: spaces and line breaks are refused, since no characters are set
// to be ignored. Empty text succeeds with an empty result, so callers have to check the length
// themselves.
std::optional<std::string> from_base64(std::string_view text) {
  // Room for three bytes per whole group of four characters, plus three for a partial group: 56
  // characters reserve 45 bytes, and a 42-byte key fits.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can report success although it stopped early at a foreign
  // character; comparing that pointer with the end of the text rejects what follows.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// The lines of a minisign file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which has to outlive them. A final line end adds no
  // empty line: "a\r\nb\n" gives "a" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Decoded key line: the letters "Ed", 8 bytes of key id and 32 bytes of Ed25519 key, 42 bytes in
// all.
struct PublicKey {
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, kKeyIdBytes> key_id{};
  std::array<unsigned char, crypto_sign_BYTES> signature{};
  std::string trusted_comment;
  std::array<unsigned char, crypto_sign_BYTES> global_signature{};
};

std::expected<PublicKey, std::string> parse_key(std::string_view file) {
  const auto lines = lines_of(file);
  // Either the whole file (comment line, key line) or the key line alone.
  const std::string_view line = lines.size() >= 2 && lines[0].starts_with("untrusted comment:") ? lines[1]
                                : lines.size() == 1                                            ? lines[0]
                                                                                               : std::string_view{};
  // A file of any other shape leaves the line empty, which decodes to zero bytes and fails the
  // length check.
  const auto bytes = from_base64(line);
  if (!bytes || bytes->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || (*bytes)[0] != 'E' ||
      (*bytes)[1] != 'd')
    return std::unexpected(std::string(kInvalidEncoding));
  PublicKey key;
  std::copy_n(bytes->begin() + 2, kKeyIdBytes, key.key_id.begin());
  std::copy_n(bytes->begin() + 2 + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES, key.key.begin());
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view file) {
  constexpr std::string_view kTrusted = "trusted comment: ";
  const auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrusted))
    return std::unexpected(std::string(kInvalidEncoding));
  const auto sig = from_base64(lines[1]);
  const auto global = from_base64(lines[3]);
  // The exact lengths, 74 and 64 bytes, keep the fixed-size copies below inside their buffers.
  if (!sig || sig->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    return std::unexpected(std::string(kInvalidEncoding));
  Signature s;
  const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
  if (algorithm == "ED") {
    s.prehashed = true;
  } else if (algorithm != "Ed") {
    return std::unexpected(std::string(kInvalidEncoding));
  }
  std::copy_n(sig->begin() + 2, kKeyIdBytes, s.key_id.begin());
  std::copy_n(sig->begin() + 2 + kKeyIdBytes, crypto_sign_BYTES, s.signature.begin());
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  std::copy_n(global->begin(), crypto_sign_BYTES, s.global_signature.begin());
  return s;
}

bool verify_detached(const std::array<unsigned char, crypto_sign_BYTES>& signature, const unsigned char* message,
                     std::size_t length, const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, length, key.key.data()) == 0;
}

}  // namespace

std::expected<std::string, std::string> verify_minisign(std::string_view public_key_base64,
                                                        std::string_view signature_base64, std::string_view data) {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) return std::unexpected(std::string("The signature library could not be started"));
  // Each must decode to a UTF-8 text (a minisign file); other bytes are refused with
  // the decoding sentence, not taken for a malformed file.
  const auto key_file = from_base64(public_key_base64);
  if (!key_file || !text::is_valid_utf8(*key_file))
    return std::unexpected("The public key " + std::string(public_key_base64) +
                           " could not be decoded, please check if it is a valid base64 string.");
  const auto signature_file = from_base64(signature_base64);
  if (!signature_file || !text::is_valid_utf8(*signature_file))
    return std::unexpected("The signature " + std::string(signature_base64) +
                           " could not be decoded, please check if it is a valid base64 string.");
  auto key = parse_key(*key_file);
  if (!key) return std::unexpected(key.error());
  auto signature = parse_signature(*signature_file);
  if (!signature) return std::unexpected(signature.error());

  // The ids only name the key; comparing them first gives a mismatch its own sentence in place of
  // a plain verification failure.
  if (signature->key_id != key->key_id)
    return std::unexpected(std::string("The signature was created with a different key than the one provided"));

  const std::string_view kFailed = "The signature verification failed";
  bool good = false;
  if (signature->prehashed) {
    // The signed message here is the unkeyed 64-byte BLAKE2b digest; a digest of another length
    // would not match.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    good = verify_detached(signature->signature, digest.data(), digest.size(), *key);
  } else {
    good = verify_detached(signature->signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           *key);
  }
  if (!good) return std::unexpected(std::string(kFailed));

  // The second message is the 64 raw signature bytes followed directly by the comment, without its
  // "trusted comment: " prefix or line end.
  std::string global(signature->signature.begin(), signature->signature.end());
  global += signature->trusted_comment;
  if (!verify_detached(signature->global_signature, reinterpret_cast<const unsigned char*>(global.data()),
                       global.size(), *key))
    return std::unexpected(std::string(kFailed));
  return std::move(signature->trusted_comment);
}

}  // namespace vellumo::update
