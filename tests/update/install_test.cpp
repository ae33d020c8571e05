// Verifying and installing an update: signatures made by the minisign tool, served
// by the loopback server; every refusal puts the update back into the slot. The
// real replacement of an executable runs a separate small program.
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/sim/virtual_clock.hpp"
#include "update/install_update.hpp"
#include "update/minisign.hpp"
#include "update/start_report.hpp"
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
    InstallOptions packaged;
    packaged.installer_kind = kind;
    UpdateService& service = register_updater(std::move(o), std::move(packaged));
    EXPECT_EQ(check_and_install(service).error(),
              "This copy of Vellumo was installed by the system's package manager; update it there.")
        << kind;
    EXPECT_TRUE(pending_update_info(sim.app)) << kind;
  }
  InstallOptions gone;
  gone.installer_kind = "appimage";
  gone.executable = folder.path() / "gone" / "vellumo";
  UpdateService& missing = register_updater(options(), std::move(gone));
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

// The system's shell stands in for both builds: a real program, so the old one can
// be seen to start again, and the new one does what its launch arguments say.
const fs::path kShell = "/bin/sh";

// The swap as each kind of file system answers it: done in one step, or refused as
// NFS, vfat and many FUSE file systems refuse it.
struct Swap {
  std::string name;
  int error;  // 0: swapped
};
const Swap kSwaps[] = {{"swapped", 0}, {"no swap", EINVAL}};

// The shell's script for a new build that tells its start is done, as the program
// does once its set-up has ended.
const std::string kTellsStarted = "printf x >&\"$" + std::string(kStartReportVariable) + "\"";

// The system's clock, with `on_sleep` run at each of the installation's waits.
class WatchedClock final : public platform::Clock {
 public:
  explicit WatchedClock(std::function<void()> on_sleep) : on_sleep_(std::move(on_sleep)) {}
  std::chrono::steady_clock::time_point now() const override { return platform::system_clock().now(); }
  std::chrono::system_clock::time_point wall_now() const override { return platform::system_clock().wall_now(); }
  void sleep_for(std::chrono::nanoseconds duration) override {
    on_sleep_();
    platform::system_clock().sleep_for(duration);
  }

 private:
  std::function<void()> on_sleep_;
};

