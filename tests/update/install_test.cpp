// Verifying and installing an update: signatures made by the minisign tool, served
// by the loopback server; every refusal puts the update back into the slot. The
// real replacement of an executable runs a separate small program.
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <thread>

#include "update/install_update.hpp"
#include "update/minisign.hpp"
#include "update_fixture.hpp"

extern char** environ;

namespace vellumo::update::testing {
namespace {

const std::string kSignedFor = "The update was signed for version ";

Update update_of(std::string version, std::string url, std::string signature) {
  Update u;
  u.version = std::move(version);
  u.download_url = std::move(url);
  u.signature = std::move(signature);
  u.current_version = "0.2.32";
  return u;
}

struct VerifyCase {
  std::string name;
  std::string signature;       // base64 of the signature file
  std::string announced;       // the version the feed announced
  std::string bytes;           // what was downloaded
  std::string error;           // "" when accepted
};

TEST_F(UpdateTest, SignatureAndSignedVersionTable) {
  const std::string bytes = elf_bytes();
  const MinisignKey other;
  const std::string kNoVersion =
      "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
      "Re-sign and re-publish this release, or disable `requireSignedVersion`.";
  const std::vector<VerifyCase> cases = {
      {"pre-hashed", key().sign(bytes, comment_for("0.3.0")), "0.3.0", bytes, ""},
      {"legacy", key().sign(bytes, comment_for("0.3.0"), true), "0.3.0", bytes, ""},
      {"v in the signed version", key().sign(bytes, comment_for("v0.3.0")), "0.3.0", bytes, ""},
      {"another key", other.sign(bytes, comment_for("0.3.0")), "0.3.0", bytes,
       "The signature was created with a different key than the one provided"},
      {"tampered bytes", key().sign(bytes, comment_for("0.3.0")), "0.3.0", bytes + "!",
       "The signature verification failed"},
      {"no version", key().sign(bytes, "timestamp:1760000000\tfile:vellumo"), "0.3.0", bytes, kNoVersion},
      {"another version", key().sign(bytes, comment_for("0.2.9")), "0.3.0", bytes,
       kSignedFor + "0.2.9 but the update endpoint announced version 0.3.0. The endpoint response may have been "
                    "tampered with to force installing a different release."},
      {"not base64", "%%%", "0.3.0", bytes,
       "The signature %%% could not be decoded, please check if it is a valid base64 string."},
      {"not a signature file", base64("untrusted comment: x\nAAAA\n"), "0.3.0", bytes,
       "Invalid encoding in minisign data"},
  };
  const Updater updater(options());
  for (const VerifyCase& c : cases) {
    auto verified = updater.verify(update_of(c.announced, "", c.signature), c.bytes);
    EXPECT_EQ(verified ? std::string() : verified.error(), c.error) << c.name;
  }

  // The trusted comment is covered by the global signature: a comment swapped in a
  // valid signature file is refused.
  const std::string good = key().sign(bytes, comment_for("0.2.9"));
  std::string file = read_bytes_of_base64(good);
  file.replace(file.find("version:0.2.9"), 13, "version:0.3.0");
  EXPECT_EQ(updater.verify(update_of("0.3.0", "", base64(file)), bytes).error(), "The signature verification failed");
}

// A key or signature whose base64 decodes to bytes that are not UTF-8 text is refused
// with the decoding sentence naming it; a text that decodes but is no minisign file
// is malformed.
TEST_F(UpdateTest, KeyAndSignatureMustDecodeToUtf8Text) {
  const std::string bytes = elf_bytes();
  const std::string signature = key().sign(bytes, comment_for("0.3.0"));
  // A valid signature file with one stray byte each: a lone continuation byte, a
  // Latin-1 letter, an over-long slash and a surrogate.
  const std::string file = read_bytes_of_base64(signature);
  auto key_sentence = [](const std::string& text) {
    return "The public key " + text + " could not be decoded, please check if it is a valid base64 string.";
  };
  auto signature_sentence = [](const std::string& text) {
    return "The signature " + text + " could not be decoded, please check if it is a valid base64 string.";
  };
  for (std::string_view stray : {"\x80", "\xe9", "\xc0\xaf", "\xed\xa0\x80"}) {
    const std::string bad_signature = base64(std::string(stray) + file);
    EXPECT_EQ(verify_minisign(key().public_key(), bad_signature, bytes).error(), signature_sentence(bad_signature));
    const std::string bad_key = base64(read_bytes_of_base64(key().public_key()) + std::string(stray));
    EXPECT_EQ(verify_minisign(bad_key, signature, bytes).error(), key_sentence(bad_key));
  }
  EXPECT_EQ(verify_minisign(key().public_key(), base64("untrusted comment: caf\xc3\xa9\nAAAA\n"), bytes).error(),
            "Invalid encoding in minisign data");
  EXPECT_TRUE(verify_minisign(key().public_key(), signature, bytes));
}

// Serves the update's bytes at /v.bin and a feed announcing `version` with `signature`.
struct Published {
  std::string bytes;
  std::string signature;
};

class InstallTest : public UpdateTest {
 protected:
  void publish(const std::string& version, Published published, int status = 200) {
    server.on("/v.bin", [published, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(published.bytes, "application/octet-stream");
    });
    serve_feed(feed(version, "linux-x86_64-appimage", server.url("/v.bin"), published.signature));
  }
  // Checks, which fills the slot, then installs.
  std::expected<void, std::string> check_and_install(UpdateService& service) {
    auto found = service.updater().check();
    EXPECT_TRUE(found && *found) << (found ? "none" : found.error());
    if (found && *found) service.store(std::move(**found));
    return install_update(&service);
  }
  fs::path target() { return folder.path() / "bin" / "vellumo"; }
};

TEST_F(InstallTest, EveryRefusalPutsTheUpdateBackAndLeavesTheExecutable) {
  const std::string bytes = elf_bytes();
  write_bytes(target(), "old executable");
  struct Case {
    std::string name;
    Published published;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"another key", {bytes, MinisignKey().sign(bytes, comment_for("0.3.0"))}, 200,
       "The signature was created with a different key than the one provided"},
      {"tampered", {bytes + "x", key().sign(bytes, comment_for("0.3.0"))}, 200, "The signature verification failed"},
      {"no version", {bytes, key().sign(bytes, "timestamp:1\tfile:vellumo")}, 200,
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
       "Re-sign and re-publish this release, or disable `requireSignedVersion`."},
      {"another version", {bytes, key().sign(bytes, comment_for("0.3.1"))}, 200,
       kSignedFor + "0.3.1 but the update endpoint announced version 0.3.0. The endpoint response may have been "
                    "tampered with to force installing a different release."},
      {"a zip archive", {"PK\x03\x04zip", key().sign("PK\x03\x04zip", comment_for("0.3.0"))}, 200,
       "invalid updater binary format"},
      {"missing download", {bytes, key().sign(bytes, comment_for("0.3.0"))}, 404,
       "Download request failed with status: 404 Not Found"},
      {"too large", {std::string(100 * 1024, 'x'), "c2ln"}, 200,
       "The download is larger than the 64 KiB allowed; it was not taken"},
  };
  UpdateService& service = register_updater();
  for (const Case& c : cases) {
    publish("0.3.0", c.published, c.status);
    auto installed = check_and_install(service);
    EXPECT_EQ(installed ? std::string("installed") : installed.error(), c.error) << c.name;
    EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.3.0", "Fixes"})) << c.name << ": pending again";
    EXPECT_EQ(read_bytes(target()), "old executable") << c.name;
    EXPECT_EQ(vellumo::testing::entries(target().parent_path()), (std::vector<std::string>{"vellumo"})) << c.name;
  }
  EXPECT_EQ(calls(), std::vector<std::string>{}) << "nothing released, nothing ended";
}

TEST_F(InstallTest, NothingWaitingPackagedBuildsAndAnUnusableFolderAreRefusedBeforeAnyDownload) {
  int downloads = 0;
  server.on("/v.bin", [&](const httplib::Request&, httplib::Response& res) {
    ++downloads;
    res.set_content(elf_bytes(), "application/octet-stream");
  });
  serve_feed(feed("0.3.0", "linux-x86_64", server.url("/v.bin"), "c2ln"));
  EXPECT_EQ(install_update(sim.app).error(), "No update is waiting") << "no updater";
  UpdateService& plain = register_updater();
  EXPECT_EQ(install_update(sim.app).error(), "No update is waiting") << "empty slot";
  (void)plain;

  for (std::string kind : {"deb", "rpm"}) {
    UpdaterOptions o = options();
    o.platform.bundle_type = kind;
    UpdateService& service = register_updater(std::move(o), {.launch_args = {}, .installer_kind = kind, .executable = {}});
    EXPECT_EQ(check_and_install(service).error(),
              "This copy of Vellumo was installed by the system's package manager; update it there.")
        << kind;
    EXPECT_TRUE(pending_update_info(sim.app)) << kind;
  }
  UpdateService& missing = register_updater(options(), {.launch_args = {}, .installer_kind = "appimage",
                                                        .executable = folder.path() / "gone" / "vellumo"});
  EXPECT_EQ(check_and_install(missing).error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(pending_update_info(sim.app));
  EXPECT_EQ(downloads, 0);
}

TEST_F(InstallTest, ANewerUpdateStoredDuringAFailingInstallationIsKept) {
  const std::string bytes = elf_bytes();
  UpdateService& service = register_updater();
  server.on("/v.bin", [&](const httplib::Request&, httplib::Response& res) {
    // A check finishing while the download runs stores a fresher update.
    service.store(update_of("0.4.0", server.url("/v4.bin"), "c2ln"));
    res.set_content(bytes, "application/octet-stream");
  });
  serve_feed(feed("0.3.0", "linux-x86_64", server.url("/v.bin"), key().sign(bytes, comment_for("0.2.0"))));
  write_bytes(target(), "old executable");
  auto installed = check_and_install(service);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().rfind(kSignedFor + "0.2.0", 0), 0u) << installed.error();
  EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.4.0", ""}));
}

TEST_F(InstallTest, AStalledDownloadEndsWithASentenceAndTheUpdatePending) {
  server.on("/v.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(32 * 1024, "application/octet-stream", [&](size_t, size_t, httplib::DataSink& sink) {
      sink.write("\x7f" "ELF", 4);
      server.wait_for_stop(std::chrono::seconds(20));
      return false;
    });
  });
  serve_feed(feed("0.3.0", "linux-x86_64", server.url("/v.bin"), "c2ln"));
  write_bytes(target(), "old executable");
  UpdateService& service = register_updater();
  auto installed = check_and_install(service);
  EXPECT_EQ(installed.error(), "The server sent less than 1 KiB per second for 2 s, so the download was given up");
  EXPECT_TRUE(pending_update_info(sim.app));
}

