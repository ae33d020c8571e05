// The update check against a real HTTPS server on the loopback interface: the
// feed's statuses and documents, what reaches the server, the pending slot and the
// "update-available" event, and the transport's refusals and limits.
#include <chrono>

#include "update/check_update.hpp"
#include "update/update_service.hpp"
#include "update_fixture.hpp"

namespace vellumo::update::testing {
namespace {

// Newer than the running version, 0.2.32, so a check that gets this document finds an update. The
// tests here never download it, so neither the address nor the signature has to be real.
const std::string kNewer = feed("0.3.0", "linux-x86_64-appimage", "https://127.0.0.1/v.bin", "c2ln");

struct StatusCase {
  int status;
  std::string body;
  std::string outcome;  // "found 0.3.0", "none", or the error
  // The lines this one check may add to the log, compared in full and in order; an empty list
  // means the check must log nothing.
  std::vector<std::string> log;
};

TEST_F(UpdateTest, FeedAnswersTable) {
  const std::string kNoRelease = "Could not fetch a valid release JSON from the remote";
  const std::string kBadStatus = "ERROR|vellumo_lib::update|update endpoint did not respond with a successful status code";
  // The running version is 0.2.32, so 0.2.31, 0.2.32 and the pre-release 0.2.32-rc.1 are no
  // update, while the build suffix in 0.2.32+1 does count as newer. A leading "v" is dropped from
  // the version reported. The truncated document is 15 characters long, hence column 15 in its
  // error. A bad status and a document that can't be read are logged as well as returned; a feed
  // without this platform is only returned.
  const std::vector<StatusCase> cases = {
      {200, kNewer, "found 0.3.0", {}},
      {200, feed("v0.3.0", "linux-x86_64", "https://h/v.bin", "c2ln"), "found 0.3.0", {}},
      {204, "", "none", {}},
      {200, feed("0.2.32", "linux-x86_64", "https://h/v.bin", "c2ln"), "none", {}},
      {200, feed("0.2.31", "linux-x86_64", "https://h/v.bin", "c2ln"), "none", {}},
      {200, feed("0.2.32-rc.1", "linux-x86_64", "https://h/v.bin", "c2ln"), "none", {}},
      {200, feed("0.2.32+1", "linux-x86_64", "https://h/v.bin", "c2ln"), "found 0.2.32+1", {}},
      {404, "missing", kNoRelease, {kBadStatus}},
      {500, "boom", kNoRelease, {kBadStatus}},
      {200, "{\"version\": 0.3", "EOF while parsing an object at line 1 column 15",
       {"ERROR|vellumo_lib::update|failed to deserialize update response: EOF while parsing an object at line 1 column 15"}},
      {200, R"({"version":"0.3.0","pub_date":"2026-12-01","url":"https://h/a","signature":"s"})",
       "invalid value for `pub_date`: the date and the time are not separated by \"T\"",
       {"ERROR|vellumo_lib::update|failed to deserialize update response: invalid value for `pub_date`: the date and "
        "the time are not separated by \"T\""}},
      {200, feed("0.3.0", "darwin-aarch64", "https://h/v.bin", "c2ln"),
       "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` were found in the response "
       "`platforms` object",
       {}},
  };
  // The handler runs on a thread of the server and reads the index that the test's thread moves
  // on, so both take this lock.
  std::mutex mutex;
  std::size_t index = 0;
  // One handler answers for the whole table: it looks up the current row at each request, so
  // nothing is registered again between rows.
  server.on("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    res.status = cases[index].status;
    if (res.status != 204) res.set_content(cases[index].body, "application/json");
  });
  register_updater();
  // The index moves on at the end of the body, under the lock, instead of in the loop header. By
  // then the check has returned, so its request was still answered from the row being tested.
  for (; index < cases.size();) {
    const StatusCase& c = cases[index];
    // The log keeps growing across the rows; the count taken here lets the comparison below see
    // just the lines of this check.
    const auto before = log.lines().size();
    auto checked = Updater(options()).check();
    // The result has three states: an error, a success holding an update, and a success holding
    // nothing, which means there is none.
    const std::string outcome = !checked ? checked.error() : *checked ? "found " + (*checked)->version : "none";
    EXPECT_EQ(outcome, c.outcome) << c.status << " " << c.body;
    auto lines = log.lines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), c.log) << c.body;
    std::lock_guard lock(mutex);
    ++index;
  }
}

TEST_F(UpdateTest, TheRequestCarriesTheFilledInAddressAndTheHeaders) {
  httplib::Headers seen;
  std::string path;
  // The pattern takes whatever the placeholders turn into, so a wrong substitution shows up in the
  // path comparison and not as a 404.
  server.on(R"(/feed/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    seen = req.headers;
    path = req.path;
    // An answer without a release is still a successful check, so no feed document is needed here.
    res.status = 204;
  });
  // The last placeholder is written percent-encoded, with %7B and %7D for the braces, and must be
  // filled in like the plain ones.
  auto checked = Updater(options({server.url("/feed/{{target}}/{{arch}}/{{current_version}}/%7B%7Bbundle_type%7D%7D/latest.json")})).check();
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_EQ(path, "/feed/linux/x86_64/0.2.32/appimage/latest.json");
  EXPECT_EQ(seen.find("Accept")->second, "application/json");
  EXPECT_EQ(seen.find("User-Agent")->second, "Vellumo/0.2.32");
}

