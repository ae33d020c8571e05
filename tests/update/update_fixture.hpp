#pragma once
// Real peers for the updater's tests: a loopback HTTPS server with a throw-away
// certificate (made by the openssl tool; the updater trusts it through the CA file
// its options take), minisign keys and signatures made by the minisign tool, and a
// simulated application with a registered updater whose hooks are recorded.
//
//   UpdateTest: server.on("/latest.json", [](auto&, auto& res) { res.status = 204; });
//               register_updater();  auto found = update::check_update(sim.app);
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands/command_fixture.hpp"
#include "platform/log.hpp"
#include "support/temp_folder.hpp"
#include "update/update_service.hpp"
#include "update/updater.hpp"

namespace vellumo::update::testing {

namespace fs = std::filesystem;
using vellumo::testing::read_bytes;
using vellumo::testing::TempFolder;
using vellumo::testing::write_bytes;

// Runs a tool of the test machine; fails the test when it does not succeed.
inline void run_tool(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(status, 0) << command;
}

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

inline std::string read_bytes_of_base64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

// A self-signed certificate for 127.0.0.1, made once per test program.
struct Certificate {
  TempFolder folder{"vellumo-cert"};
  fs::path cert = folder.path() / "cert.pem";
  fs::path key = folder.path() / "key.pem";
  Certificate() {
    run_tool("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1"
             " -addext subjectAltName=IP:127.0.0.1 -keyout " + key.string() + " -out " + cert.string());
  }
  static const Certificate& shared() {
    static const Certificate certificate;
    return certificate;
  }
};

// An HTTPS server on 127.0.0.1 at a free port. It stops when the object goes, and by
// itself after two minutes at the latest. Handlers run on the server's threads.
class LoopbackServer {
 public:
  using Handler = httplib::Server::Handler;

  LoopbackServer() : server_(Certificate::shared().cert.c_str(), Certificate::shared().key.c_str()) {
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    // One dispatcher, so a later handler for a path replaces an earlier one.
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        for (auto it = handlers_.rbegin(); it != handlers_.rend() && !handler; ++it)
          if (std::regex_match(req.path, it->first)) handler = it->second;
      }
      if (handler) {
        handler(req, res);
      } else {
        res.status = 404;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    watchdog_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      stop_requested_.wait_for(lock, std::chrono::minutes(2), [this] { return stopping_; });
      server_.stop();
    });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~LoopbackServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_requested_.notify_all();
    watchdog_.join();
    listener_.join();
  }

  // Answers GET requests whose path matches the pattern; the latest pattern wins.
  void on(const std::string& pattern, Handler handler) {
    std::lock_guard lock(mutex_);
    handlers_.emplace_back(std::regex(pattern), std::move(handler));
  }
  std::string url(std::string_view path) const { return "https://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  int port() const { return port_; }

  // Waits until the server stops (or at most `limit`); a stalling handler's wait.
  void wait_for_stop(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    stop_requested_.wait_for(lock, limit, [this] { return stopping_; });
  }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  std::vector<std::pair<std::regex, Handler>> handlers_;
  std::thread listener_;
  std::thread watchdog_;
};

// A minisign key pair made by the minisign tool, and signatures made with it.
class MinisignKey {
 public:
  MinisignKey() {
    run_tool("minisign -G -W -p " + pub_.string() + " -s " + sec_.string());
  }
  // The public key as the updater's settings carry it: base64 of the whole file.
  std::string public_key() const { return base64(read_bytes(pub_)); }

  // The signature file for the bytes, as base64 text (what the release feed carries).
  std::string sign(std::string_view bytes, std::string_view trusted_comment, bool legacy = false) const {
    const fs::path data = folder_.path() / "data.bin";
    const fs::path sig = folder_.path() / "data.bin.minisig";
    write_bytes(data, bytes);
    run_tool(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + sec_.string() + " -m " + data.string() +
             " -x " + sig.string() + " -t '" + std::string(trusted_comment) + "'");
    return base64(read_bytes(sig));
  }