// A new executable that the system refuses to start (here an ELF file cut short, as a
// build for another architecture is refused): the old executable is back in place,
// the update pending again, and the program is handed back what it released.
TEST_F(InstallTest, ANewExecutableThatDoesNotStartLeavesTheOldOneAndHandsTheProgramBack) {
  const std::string bytes = elf_bytes();
  write_bytes(target(), "old executable");
  fs::permissions(target(), fs::perms::owner_all);
  publish("0.3.0", {bytes, key().sign(bytes, comment_for("0.3.0"))});
  UpdateService& service = register_updater();
  auto installed = check_and_install(service);
  const std::string refused = "Exec format error (os error 8)";
  EXPECT_EQ(installed ? std::string("installed") : installed.error(), refused);
  EXPECT_EQ(calls(), (std::vector<std::string>{"before-exit", "start-failed:" + refused}));
  EXPECT_EQ(read_bytes(target()), "old executable");
  EXPECT_EQ(vellumo::testing::entries(target().parent_path()), (std::vector<std::string>{"vellumo"}));
  EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.3.0", "Fixes"}));
}

// Quitting while the feed or the download is under way: the program's stop ends the
// transfer at once (a stalled server would otherwise hold it for the whole
// low-speed time, 30 s here), and nothing is installed, released or started.
TEST_F(InstallTest, AQuitEndsATransferUnderWayAndNothingIsInstalled) {
  write_bytes(target(), "old executable");
  struct Case {
    std::string name;
    std::string stalls;  // the path whose answer stalls after its first bytes
    std::string first;
    std::string outcome;
  };
  const Case cases[] = {
      {"the feed", "/latest.json", "{\"version\":", "The release feed's answer was given up because Vellumo is quitting"},
      {"the download", "/v.bin", "\x7f" "ELF", "The download was given up because Vellumo is quitting"},
  };
  for (const Case& c : cases) {
    platform::StopSignal stop;
    UpdaterOptions o = options();
    o.limits.low_speed_time = std::chrono::seconds(30);
    o.stop = &stop;
    UpdateService& service = register_updater(std::move(o));
    serve_feed(feed("0.3.0", "linux-x86_64", server.url("/v.bin"), "c2ln"));
    if (c.stalls == "/v.bin") service.store(*service.updater().check().value());
    // The quit comes once the server has sent the first bytes.
    std::atomic<bool> sending{false};
    server.on(c.stalls, [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(32 * 1024, "application/octet-stream", [&](size_t, size_t, httplib::DataSink& sink) {
        sink.write(c.first.data(), c.first.size());
        sending = true;
        server.wait_for_stop(std::chrono::seconds(60));
        return false;
      });
    });
    std::thread quit([&] {
      while (!sending) std::this_thread::yield();
      stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const std::string outcome =
        c.stalls == "/latest.json" ? service.updater().check().error() : install_update(&service).error();
    const auto took = std::chrono::steady_clock::now() - started;
    quit.join();
    EXPECT_EQ(outcome, c.outcome) << c.name;
    EXPECT_LT(took, std::chrono::seconds(10)) << c.name << ": the stop did not end the transfer";
    EXPECT_EQ(read_bytes(target()), "old executable") << c.name;
    EXPECT_EQ(vellumo::testing::entries(target().parent_path()), (std::vector<std::string>{"vellumo"})) << c.name;
  }
  EXPECT_EQ(calls(), std::vector<std::string>{}) << "nothing released, nothing started";
}

// The whole installation in a real process: a copy of the probe program is replaced
// by a signed new one, which starts with the old one's arguments ("--hidden") and
// writes its marker, while the old process ends with exit code 0.
TEST_F(InstallTest, ARealInstallationReplacesTheExecutableAndStartsTheNewOne) {
  const fs::path old_copy = target();
  fs::create_directories(old_copy.parent_path());
  fs::copy_file(VELLUMO_INSTALL_PROBE, old_copy);
  fs::permissions(old_copy, fs::perms::owner_all);
  const std::string new_bytes = read_bytes(VELLUMO_INSTALL_PROBE) + "NEW-COPY";
  publish("0.3.0", {new_bytes, key().sign(new_bytes, comment_for("0.3.0"))});
  const fs::path marker = folder.path() / "marker.txt";

  std::vector<std::string> env_text = {
      "VELLUMO_PROBE_FEED=" + server.url("/latest.json"), "VELLUMO_PROBE_CA=" + Certificate::shared().cert.string(),
      "VELLUMO_PROBE_PUBKEY=" + key().public_key(),       "VELLUMO_PROBE_KIND=appimage",
      "VELLUMO_PROBE_MARKER=" + marker.string(),
  };
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("APPIMAGE=")) env_text.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = old_copy.string();
  std::string hidden = "--hidden";
  char* argv[] = {program.data(), hidden.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // The new process runs on its own; its marker appears when it has started.
  for (int i = 0; i < 500 && read_bytes(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read_bytes(marker), "new --hidden");
  EXPECT_EQ(read_bytes(old_copy), new_bytes);
  EXPECT_EQ(vellumo::testing::entries(old_copy.parent_path()), (std::vector<std::string>{"vellumo"}));
}

}  // namespace
}  // namespace vellumo::update::testing
