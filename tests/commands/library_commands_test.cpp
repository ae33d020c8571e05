/*
 * Sends library commands to a simulated app and compares the reply, the bytes of snippets.json,
 * the revision counter and the "snippets-changed" events. A test usually puts a library on disk
 * with library_file_holds, which goes round the store, and then calls commands as the "popup" or
 * "main" window with JSON arguments. The revision belongs to the running app and not to the file,
 * so expected numbers depend on the saves made earlier in the same test. Events are read from
 * sim.shell, except where the lock state matters; there a LockObservingShell is attached in front
 * of it.
 */
#include "commands/library_commands.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/command_fixture.hpp"
#include "events/events.hpp"
#include "store/library_store.hpp"
#include "store/os_error.hpp"

namespace vellumo::commands {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The window shell with every event's moment recorded: whether the emitting thread
// held store_lock, and the revision the library had then.
class LockObservingShell final : public shell::Shell {
 public:
  // Equality is defaulted so that a whole vector of records can be compared at once, which checks
  // the number of events, their order, their payloads and the lock state together.
  struct Seen {
    std::string event;
    std::string payload;
    bool under_store_lock;
    bool operator==(const Seen&) const = default;
    // GoogleTest finds this through argument-dependent lookup when a comparison fails; without it
    // a record would be shown as raw bytes.
    friend void PrintTo(const Seen& s, std::ostream* os) {
      *os << s.event << " " << s.payload << (s.under_store_lock ? " (under store_lock)" : " (unlocked)");
    }
  };

  // Both references are kept, not copied, so the inner shell and the state must outlive this
  // object.
  LockObservingShell(shell::Shell& inner, state::AppState& state) : inner_(inner), state_(state) {}

  // The lock is queried before forwarding and on the calling thread, so the answer describes the
  // caller and not something the inner shell does. The event is recorded even if the inner shell
  // then reports an error. It still reaches that shell, so changes_sent goes on working while this
  // one is attached.
  std::expected<void, std::string> emit(std::string_view event, const json::Value& payload) override {
    seen.push_back({std::string(event), compact(payload), state_.store_lock.held_by_this_thread()});
    return inner_.emit(event, payload);
  }
  bool has_window(std::string_view label) override { return inner_.has_window(label); }

  // The rest goes straight through.
  std::expected<int, std::string> run(std::span<const context::WindowConfig> d, shell::Setup s) override {
    return inner_.run(d, std::move(s));
  }
  void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
  void exit(int code) override { inner_.exit(code); }
  bool pump_events(std::chrono::milliseconds max_wait) override { return inner_.pump_events(max_wait); }
  void set_command_handler(shell::CommandHandler h) override { inner_.set_command_handler(std::move(h)); }
  void set_window_event_handler(shell::WindowEventHandler h) override {
    inner_.set_window_event_handler(std::move(h));
  }
  std::expected<void, std::string> build_window(const context::WindowConfig& d,
                                                std::vector<shell::InitScript> s) override {
    return inner_.build_window(d, std::move(s));
  }
  std::expected<void, std::string> show(std::string_view l) override { return inner_.show(l); }
  std::expected<void, std::string> hide(std::string_view l) override { return inner_.hide(l); }
  std::expected<void, std::string> unminimize(std::string_view l) override { return inner_.unminimize(l); }
  std::expected<void, std::string> set_focus(std::string_view l) override { return inner_.set_focus(l); }
  std::expected<void, std::string> destroy(std::string_view l) override { return inner_.destroy(l); }
  std::expected<bool, std::string> is_visible(std::string_view l) override { return inner_.is_visible(l); }
  std::expected<bool, std::string> is_focused(std::string_view l) override { return inner_.is_focused(l); }
  std::expected<shell::PhysicalPosition, std::string> outer_position(std::string_view l) override {
    return inner_.outer_position(l);
  }
  std::expected<shell::PhysicalSize, std::string> outer_size(std::string_view l) override {
    return inner_.outer_size(l);
  }
  std::expected<shell::PhysicalSize, std::string> inner_size(std::string_view l) override {
    return inner_.inner_size(l);
  }
  std::expected<double, std::string> scale_factor(std::string_view l) override { return inner_.scale_factor(l); }
  std::expected<void, std::string> set_position(std::string_view l, shell::PhysicalPosition p) override {
    return inner_.set_position(l, p);
  }
  std::expected<void, std::string> set_size(std::string_view l, shell::LogicalSize s) override {
    return inner_.set_size(l, s);
  }
  std::expected<platform::WindowId, std::string> native_window(std::string_view l) override {
    return inner_.native_window(l);
  }
  std::expected<shell::CursorPosition, std::string> cursor_position() override { return inner_.cursor_position(); }
  std::expected<std::optional<shell::Monitor>, std::string> monitor_from_point(double x, double y) override {
    return inner_.monitor_from_point(x, y);
  }
  bool primary_button_down() override { return inner_.primary_button_down(); }
  // Forwarded without a record: only events sent through emit appear in seen.
  std::expected<void, std::string> emit_to(std::string_view l, std::string_view e, const json::Value& p) override {
    return inner_.emit_to(l, e, p);
  }
  std::expected<void, std::string> create_tray(shell::TrayConfig c) override {
    return inner_.create_tray(std::move(c));
  }
  bool has_tray(std::string_view id) override { return inner_.has_tray(id); }
  bool tray_host_present() override { return inner_.tray_host_present(); }
  void set_color_scheme(shell::ColorScheme scheme) override { inner_.set_color_scheme(scheme); }
  void paste_started() override { inner_.paste_started(); }
  void paste_finished() override { inner_.paste_finished(); }
  std::expected<void, std::string> set_tray_menu(std::string_view id, shell::Menu m) override {
    return inner_.set_tray_menu(id, std::move(m));
  }
  shell::HotkeyService& hotkeys() override { return inner_.hotkeys(); }
  shell::Dialogs& dialogs() override { return inner_.dialogs(); }

