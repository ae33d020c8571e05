/*
 * Turns the build's settings into options, then runs the three steps of an update over them:
 * check, download, verify. The Update that check fills carries the address, signature and version
 * the later two steps need, so nothing is kept in the Updater between them. Download hands back
 * bytes whose signature has not been looked at; they must pass verify before use.
 */
#include "update/updater.hpp"

#include "context/semver.hpp"
#include "context/signed_version.hpp"
#include "platform/log.hpp"
#include "update/minisign.hpp"
#include "update/release.hpp"

namespace vellumo::update {
namespace {

constexpr std::string_view kLogTarget = "vellumo_lib::update";

}  // namespace

std::string_view build_arch() { return VELLUMO_UPDATE_ARCH; }

// The target keeps its default, and the CA file, limits and stop signal keep theirs too, so a
// caller that needs others sets them on the result.
UpdaterOptions updater_options(const context::UpdaterSettings& settings, std::string_view product_name,
                               std::string_view current_version, std::string_view installer_kind) {
  UpdaterOptions options;
  options.endpoints = {settings.endpoint};
  options.pubkey = settings.pubkey;
  options.require_signed_version = settings.require_signed_version;
  options.current_version = std::string(current_version);
  options.user_agent = std::string(product_name) + "/" + std::string(current_version);
  options.platform.arch = std::string(build_arch());
  options.platform.bundle_type = std::string(installer_kind);
  return options;
}

Updater::Updater(UpdaterOptions options) : options_(std::move(options)) {}

std::expected<std::optional<Update>, std::string> Updater::check() const {
  // Parsed before any request, so an unreadable running version fails without touching the
  // network.
  const auto current = context::parse_semver(options_.current_version);
  if (!current) return std::unexpected("the running version " + options_.current_version + " is not a semantic version");
  const FeedPlaceholders placeholders{options_.current_version, options_.platform.target, options_.platform.arch,
                                      options_.platform.bundle_type};
  std::optional<std::string> last_failure;
  std::optional<Release> release;
  for (const std::string& endpoint : options_.endpoints) {
    const std::string url = fill_placeholders(endpoint, placeholders);
    auto answer = https_get({.url = url,
                             .accept = "application/json",
                             .user_agent = options_.user_agent,
                             .ca_file = options_.ca_file,
                             .max_body = options_.limits.max_feed_bytes,
                             .what = "release feed's answer",
                             .stop = options_.stop},
                            options_.limits);
    if (!answer) {
      platform::log::error(kLogTarget, "failed to check for updates: " + answer.error());
      last_failure = answer.error();
      continue;
    }
    // This answer is final: later endpoints are not asked, and a failure remembered from an
    // earlier one is dropped.
    if (answer->status == 204) return std::optional<Update>();
    // A bad status leaves last_failure as it was, so if no endpoint fails in another way the
    // general sentence below is returned.
    if (answer->status < 200 || answer->status > 299) {
      platform::log::error(kLogTarget, "update endpoint did not respond with a successful status code");
      continue;
    }
    auto parsed = parse_release(answer->body);
    if (!parsed) {
      platform::log::error(kLogTarget, "failed to deserialize update response: " + parsed.error());
      last_failure = parsed.error();
      continue;
    }
    // The first readable document wins, even if a later endpoint would offer a higher version.
    release = std::move(*parsed);
    break;
  }
  if (!release) {
    if (last_failure) return std::unexpected(std::move(*last_failure));
    return std::unexpected(std::string("Could not fetch a valid release JSON from the remote"));
  }
  // Equal or lower means no update: with 1.2.0 running, 1.2.0-beta.1 is lower and is not offered.
  // This comes before the download is chosen, so a release that lacks this platform is an error
  // only when it is newer.
  if (compare_versions(release->version, *current) <= 0) return std::optional<Update>();

  const auto keys =
      platform_keys(options_.platform.target, options_.platform.arch, options_.platform.bundle_type);
  auto download = choose_download(*release, keys);
  if (!download) return std::unexpected(download.error());

  Update update;
  update.version = version_text(release->version);
  update.notes = std::move(release->notes);
  update.pub_date = std::move(release->pub_date);
  update.download_url = std::move(download->url);
  update.signature = std::move(download->signature);
  update.current_version = options_.current_version;
  // The rule travels with the update, and verify reads it from there rather than from the options.
  update.require_signed_version = options_.require_signed_version;
  return std::optional<Update>(std::move(update));
}

std::expected<std::string, std::string> Updater::download(const Update& update) const {
  auto answer = https_get({.url = update.download_url,
                           .accept = "application/octet-stream",
                           .user_agent = options_.user_agent,
                           .ca_file = options_.ca_file,
                           .max_body = options_.limits.max_download_bytes,
                           .what = "download",
                           .stop = options_.stop},
                          options_.limits);
  if (!answer) return std::unexpected(answer.error());
  if (answer->status < 200 || answer->status > 299)
    return std::unexpected("Download request failed with status: " + status_text(answer->status));
  return std::move(answer->body);
}

std::expected<void, std::string> Updater::verify(const Update& update, std::string_view bytes) const {
  // The signature goes first because the version check reads the comment this call returns on
  // success.
  auto trusted_comment = verify_minisign(options_.pubkey, update.signature, bytes);
  if (!trusted_comment) return std::unexpected(trusted_comment.error());
  return context::check_signed_version(*trusted_comment, update.version, update.require_signed_version);
}

}  // namespace vellumo::update