 private:
  TempFolder folder_{"vellumo-minisign"};
  fs::path pub_ = folder_.path() / "key.pub";
  fs::path sec_ = folder_.path() / "key.sec";
};

// A trusted comment as the release tooling writes it, with a version field.
inline std::string comment_for(std::string_view version) {
  return "timestamp:1760000000\tfile:vellumo\tversion:" + std::string(version);
}

// A fake executable: the ELF magic and some bytes.
inline std::string elf_bytes(std::string_view tail = "new build") { return std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(tail); }

// A feed document offering `version` for the platform keys given (url and signature each).
inline std::string feed(std::string_view version, std::string_view key, std::string_view url,
                        std::string_view signature, std::string_view notes = "Fixes") {
  return std::string(R"({"version":")") + std::string(version) + R"(","notes":")" + std::string(notes) +
         R"(","pub_date":"2026-12-01T10:00:00Z","platforms":{")" + std::string(key) + R"(":{"url":")" +
         std::string(url) + R"(","signature":")" + std::string(signature) + R"("}}})";
}

// Log lines as "LEVEL|target|text".
class LogCapture {
 public:
  LogCapture() {
    previous_ = platform::log::set_sink([this](platform::log::Level level, std::string_view target, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::string(platform::log::level_name(level)) + "|" + std::string(target) + "|" + std::string(text));
    });
  }
  ~LogCapture() { platform::log::set_sink(std::move(previous_)); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  platform::log::Sink previous_;
};

// The simulated application with the real command handler and an updater pointed at
// the loopback server, with short limits so a stalled server ends in seconds.
class UpdateTest : public commands::testing::CommandTest {
 protected:
  UpdaterOptions options(std::vector<std::string> endpoints = {}) {
    UpdaterOptions o;
    o.endpoints = endpoints.empty() ? std::vector<std::string>{server.url("/latest.json")} : std::move(endpoints);
    o.pubkey = key().public_key();
    o.current_version = "0.2.32";
    o.user_agent = "Vellumo/0.2.32";
    o.platform = {"linux", "x86_64", "appimage"};
    o.ca_file = Certificate::shared().cert.string();
    o.limits.connect_timeout = std::chrono::seconds(5);
    o.limits.low_speed_time = std::chrono::seconds(2);
    o.limits.max_download_bytes = 64 * 1024;
    return o;
  }

  UpdateService& register_updater(UpdaterOptions o, InstallOptions install = {}) {
    UpdateHooks hooks{
        .offer_in_tray = [this](const std::string& v) { record("tray:" + v); },
        .open_manager =
            [this](std::optional<store::UpdateInfo> info) { record("manager:" + (info ? info->version : "plain")); },
        .before_exit =
            [this] {
              record("before-exit");
              if (while_released) while_released();
              return platform::Succession();
            },
        .after_failed_start = [this](const std::string& failure) { record("start-failed:" + failure); },
        .exit_process = [this](int code) { record("exit:" + std::to_string(code)); },
    };
    if (install.executable.empty()) install.executable = folder.path() / "bin" / "vellumo";
    sim.state.updater = std::make_shared<UpdateService>(Updater(std::move(o)), std::move(hooks), std::move(install));
    return *sim.state.updater;
  }
  UpdateService& register_updater() { return register_updater(options()); }

  // Serves the feed text at /latest.json.
  void serve_feed(std::string body, int status = 200) {
    server.on("/latest.json", [body = std::move(body), status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (status != 204) res.set_content(body, "application/json");
    });
  }

  static const MinisignKey& key() {
    static const MinisignKey k;
    return k;
  }

  void record(std::string what) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(what));
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls recorded since the last look, which are forgotten.
  std::vector<std::string> take_calls() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

  // What happens while the windows are let go.
  std::function<void()> while_released;

  LoopbackServer server;
  TempFolder folder{"vellumo-update"};
  LogCapture log;

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace vellumo::update::testing