  // Holds the events in order of emission. It grows until a test clears it, so a comparison covers
  // everything since the last clear.
  std::vector<Seen> seen;

 private:
  shell::Shell& inner_;
  state::AppState& state_;
};

class LibraryCommands : public CommandTest {
 protected:
  // snippets.json written directly, as an earlier launch left it: the revision stays.
  void library_file_holds(const store::Library& library) {
    // A save leaves exactly this serializer's output on disk, so files written here and files
    // written by a command can be compared byte for byte.
    write_bytes(library_file(), store::serialize_snippet_list(library));
  }
  // Parses the file itself and asks no command, so it shows what was really saved. If parsing
  // fails, the expectation is recorded and an empty library comes back; a following at(0) then
  // throws instead of reading past the end.
  store::Library library_on_disk() {
    auto library = store::deserialize_snippet_list(read_bytes(library_file()));
    EXPECT_TRUE(library) << library.error();
    return library ? *library : store::Library{};
  }
  std::uint64_t revision() { return store::library_revision(sim.app); }

  // The payloads of the "snippets-changed" events sent so far.
  std::vector<std::string> changes_sent() {
    // Payloads are kept as compact JSON text, so revision 5 appears as "5". The list reaches back
    // to the last clear_emitted.
    std::vector<std::string> out;
    for (const auto& e : sim.shell.emitted())
      if (e.event == events::kSnippetsChangedEvent) out.push_back(compact(e.payload));
    return out;
  }

  // The library of a LibraryReply.
  static store::Library snippets_of(const json::Value& reply) {
    // The list goes back to text and through the store's own deserializer, so the reply has to be
    // readable in the same way as the file. A missing member is passed on as the text null, which
    // avoids dereferencing a null pointer.
    const json::Value* list = reply.find("snippets");
    auto library = store::deserialize_snippet_list(list ? compact(*list) : "null");
    EXPECT_TRUE(library) << compact(reply);
    return library ? *library : store::Library{};
  }
  // A missing revision, or one that is not an unsigned integer, becomes UINT64_MAX. No test here
  // expects that number, so a malformed reply fails the comparison that follows.
  static std::uint64_t revision_of(const json::Value& reply) {
    const json::Value* r = reply.find("revision");
    return r && r->if_u64() ? *r->if_u64() : UINT64_MAX;
  }

