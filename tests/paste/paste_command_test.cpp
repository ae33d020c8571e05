/*
 * Sends paste_snippet through the shell's command handler and the dispatcher, so argument decoding
 * and the JSON form of replies are tested with the engine behind them. The constructor installs
 * the handler, and call() then invokes the command in the popup's name. Effects are read from the
 * simulated desktop and the stored library, and keystrokes appear only after run_all has run the
 * waiting worker.
 */
#include <gtest/gtest.h>

#include "commands/dispatch.hpp"
#include "json/reader.hpp"
#include "paste/paste_engine_fixture.hpp"

namespace vellumo::paste::testing {
namespace {

// paste_snippet as the popup page calls it: decoded, run, answered.
class PasteCommand : public PasteRoad {
 protected:
  PasteCommand() {
    shell.set_command_handler([this](shell::CommandCall& call) { return commands::dispatch_command(app, call); });
  }
  shell::CommandResult call(std::string_view args) {
    // value() throws on malformed JSON, so the bad arguments below are still well-formed.
    auto reply = shell.invoke("popup", "paste_snippet", json::parse(args).value());
    EXPECT_TRUE(reply->handled);
    // A command that never answered becomes the error "unanswered", so the comparison fails with a
    // readable value.
    return reply->result.value_or(std::unexpected(json::Value("unanswered")));
  }
};

TEST_F(PasteCommand, DecodesTheFourArguments) {
  EXPECT_EQ(call(R"({"text":"Fix {clipboard}","paste":true,"id":"p1","autoEnter":true})"), json::Value("pasted"));
  desk.spawner().run_all();
  EXPECT_EQ(desk.keyboard().batches().size(), 2u) << "Ctrl+V, then Enter";
  // The fixture stores p1 with 4 uses, and this paste adds one.
  EXPECT_EQ(library()[0].uses, 5u);

  summon(kEditor);
  EXPECT_EQ(call(R"({"text":"Plain","paste":false,"id":null,"autoEnter":null})"), json::Value("copied"));
  EXPECT_EQ(call(R"({"text":"Plain","paste":true})"), json::Value("pasted"));
  desk.spawner().run_all();
  // Batches add up over the test: two from the first paste, none from the copy, one from this
  // paste.
  EXPECT_EQ(desk.keyboard().batches().size(), 3u) << "no Enter without autoEnter";
}

TEST_F(PasteCommand, ABadArgumentPastesNothing) {
  for (std::string_view args : {R"({"text":"x","paste":true,"id":5})", R"({"text":"x","paste":null})",
                                R"({"text":"x","paste":true,"autoEnter":"yes"})", R"({"paste":true})"}) {
    SCOPED_TRACE(args);
    auto reply = call(args);
    ASSERT_FALSE(reply);
    ASSERT_TRUE(reply.error().is_string());
    EXPECT_TRUE(reply.error().if_string()->starts_with("invalid args `")) << *reply.error().if_string();
  }
  // No snapshot, worker or use count shows that decoding fails before the engine does anything.
  EXPECT_FALSE(snapshot());
  EXPECT_EQ(desk.spawner().started_names().size(), 0u);
  EXPECT_EQ(library()[0].uses, 4u);
}

TEST_F(PasteCommand, AWriteFailureIsTheSentenceAsAString) {
  // A held clipboard makes the write fail; the engine's sentence must come back as a plain JSON
  // string.
  desk.clipboard().set_held(true);
  EXPECT_EQ(call(R"({"text":"x","paste":true})"),
            std::unexpected(json::Value("Couldn't write to the clipboard: The native clipboard is not accessible due "
                                        "to being held by another party.")));
}

}  // namespace
}  // namespace vellumo::paste::testing
