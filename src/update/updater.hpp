#pragma once
// The updater facility: asks the release feed whether a version newer than the
// running one exists, downloads its executable and verifies it against the build's
// minisign public key and the signed version. It holds no state between calls.
//
// The feed's contract: the address's placeholders are filled in; a GET with
// "Accept: application/json"; 204 means no update; another status outside 2xx, a
// failed request or an answer that is no release document moves on to the next
// endpoint (the last failure is remembered); the release's version must be greater
// than the running one; the download is chosen by platform key.
//
// Threading: any thread; calls may run at once.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/updater_settings.hpp"
#include "store/replies.hpp"
#include "update/https_get.hpp"

namespace vellumo::update {

// The build's platform as the feed is asked for it.
struct BuildPlatform {
  std::string target = "linux";
  std::string arch;         // "x86_64", "aarch64"
  std::string bundle_type;  // "appimage", "deb", "rpm"; empty for a developer build
};

// The architecture this program was built for.
std::string_view build_arch();

struct UpdaterOptions {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign public-key file
  bool require_signed_version = true;
  std::string current_version;  // the running version, a semantic version
  std::string user_agent;       // "Vellumo/0.2.32"
  BuildPlatform platform;
  // A CA bundle trusted instead of the system's; the tests' throw-away certificate.
  std::string ca_file;
  TransferLimits limits;
  // The program's stop, which ends a request under way (the program's spawner's, so
  // quitting never waits for the network). Null: none.
  const platform::StopSignal* stop = nullptr;
};

// The options from the build's updater settings and identity.
UpdaterOptions updater_options(const context::UpdaterSettings& settings, std::string_view product_name,
                               std::string_view current_version, std::string_view installer_kind);

// An update the feed offers: moved, never copied, so a taken update exists only in
// the installation that took it until it is put back.
struct Update {
  std::string version;  // canonical semantic-version text
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string download_url;
  std::string signature;
  std::string current_version;
  bool require_signed_version = true;

  Update() = default;
  Update(Update&&) = default;
  Update& operator=(Update&&) = default;
  Update(const Update&) = delete;
  Update& operator=(const Update&) = delete;

  store::UpdateInfo info() const { return {version, notes.value_or(std::string())}; }
};

class Updater {
 public:
  explicit Updater(UpdaterOptions options);

  // Found, none, or the error text.
  std::expected<std::optional<Update>, std::string> check() const;
  // The whole executable; "Download request failed with status: 404 Not Found" for a
  // status outside 2xx, the HTTP client's or a limit's sentence otherwise.
  std::expected<std::string, std::string> download(const Update& update) const;
  // The signature against the public key, then the version it was signed for.
  std::expected<void, std::string> verify(const Update& update, std::string_view bytes) const;

  const UpdaterOptions& options() const { return options_; }

 private:
  UpdaterOptions options_;
};

}  // namespace vellumo::update