  // The files the library commands can change: snippets.json, config.json and the pack files.
  std::vector<std::pair<std::string, std::string>> files() {
    // Names are kept beside the bytes, so a pack file that was added, removed or renamed makes two
    // snapshots differ just as a rewritten one does.
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("snippets.json", read_bytes(library_file()));
    out.emplace_back("config.json", read_bytes(config_file()));
    for (const auto& name : entries(packs())) out.emplace_back(name, read_bytes(packs() / name));
    return out;
  }
};

// Both reads report revision 0: neither the built-in library nor a file placed on disk from
// outside counts as a save.
TEST_F(LibraryCommands, GetSnippetsRepliesTheFileWithTheRevision) {
  const json::Value seeded = ok("popup", "get_snippets");
  EXPECT_FALSE(snippets_of(seeded).empty()) << "no snippets.json: the built-in library";
  EXPECT_EQ(revision_of(seeded), 0u);
  EXPECT_FALSE(fs::exists(library_file())) << "the seed library is not written by a read";

  library_file_holds({prompt("a", "A")});
  // The whole reply is compared, so a renamed, added or dropped field shows here. Empty and
  // default fields such as group, configValues and pinnedAt are expected to be present.
  EXPECT_EQ(ok("main", "get_snippets"),
            parse(R"({"snippets":[{"id":"a","title":"A","text":"Text of A","tags":[],"pack":"Work","group":"",)"
                  R"("configValues":{},"uses":0,"pinned":false,"pinnedAt":0}],"revision":0})"));
}

// The reply text is kept between reads, but never past a change: each change below is
// made after two reads of the same library, and the next read answers what a fresh
// load of the file says.
TEST_F(LibraryCommands, GetSnippetsKeepsItsTextOnlyWhileNothingChanged) {
  struct Case {
    const char* change;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      // Same length, same moment: only the bytes tell the two files apart.
      {"the file rewritten in place", [this] { library_file_holds({prompt("a", "B")}); }},
      {"a command's save", [this] { ok("popup", "patch_snippet", R"({"id":"a","patch":{"pinned":true}})"); }},
      {"the file removed", [this] { fs::remove(library_file()); }},
      {"the file unreadable", [this] { write_bytes(library_file(), "[{]"); }},
  };
  // Each round first puts the same library back, which undoes the removal or damage left by the
  // round before and gives every case the same starting text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    library_file_holds({prompt("a", "A")});
    const auto first = get_snippets_text(sim.app);
    const auto again = get_snippets_text(sim.app);
    ASSERT_TRUE(first && again);
    // This compares addresses, not text. Both handles are still held, so equal pointers mean one
    // shared string and cannot come from memory that was freed and used again.
    EXPECT_EQ(first->get(), again->get()) << "an unchanged library is not written again";

    c.make();
    const auto after = get_snippets_text(sim.app);
    // Damaged JSON such as "[{]" still has to give a reply here. A file that is not valid UTF-8 is
    // refused instead, as the last test in this group shows.
    ASSERT_TRUE(after);
    const auto fresh = get_snippets(sim.app);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(**after, store::library_reply_json(*fresh));
    // Guards the comparison above: if a change left the reply as it was, a stale text would equal
    // the fresh one and the case would prove nothing.
    EXPECT_NE(**after, **first);
  }
}

TEST_F(LibraryCommands, AStaleSaveIsRefusedAndWritesNothing) {
  sim.build_manager();
  library_file_holds({prompt("a", "A")});
  // This save moves the revision from 0 to 1, so that there is an older number to send. With a
  // manager open it also announces itself, which is why the emitted events are cleared before the
  // refusals are tried.
  ok("popup", "add_snippet", R"({"snippet":{"id":"b","title":"B","text":"x","pack":"Home"}})");
  ASSERT_EQ(revision(), 1u);
  const auto before = files();
  sim.shell.clear_emitted();

  // With the library at revision 1, a base of 0 is too old, 2 is too new and the last is the
  // largest 64-bit value. All three are refused, so the rule is equality and not "at least as
  // new". The number is spliced in as text so that it reaches the parser with every digit.
  for (const char* base : {"0", "2", "18446744073709551615"}) {
    const std::string args = std::string(R"({"snippets":[{"id":"c","title":"C","text":"y","pack":"Other"}],)") +
                             R"("baseRevision":)" + base + "}";
    // The refusal carries the current revision, 1, and not the base that was sent.
    EXPECT_EQ(refused("popup", "save_snippets", args), parse(R"({"kind":"stale","revision":1})")) << base;
  }
  EXPECT_EQ(files(), before) << "library, settings and pack files keep their bytes";
  EXPECT_EQ(revision(), 1u);
  EXPECT_TRUE(changes_sent().empty());
}