TEST_F(UpdateTest, TheLastRememberedFailureIsReturnedWhenNoEndpointYieldsARelease) {
  server.on("/bad.json", [](const httplib::Request&, httplib::Response& res) { res.set_content("[", "application/json"); });
  server.on("/missing.json", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  server.on("/good.json", [](const httplib::Request&, httplib::Response& res) { res.set_content(kNewer, "application/json"); });
  // The order matters: the 404 comes last, so the parse error can come back only if a bad status
  // doesn't overwrite a failure remembered earlier.
  auto failed = Updater(options({server.url("/bad.json"), server.url("/missing.json")})).check();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "EOF while parsing a list at line 1 column 1") << "the bad document, not the later 404";

  // A failing endpoint doesn't end the check; the next address is still tried.
  auto second = Updater(options({server.url("/missing.json"), server.url("/good.json")})).check();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((*second)->version, "0.3.0");
}

TEST_F(UpdateTest, HttpsIsRequiredForTheFeedAndEveryRedirect) {
  server.on("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(server.port()) + "/plain.json");
  });
  server.on("/moved.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.url("/final.json"));
  });
  server.on("/final.json", [](const httplib::Request&, httplib::Response& res) { res.set_content(kNewer, "application/json"); });

  auto redirected = Updater(options()).check();
  ASSERT_FALSE(redirected);
  // Only a fragment is compared, which leaves the rest of the transport's wording open.
  EXPECT_NE(redirected.error().find("http"), std::string::npos) << redirected.error();
  EXPECT_EQ(log.lines().back(), "ERROR|vellumo_lib::update|failed to check for updates: " + redirected.error());

  auto plain = Updater(options({"http://127.0.0.1:" + std::to_string(server.port()) + "/latest.json"})).check();
  EXPECT_FALSE(plain);

  // The counterpart to the refusals: a redirect that stays on HTTPS is followed to its document.
  auto moved = Updater(options({server.url("/moved.json")})).check();
  ASSERT_TRUE(moved && *moved) << (moved ? "none" : moved.error());

  // Without the test's CA file, the throw-away certificate is not trusted.
  UpdaterOptions untrusted = options();
  untrusted.ca_file.clear();
  EXPECT_FALSE(Updater(untrusted).check());
}

TEST_F(UpdateTest, AStalledServerAndAnOversizedAnswerEndWithASentence) {
  server.on("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    // Announces 1000 bytes but sends 10 and then waits, so the answer stays incomplete while the
    // connection is open.
    res.set_content_provider(1000, "application/json", [&](size_t, size_t, httplib::DataSink& sink) {
      sink.write("{\"version\"", 10);
      server.wait_for_stop(std::chrono::seconds(20));
      return false;
    });
  });
  const auto started = std::chrono::steady_clock::now();
  auto stalled = Updater(options()).check();
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "The server sent less than 1 KiB per second for 2 s, so the release feed's answer was given up");
  // The server would hold the connection for up to 20 s, so ending within 10 s shows that the
  // client's low-speed limit ended the transfer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  server.on("/huge.json", [](const httplib::Request&, httplib::Response& res) {
    // A chunked answer announces no length, so the limit has to act on the bytes as they arrive.
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      static const std::string block(64 * 1024, ' ');
      // 20 blocks of 64 KiB make 1.25 MiB; the 16th reaches 1 MiB exactly and the 17th goes past
      // it.
      for (int i = 0; i < 20; ++i)
        if (!sink.write(block.data(), block.size())) return false;
      sink.done();
      return true;
    });
  });
  auto huge = Updater(options({server.url("/huge.json")})).check();
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "The release feed's answer is larger than the 1 MiB allowed; it was not taken");
}

TEST_F(UpdateTest, AFindingReplacesThePendingUpdateAndIsAnnouncedEachTime) {
  // What the feed serves next, changed between the checks under the lock; empty stands for a 204.
  std::string body = kNewer;
  std::mutex mutex;
  server.on("/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex);
    if (body.empty()) {
      res.status = 204;
    } else {
      res.set_content(body, "application/json");
    }
  });
  EXPECT_EQ(check_update(sim.app).error(), std::string(kNoUpdater)) << "no updater registered";
  register_updater();
  EXPECT_EQ(pending_update_info(sim.app), std::nullopt);

  auto first = check_update(sim.app);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, (store::UpdateInfo{"0.3.0", "Fixes"}));
  {
    std::lock_guard lock(mutex);
    // The slot must hold this version without its "v", and the empty last argument gives empty
    // notes in place of "Fixes".
    body = feed("v0.4.0-beta.1", "linux-x86_64", "https://h/v.bin", "c2ln", "");
  }
  auto second = check_update(sim.app);
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.4.0-beta.1", ""}));
  {
    std::lock_guard lock(mutex);
    body.clear();
  }
  auto none = check_update(sim.app);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  EXPECT_EQ(pending_update_info(sim.app), (store::UpdateInfo{"0.4.0-beta.1", ""})) << "204 leaves the slot alone";

  std::vector<std::string> payloads;
  // Other events are skipped. Two findings and one 204 must leave exactly two payloads, in the
  // order of the checks.
  for (const auto& e : sim.shell.emitted())
    if (e.event == "update-available") payloads.push_back(commands::testing::compact(e.payload));
  EXPECT_EQ(payloads, (std::vector<std::string>{R"({"notes":"Fixes","version":"0.3.0"})",
                                                R"({"notes":"","version":"0.4.0-beta.1"})"}));
}

TEST_F(UpdateTest, ARequestThatFailsToBeSentIsRemembered) {
  // Relies on nothing listening on port 1 of the loopback interface, so the connection fails
  // before any HTTP status exists.
  UpdaterOptions o = options({"https://127.0.0.1:1/latest.json"});
  auto refused = Updater(o).check();
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error(), "Could not fetch a valid release JSON from the remote");
  // The wording of the failure is the transport's, so the log line is built from the returned
  // error: the same text must be in both, and logged once.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR|vellumo_lib::update|failed to check for updates: " +
                                                   refused.error()}));
}

}  // namespace
}  // namespace vellumo::update::testing