int swap_files(const Swap& swap, const fs::path& a, const fs::path& b) {
  if (swap.error != 0) return swap.error;
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

class ShellInstallTest : public InstallTest {
 protected:
  // The old executable in place; its bytes.
  std::string install_old_build() {
    fs::create_directories(target().parent_path());
    fs::remove(target());
    fs::copy_file(kShell, target());
    fs::permissions(target(), fs::perms::owner_all);
    return read_bytes(target());
  }
  // Publishes the new build (the shell with a trailer, or cut short so that the system
  // refuses it); its bytes.
  std::string publish_new_build(bool cut_short = false) {
    const std::string bytes = cut_short ? elf_bytes() : read_bytes(kShell) + "NEW-BUILD";
    publish("0.3.0", {bytes, key().sign(bytes, comment_for("0.3.0"))});
    return bytes;
  }
  // The updater, whose installation swaps as `swap` says (after `during_swap`) and
  // starts the new build with `args`.
  UpdateService& register_with(const Swap& swap, std::vector<std::string> args, platform::Clock* clock = nullptr,
                               const platform::StopSignal* stop = nullptr, std::function<void()> during_swap = {},
                               std::function<void()> between_steps = {}) {
    UpdaterOptions o = options();
    o.stop = stop;
    o.limits.max_download_bytes = 4 * 1024 * 1024;  // room for the shell
    return register_updater(std::move(o), {.launch_args = std::move(args),
                                           .installer_kind = "appimage",
                                           .executable = {},
                                           .exchange =
                                               [swap, during_swap](const fs::path& a, const fs::path& b) {
                                                 if (during_swap) during_swap();
                                                 return swap_files(swap, a, b);
                                               },
                                           .between_steps = std::move(between_steps),
                                           .clock = clock});
  }
  // The old executable is in place byte for byte, alone in its folder, and starts.
  void expect_old_build(const std::string& old_bytes, const std::string& what) {
    EXPECT_TRUE(read_bytes(target()) == old_bytes) << what << ": the old executable is not back";
    EXPECT_EQ(vellumo::testing::entries(target().parent_path()), (std::vector<std::string>{"vellumo"})) << what;
    EXPECT_TRUE(target_starts()) << what << ": the old executable does not start";
  }
  // Whether the file at the target runs (as the shell, which ends with 7 here).
  bool target_starts() {
    std::string program = target().string(), c = "-c", script = "exit 7";
    char* argv[] = {program.data(), c.data(), script.data(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 7;
  }
};

// A new build that does not run on: refused by the system (an ELF file cut short, as
// a build for another architecture is), ending at once (a missing library, a crash at
// start), or never taking over (hung). On a file system with the swap and on one
// without, the old executable is back, the update is pending again, a hung new
// process is ended, and the program is handed back what it released.
TEST_F(ShellInstallTest, ANewBuildThatDoesNotRunOnLeavesTheOldOneAndHandsTheProgramBack) {
  struct Build {
    std::string name;
    bool cut_short;
    std::vector<std::string> args;
    bool hangs;  // the bound passes on a virtual clock
    std::string error;
  };
  const Build builds[] = {
      {"refused", true, {}, false, "Exec format error (os error 8)"},
      {"exits at once", false, {"-c", "exit 1"}, false, "The new version stopped as soon as it started (exit code 1)"},
      {"crashes at once", false, {"-c", "kill -SEGV $$"}, false,
       "The new version stopped as soon as it started (signal 11)"},
      {"hangs", false, {"-c", "sleep 60"}, true, "The new version didn't start within 30 seconds"},
  };
  for (const Swap& swap : kSwaps) {
    for (const Build& build : builds) {
      const std::string what = swap.name + ", " + build.name;
      const std::string old_bytes = install_old_build();
      platform::sim::VirtualClock clock;
      UpdateService& service = register_with(swap, build.args, build.hangs ? &clock : nullptr);
      publish_new_build(build.cut_short);
      const auto began = std::chrono::steady_clock::now();
      auto installed = check_and_install(service);
      EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << what << ": not ended";
      EXPECT_EQ(installed ? std::string("installed") : installed.error(), build.error) << what;
      EXPECT_EQ(take_calls(), (std::vector<std::string>{"before-exit", "start-failed:" + build.error})) << what;
      expect_old_build(old_bytes, what);
      EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.3.0", "Fixes"})) << what;
    }
  }
}

// A new build that tells that its start is done (here it tells, and ends) is the
// executable from then on, on either kind of file system; the old file goes, and the
// process ends with 0.
TEST_F(ShellInstallTest, ANewBuildThatTellsItsStartReplacesTheOldOne) {
  for (const Swap& swap : kSwaps) {
    install_old_build();
    UpdateService& service = register_with(swap, {"-c", kTellsStarted});
    const std::string new_bytes = publish_new_build();
    auto installed = check_and_install(service);
    EXPECT_TRUE(installed) << swap.name << ": " << (installed ? "" : installed.error());
    EXPECT_EQ(take_calls(), (std::vector<std::string>{"before-exit", "exit:0"})) << swap.name;
    EXPECT_TRUE(read_bytes(target()) == new_bytes) << swap.name;
    EXPECT_EQ(vellumo::testing::entries(target().parent_path()), (std::vector<std::string>{"vellumo"})) << swap.name;
    EXPECT_EQ(pending_update_info(sim.app), std::nullopt) << swap.name;
  }
}

// Where the file system cannot swap, the old executable is kept under a name of its
// own before the new one replaces it in one rename: a process ended between the
// steps (a logout, a power cut) leaves the old executable at the target, whole, and
// the launchers and autostart that start it still find a program.
TEST_F(ShellInstallTest, EndedBetweenTheStepsOfTheFallbackTheTargetStillStarts) {
  const Swap no_swap = kSwaps[1];
  const std::string old_bytes = install_old_build();
  bool looked = false;
  UpdateService& service = register_with(no_swap, {"-c", kTellsStarted}, nullptr, nullptr, {}, [&] {
    looked = true;
    EXPECT_TRUE(read_bytes(target()) == old_bytes) << "the target is not the old executable between the steps";
    EXPECT_TRUE(target_starts()) << "nothing at the target starts between the steps";
  });
  const std::string new_bytes = publish_new_build();
  auto installed = check_and_install(service);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(installed) << (installed ? "" : installed.error());
  EXPECT_TRUE(read_bytes(target()) == new_bytes);
}

// The hidden copies an installation ended midway leaves beside the executable (the
// new one being written, the old one kept) go at the next start; nothing else there
// does, and a package manager's copy leaves its folder alone.
TEST_F(InstallTest, TheCopiesLeftByAnEndedInstallationAreRemoved) {
  const fs::path bin = target().parent_path();
  const std::vector<std::string> left = {".vellumo.new-a1B2c3", ".vellumo.old-Zz9yY8"};
  const std::vector<std::string> others = {"vellumo", ".vellumo.new-toolong", ".other.old-a1B2c3", "vellumo.old-a1B2c3",
                                           ".vellumo.old-"};
  fs::create_directories(bin / ".vellumo.old-folder");
  for (const auto& name : left) write_bytes(bin / name, "left");
  for (const auto& name : others) write_bytes(bin / name, "kept");

  InstallOptions options;
  options.executable = target();
  options.installer_kind = "deb";
  remove_install_leftovers(options);
  EXPECT_EQ(vellumo::testing::entries(bin).size(), left.size() + others.size() + 1) << "a deb build removed files";

  options.installer_kind = "appimage";
  remove_install_leftovers(options);
  std::vector<std::string> expected = others;
  expected.push_back(".vellumo.old-folder");
  std::ranges::sort(expected);
  EXPECT_EQ(vellumo::testing::entries(bin), expected);
}

// A quit that lands after the download: while the new build is put in place, while
// the windows are let go, or once the new process has started and not yet told
// that its start is done. Nothing is installed on either kind of file system: the old executable is
// back, a new process is ended, and the program, ending, is handed nothing back.
TEST_F(ShellInstallTest, AQuitAfterTheSwapInstallsNothingAndLeavesTheOldOne) {
  enum class When { Swap, Released, Started };
  struct Case {
    std::string name;
    When when;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"during the swap", When::Swap, {}},
      {"while the windows are let go", When::Released, {"before-exit"}},
      {"once the new build has started", When::Started, {"before-exit"}},
  };
  for (const Swap& swap : kSwaps) {
    for (const Case& c : cases) {
      const std::string what = swap.name + ", " + c.name;
      const std::string old_bytes = install_old_build();
      platform::StopSignal stop;
      // The installation waits only once the new build has started.
      WatchedClock clock([&] {
        if (c.when == When::Started) stop.request_stop();
      });
      // A new build that started would run on for a minute.
      UpdateService& service = register_with(swap, {"-c", "sleep 60"}, &clock, &stop, [&] {
        if (c.when == When::Swap) stop.request_stop();
      });
      while_released = [&] {
        if (c.when == When::Released) stop.request_stop();
      };
      publish_new_build();
      const auto began = std::chrono::steady_clock::now();
      auto installed = check_and_install(service);
      EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30)) << what << ": not ended";
      EXPECT_EQ(installed ? std::string("installed") : installed.error(),
                "The update was given up because Vellumo is quitting")
          << what;
      EXPECT_EQ(take_calls(), c.calls) << what;
      expect_old_build(old_bytes, what);
      EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.3.0", "Fixes"})) << what;
    }
  }
  while_released = {};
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