TEST_F(LibraryCommands, ASaveWithoutARevisionIsNotComparedAndKeepsTheListAsSent) {
  library_file_holds({prompt("a", "A")});
  ok("popup", "delete_snippet", R"({"id":"a"})");  // the library changed since the manager read it
  ASSERT_EQ(revision(), 1u);

  // Sent as is: duplicate ids and order kept, nothing merged with what the file held.
  const store::Library sent = {prompt("x", "Second"), prompt("x", "First"), prompt("y", "Other", "Home")};
  // Parsing and compacting drops the file's layout, so the list can be embedded in the argument
  // text while its order and duplicates stay.
  const std::string list = compact(parse(store::serialize_snippet_list(sent)));
  // A missing baseRevision and an explicit null behave alike: both saves are accepted, taking the
  // revision from 1 to 2 and then to 3.
  EXPECT_EQ(ok("main", "save_snippets", R"({"snippets":)" + list + "}"), json::Value(2u));
  EXPECT_EQ(ok("main", "save_snippets", R"({"baseRevision":null,"snippets":)" + list + "}"), json::Value(3u));
  EXPECT_EQ(read_bytes(library_file()), store::serialize_snippet_list(sent));
}

// Each accepted save replies with the number to send as the next base: base 0 gives 1, and base 1
// gives 2. A window can therefore save repeatedly without reading in between.
TEST_F(LibraryCommands, AMatchingSaveRepliesTheNextRevisionAndBringsThePackFilesInStep) {
  library_file_holds({prompt("a", "A")});
  EXPECT_EQ(ok("main", "save_snippets",
               R"({"baseRevision":0,"snippets":[{"id":"a","title":"A","text":"one","pack":"Work"}]})"),
            json::Value(1u));
  EXPECT_EQ(entries(packs()), (std::vector<std::string>{"work.json"}));
  // Pins the pack file's layout: two-space indentation, keys in alphabetical order and no newline
  // at the end. The snippet's id, use count and pin do not appear in it.
  EXPECT_EQ(read_bytes(packs() / "work.json"),
            "{\n  \"name\": \"Work\",\n  \"prompts\": [\n    {\n      \"tags\": [],\n      \"text\": \"one\",\n"
            "      \"title\": \"A\"\n    }\n  ]\n}");

  EXPECT_EQ(ok("main", "save_snippets",
               R"({"baseRevision":1,"snippets":[{"id":"a","title":"A","text":"two","pack":"Work"}]})"),
            json::Value(2u));
  EXPECT_NE(read_bytes(packs() / "work.json").find("\"two\""), std::string::npos);
}

// Every successful write of snippets.json, whoever makes it, moves the revision by one;
// reads, changes of unknown ids and refusals do not.
TEST_F(LibraryCommands, EverySuccessfulWriteRaisesTheRevisionAndNothingElseDoes) {
  sim.build_popup();
  library_file_holds({prompt("a", "A"), prompt("b", "B")});
  // The steps share one app and build on each other, and revision_after is the absolute value.
  // Inserting a step that writes shifts the number in every later row, and also the baseRevision
  // that a save must send.
  struct Step {
    const char* window;
    const char* name;
    const char* args;
    std::uint64_t revision_after;
  };
  // An empty patch of a known id still writes, taking the revision from 2 to 3, while the same
  // command with an unknown id leaves it at 3. What counts is whether the file was written, not
  // whether its content differs.
  const Step steps[] = {
      {"popup", "get_snippets", "{}", 0},
      {"popup", "add_snippet", R"({"snippet":{"id":"c","title":"C","text":"z"}})", 1},
      {"main", "update_snippet",
       R"({"id":"a","edit":{"title":"A2","text":"t","tags":[],"pack":"Work","group":"","configValues":{}}})", 2},
      {"main", "update_snippet",
       R"({"id":"nope","edit":{"title":"A2","text":"t","tags":[],"pack":"Work","group":"","configValues":{}}})", 2},
      {"popup", "patch_snippet", R"({"id":"a","patch":{}})", 3},
      {"popup", "patch_snippet", R"({"id":"nope","patch":{"pinned":true}})", 3},
      {"popup", "delete_snippet", R"({"id":"nope"})", 3},
      {"popup", "delete_snippet", R"({"id":"c"})", 4},
      {"main", "save_snippets", R"({"baseRevision":4,"snippets":[{"id":"a","title":"A","text":"t"}]})", 5},
      {"popup", "paste_snippet", R"({"text":"t","paste":false,"id":"a"})", 6},  // the use count
      {"popup", "paste_snippet", R"({"text":"t","paste":false,"id":"nope"})", 6},
      {"main", "save_snippets", R"({"baseRevision":5,"snippets":[]})", 6},  // stale after the use count
  };
  for (const auto& step : steps) {
    // Uses call instead of ok because the last step is meant to be refused; here only the revision
    // decides whether a step passes.
    const auto answer = call(step.window, step.name, step.args);
    EXPECT_EQ(revision(), step.revision_after) << step.name << " " << step.args;
    // Replies without this member are skipped, such as the bare number that save_snippets returns.
    if (answer && answer->find("revision")) {
      EXPECT_EQ(revision_of(*answer), step.revision_after) << step.name;
    }
  }
  // The save at revision 5 sent no use count, so this 1 comes from the one paste with a known id.
  // The paste of "nope" and the stale save after it added and removed nothing.
  EXPECT_EQ(library_on_disk().at(0).uses, 1u);
}

