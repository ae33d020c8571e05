// The updater's build settings: the feed address rule and the public-key file, checked
// against throw-away key pairs made by minisign for each run.
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "context/app_context.hpp"
#include "context/updater_settings.hpp"

namespace vellumo::context {
namespace {

namespace fs = std::filesystem;

// Tests how a feed address and a minisign public-key file become updater settings. The fixture
// makes a fresh key pair for each of its tests and keeps both files' contents as strings, which
// the tests pass on whole, damaged or swapped to make_updater_settings. The last test needs no
// fixture: it reads the settings built into the program and checks that the application context
// agrees with them.
constexpr std::string_view kFeed = "https://releases.example.test/vellumo/latest.json";

// Binary mode keeps the bytes exact for the size and round-trip checks. A file that cannot be
// opened yields an empty string, not an error.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decoded data is never longer than its base64 text, so a buffer of the text's size is enough
// until len gives the real length.
std::string unbase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // With no end pointer passed, characters left over after the base64 make the call fail too. The
  // variant is the standard alphabet with padding.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return "<not base64>";
  }
  out.resize(len);
  return out;
}

class ThrowAwayKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing tool fails the test instead of skipping it, and a fatal failure in SetUp keeps the
    // test body from running.
    ASSERT_STRNE(VELLUMO_MINISIGN, "") << "minisign is not installed; scripts/install-deps installs it";
    std::string pattern = (fs::temp_directory_path() / "vellumo-keys-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so dir_ can only be taken from pattern
    // afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // -W makes a secret key without a password, and the empty standard input keeps minisign from
    // waiting for an answer. The single quotes hold paths with spaces together.
    const std::string command = std::string("'") + VELLUMO_MINISIGN + "' -G -W -p '" + (dir_ / "k.pub").string() +
                                "' -s '" + (dir_ / "k.key").string() + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "minisign could not make a key pair";
    public_file_ = read(dir_ / "k.pub");
    secret_file_ = read(dir_ / "k.key");
  }
  // Runs after a failed SetUp as well, when dir_ may still be empty.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  std::string public_file_, secret_file_;
};

TEST_F(ThrowAwayKeys, PublicKeyFileBecomesTheBase64OfTheWholeFile) {
  auto settings = make_updater_settings(kFeed, public_file_);
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->endpoint, kFeed);
  // Base64 turns each started group of 3 bytes into 4 characters: 113 bytes make 38 groups, so
  // 152.
  EXPECT_EQ(settings->pubkey.size(), 152u);  // minisign's 113-byte public-key file
  // Decoding must give back the comment line and line breaks too, not just the key.
  EXPECT_EQ(unbase64(settings->pubkey), public_file_);
  EXPECT_TRUE(settings->require_signed_version);
  EXPECT_EQ(settings->install_mode, "passive");

  // Without the final line break, as an editor may save it.
  std::string trimmed = public_file_;
  trimmed.pop_back();
  EXPECT_TRUE(make_updater_settings(kFeed, trimmed));
}

TEST_F(ThrowAwayKeys, RefusesASecretKeyAndAnythingElse) {
  const std::string kNotAKey = "The updater key file is not a minisign public key.";
  // The second line of the file: 42 bytes of algorithm mark, key id and key, which are exactly 56
  // base64 characters without padding.
  const std::string key_line = public_file_.substr(public_file_.find('\n') + 1, 56);
  // The altered rows start from the real key, so each is refused for its own defect. Cutting to 40
  // characters leaves 30 bytes, and adding "AAAA" makes 45. "RU" for "RW" keeps the length but
  // turns the second byte from "d" into "D".
  const std::string bad_files[] = {
      secret_file_,
      "",
      key_line,                                                           // no comment line
      "untrusted comment: x\n",                                           // no key
      "untrusted comment: x\n" + key_line.substr(0, 40) + "\n",           // short key
      "untrusted comment: x\n" + key_line.substr(0, 55) + "!\n",          // not base64
      "untrusted comment: x\nRWQ" + key_line.substr(3) + "AAAA\n",        // too long
      "untrusted comment: x\n" + key_line + "\n" + key_line,              // trailing data
      "untrusted comment: x\nRU" + key_line.substr(2),                    // not an Ed25519 key ("Ed")
  };
  for (const std::string& file : bad_files) {
    auto settings = make_updater_settings(kFeed, file);
    // Stops at the first file accepted, since there is no error to compare then.
    ASSERT_FALSE(settings) << file;
    EXPECT_EQ(settings.error(), kNotAKey);
  }
}

TEST_F(ThrowAwayKeys, FeedMustBeHttpsAndEndInLatestJson) {
  struct Case {
    std::string_view feed;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"https://vellumo.app/latest.json", true},
      {"https://vellumo.app:8443/releases/stable/latest.json", true},
      {"http://vellumo.app/latest.json", false},
      {"HTTPS://vellumo.app/latest.json", false},
      {"ftp://vellumo.app/latest.json", false},
      {"https://vellumo.app/latest.json?x=1", false},
      {"https://vellumo.app/latest.json#top", false},
      {"https://vellumo.app/latest.jsonx", false},
      {"https://vellumo.app/notlatest.json", false},
      {"https://vellumo.app/latest.json/", false},
      {"https:///latest.json", false},
      {"https://latest.json", false},
      {"https://user@vellumo.app/latest.json", false},
      {"https://vellumo.app/my releases/latest.json", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    // The key file is valid in every row, so only the feed can decide the result.
    EXPECT_EQ(make_updater_settings(c.feed, public_file_).has_value(), c.ok) << c.feed;
  }
}

TEST(ConfiguredUpdater, TheBuildsFilesAreUsableAndDecideRegistration) {
  // A build without a public key leaves the updater out; one with a key registers it.
  auto configured = configured_updater_settings();
  // Two layers: the outer result fails when the build's files are unusable, while the inner
  // optional is empty when there is no key, which is no error.
  ASSERT_TRUE(configured) << configured.error();
  const AppContext ctx = context(embedded_assets());
  EXPECT_EQ(ctx.updater.has_value(), configured->has_value());
  // A build without a key passes with these address checks left out.
  if (ctx.updater) {
    EXPECT_TRUE(ctx.updater->endpoint.starts_with("https://"));
    EXPECT_TRUE(ctx.updater->endpoint.ends_with("/latest.json"));
  }
}

}  // namespace
}  // namespace vellumo::context
