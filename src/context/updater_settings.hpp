#pragma once
// The updater's settings. The release feed's address and the minisign public key are
// build settings, read from files when the build is configured (config/README.md);
// without a public key the updater does not register. No secret key is ever read here.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo::context {

struct UpdaterSettings {
  std::string endpoint;  // the release feed: https, path ending in "/latest.json"
  std::string pubkey;    // the minisign public-key file, standard base64 of the whole file
  bool require_signed_version = true;
  std::string install_mode = "passive";
};

// Checks the feed address and the public-key file (a minisign public key: an
// "untrusted comment:" line, then the base64 of "Ed", an 8-byte key id and the 32-byte
// key). A secret key file, or anything else, is refused with a sentence.
std::expected<UpdaterSettings, std::string> make_updater_settings(std::string_view feed,
                                                                  std::string_view public_key_file);

// The settings from the files read at configure time: none when the build has no
// public key, an error when the configured files are unusable (a fault of the build).
std::expected<std::optional<UpdaterSettings>, std::string> configured_updater_settings();

}  // namespace vellumo::context