TEST_F(LibraryCommands, SnippetsChangedGoesOnlyToAManagerAndOnlyForOtherWindowsChanges) {
  library_file_holds({prompt("a", "A"), prompt("b", "B"), prompt("c", "C")});
  struct Change {
    const char* name;
    const char* args;
  };
  // The order lets the list run several times: "d" is added before it is deleted, and the closing
  // save leaves "a" and "b" in place, so the next round finds its targets again. That save sends
  // no baseRevision and so cannot be stale.
  const Change changes[] = {
      {"add_snippet", R"({"snippet":{"id":"d","title":"D","text":"z"}})"},
      {"update_snippet",
       R"({"id":"a","edit":{"title":"A2","text":"t","tags":[],"pack":"Work","group":"","configValues":{}}})"},
      {"patch_snippet", R"({"id":"b","patch":{"pinned":true}})"},
      {"delete_snippet", R"({"id":"d"})"},
      {"save_snippets", R"({"snippets":[{"id":"a","title":"A","text":"t"},{"id":"b","title":"B","text":"u"}]})"},
  };
  // A failed ASSERT returns only from this lambda, so the rest of that round is skipped while the
  // test itself goes on.
  auto run_all = [&](const char* window) {
    for (const auto& c : changes) ASSERT_TRUE(call(window, c.name, c.args)) << c.name;
  };

  run_all("popup");
  EXPECT_TRUE(changes_sent().empty()) << "no manager window";

  LockObservingShell observed(sim.shell, sim.state);
  sim.app.attach_shell(observed);
  sim.build_manager();
  run_all("main");
  EXPECT_TRUE(changes_sent().empty()) << "the manager's own changes";

  // The two rounds before this made five saves each, so the value is 10 and the popup's round is
  // expected to announce 11 to 15. Reading it here keeps the test independent of that total.
  const std::uint64_t before = revision();
  run_all("popup");
  std::vector<LockObservingShell::Seen> expected;
  for (std::uint64_t r = before + 1; r <= before + 5; ++r)
    expected.push_back({"snippets-changed", std::to_string(r), true});
  // seen has not been cleared since the shell was attached, so equality also proves that the
  // manager's own round sent no event of any name through emit.
  EXPECT_EQ(observed.seen, expected) << "each with its own save's revision, sent under store_lock";

  // A change that writes nothing announces nothing.
  observed.seen.clear();
  // The two calls end differently: deleting an unknown id succeeds without a write, while the
  // stale save is an error. Neither may announce anything.
  ASSERT_TRUE(call("popup", "delete_snippet", R"({"id":"nope"})"));
  ASSERT_FALSE(call("popup", "save_snippets", R"({"baseRevision":0,"snippets":[]})")) << "stale";
  EXPECT_TRUE(observed.seen.empty());
}

