#pragma once
// Minisign signatures, checked with libsodium: Ed25519 over the data ("Ed", the
// legacy form) or over its BLAKE2b-512 digest ("ED", pre-hashed), and the global
// signature over the signature and the trusted comment, so the comment cannot be
// swapped. The key and the signature arrive as base64 of their whole files, as the
// updater's settings and the release feed carry them.
#include <expected>
#include <string>
#include <string_view>

namespace vellumo::update {

// Returns the trusted comment (the text after "trusted comment: ") when the
// signature is good; otherwise the sentence the user reads.
std::expected<std::string, std::string> verify_minisign(std::string_view public_key_base64,
                                                        std::string_view signature_base64, std::string_view data);

}  // namespace vellumo::update