TEST_F(LibraryCommands, PinningKeepsAnEarlierPinTimeAndUnpinningClearsIt) {
  // The table stores these moments as system_clock::time_point. Converting nanosecond offsets to
  // it implicitly compiles only where that clock counts nanoseconds, as it does in libstdc++.
  const auto epoch = std::chrono::system_clock::time_point{};
  const auto noon = epoch + 1741348800s + 987654321ns;  // 2025-03-07 12:00:00.987654321 UTC
  struct Case {
    bool pinned;
    std::uint64_t pinned_at;
    const char* patch;
    std::chrono::system_clock::time_point wall;
    bool pinned_after;
    std::uint64_t pinned_at_after;
  };
  // Pin times are whole milliseconds, cut off and not rounded: noon plus 987654321 ns ends in 987,
  // and 1999999 ns gives 1. A new time is taken only when the stored one is 0, so 111 and 222
  // survive. A null pinned acts like an absent one and leaves both fields alone.
  const Case cases[] = {
      {false, 0, R"({"pinned":true})", noon, true, 1741348800987},
      {false, 0, R"({"pinned":true})", epoch + 1999999ns, true, 1},
      {false, 0, R"({"pinned":true})", epoch - 1ns, true, 0},  // a clock before 1970
      {true, 111, R"({"pinned":true})", noon, true, 111},
      {false, 222, R"({"pinned":true})", noon, true, 222},  // an old pin time is kept
      {true, 333, R"({"pinned":false})", noon, false, 0},
      {true, 444, R"({})", noon, true, 444},
      {true, 555, R"({"pinned":null})", noon, true, 555},
  };
  for (const auto& c : cases) {
    store::Snippet s = prompt("a", "A");
    s.pinned = c.pinned;
    s.pinned_at = c.pinned_at;
    library_file_holds({s, prompt("b", "B")});
    sim.desk.clock().set_wall(c.wall);
    // All cases share one app and each of them saves, so the revision climbs from case to case and
    // has to be read afresh.
    const std::uint64_t before = revision();
    const json::Value reply = ok("popup", "patch_snippet", std::string(R"({"id":"a","patch":)") + c.patch + "}");
    const store::Snippet after = snippets_of(reply).at(0);
    EXPECT_EQ(after.pinned, c.pinned_after) << c.pinned_at << " " << c.patch;
    EXPECT_EQ(after.pinned_at, c.pinned_at_after) << c.pinned_at << " " << c.patch;
    EXPECT_EQ(library_on_disk().at(0), after) << "saved as replied";
    EXPECT_EQ(revision(), before + 1) << "saved even when nothing changed";
  }
}

TEST_F(LibraryCommands, AddReplacesInPlaceAndDeleteRemovesEveryDuplicate) {
  // The old record gets a use count and a pin so that merging would show: the new record sends
  // uses 1 and no pin, and nothing of the 9 or the 7 may remain.
  store::Snippet old = prompt("a", "Old");
  old.uses = 9;
  old.pinned = true;
  old.pinned_at = 7;
  library_file_holds({old, prompt("b", "B"), prompt("a", "Duplicate")});

  const json::Value added =
      ok("popup", "add_snippet", R"({"snippet":{"id":"a","title":"New","text":"n","pack":"Work","uses":1}})");
  store::Snippet expected = prompt("a", "New");
  expected.text = "n";
  expected.uses = 1;
  // Only the first record with the id is replaced. The later "Duplicate" stays where it is, which
  // gives the delete below two records to remove.
  const store::Library after_add = {expected, prompt("b", "B"), prompt("a", "Duplicate")};
  EXPECT_EQ(snippets_of(added), after_add) << "uses and pin from the new record, in place";

  ok("popup", "add_snippet", R"({"snippet":{"id":"c","title":"C","text":"c","pack":"Work"}})");
  EXPECT_EQ(library_on_disk().size(), 4u) << "a new id is appended";

  const json::Value deleted = ok("popup", "delete_snippet", R"({"id":"a"})");
  store::Snippet c = prompt("c", "C");
  c.text = "c";
  // Both records with id "a" are gone and the other two keep their order, so deleting goes by id
  // over the whole list and does not stop at the first match.
  EXPECT_EQ(snippets_of(deleted), (store::Library{prompt("b", "B"), c}));
  EXPECT_EQ(library_on_disk(), snippets_of(deleted));
}

TEST_F(LibraryCommands, ALockedLibraryRefusesEveryChangeButStillReads) {
  sim.build_manager();
  library_file_holds({prompt("a", "A")});
  sim.state.library_locked = true;
  const std::string sentence(store::kLibraryLockedSentence);
  struct Change {
    const char* name;
    const char* args;
  };
  // save_snippets is absent from this table because its refusal has another shape: these four
  // answer with the bare sentence, while it answers with an object.
  const Change changes[] = {
      {"add_snippet", R"({"snippet":{"id":"d","title":"D","text":"z"}})"},
      {"update_snippet",
       R"({"id":"a","edit":{"title":"A2","text":"t","tags":[],"pack":"Work","group":"","configValues":{}}})"},
      {"patch_snippet", R"({"id":"a","patch":{"pinned":true}})"},
      {"delete_snippet", R"({"id":"a"})"},
  };
  const auto before = files();
  for (const auto& c : changes) EXPECT_EQ(refused("popup", c.name, c.args), json::Value(sentence)) << c.name;
  // A refused save names its kind, so "failed" can be told from "stale". The base of 0 sent below
  // equals the current revision, so it is the lock that refuses here and not the revision check.
  json::Object failed;
  failed.insert_or_assign("kind", "failed");
  failed.insert_or_assign("message", sentence);
  EXPECT_EQ(refused("popup", "save_snippets", R"({"baseRevision":0,"snippets":[]})"), json::Value(failed));

  EXPECT_EQ(files(), before);
  EXPECT_EQ(revision(), 0u);
  EXPECT_TRUE(changes_sent().empty());
  EXPECT_EQ(snippets_of(ok("main", "get_snippets")), (store::Library{prompt("a", "A")}));
}

TEST_F(LibraryCommands, AFailedWriteLeavesTheRevisionSoTheSameSaveIsAcceptedLater) {
  library_file_holds({prompt("a", "A")});
  const std::string save = R"({"baseRevision":0,"snippets":[{"id":"a","title":"A","text":"new"}]})";
  {
    // The inner scope ends the refusal before the file is inspected and the save is tried again.
    store::ScopedFileCalls refusing(refusing_writes_under(data(), EACCES));
    json::Object failed;
    failed.insert_or_assign("kind", "failed");
    // The error names snippets.json.tmp because that is the file whose writing is refused;
    // snippets.json still holds the old library afterwards.
    const std::string denied = (data() / "snippets.json.tmp").string() + ": " + store::os_error_text(EACCES);
    failed.insert_or_assign("message", denied);
    EXPECT_EQ(refused("main", "save_snippets", save), json::Value(failed));
    EXPECT_EQ(refused("popup", "delete_snippet", R"({"id":"a"})"), json::Value(denied));
  }
  EXPECT_EQ(revision(), 0u);
  EXPECT_EQ(library_on_disk(), (store::Library{prompt("a", "A")}));
  EXPECT_TRUE(entries(packs()).empty()) << "no pack file after a failed save";

  // Pack files that cannot be written never fail the save that came before them.
  store::ScopedFileCalls refusing(refusing_writes_under(packs(), EACCES));
  // The argument text is the one refused above. Its base of 0 still matches because neither failed
  // write moved the revision, and the reply is 1 although no pack file can be written.
  EXPECT_EQ(ok("main", "save_snippets", save), json::Value(1u));
  EXPECT_EQ(library_on_disk().at(0).text, "new");
}

TEST_F(LibraryCommands, AnUnreadableLibraryFailsTheCommandsBeforeAnyChange) {
  // These are the first two bytes of the three-byte UTF-8 byte order mark. The sequence is cut
  // short, so the file is not valid UTF-8.
  write_bytes(library_file(), "\xEF\xBB");
  const json::Value reason(store::read_failure(library_file(), store::kInvalidUtf8));
  EXPECT_EQ(refused("popup", "get_snippets"), reason);
  // The command has to load the library before it can add to it. That load fails with the same
  // reason as the plain read, so the damaged file is not overwritten and the revision stays at 0.
  EXPECT_EQ(refused("popup", "add_snippet", R"({"snippet":{"id":"d","title":"D","text":"z"}})"), reason);
  EXPECT_EQ(read_bytes(library_file()), "\xEF\xBB");
  EXPECT_EQ(revision(), 0u);
}

}  // namespace
}  // namespace vellumo::commands
