/*
 * Parses the embedded pack texts with strict record tables and turns their prompts into library
 * records, pack by pack in the order of the table. The parsed packs are temporary; the caller owns
 * the resulting list. A text that fails to parse ends the process, so no partial seed library is
 * returned.
 */
#include "store/seed_library.hpp"

#include <cstdio>
#include <cstdlib>

#include "json/reader.hpp"
#include "platform/log.hpp"
#include "store/seed_pack_texts.hpp"
#include "text/case.hpp"

namespace vellumo::store {
namespace {

using json::Presence;
using json::Reader;

// The table is built on the first call and shared afterwards; initialisation of a local static is
// thread-safe.
const json::Record<SeedPrompt>& seed_prompt_record() {
  static const json::Record<SeedPrompt> record{
      "SeedPrompt",
      {
          {"title", [](Reader& r, SeedPrompt& p) { return r.read_string(p.title); }, Presence::required},
          {"tags", [](Reader& r, SeedPrompt& p) { return json::read_string_list(r, p.tags); }},
          {"text", [](Reader& r, SeedPrompt& p) { return r.read_string(p.text); }, Presence::required},
      }};
  return record;
}

const json::Record<SeedPack>& seed_pack_record() {
  static const json::Record<SeedPack> record{
      "SeedPack",
      {
          {"name", [](Reader& r, SeedPack& p) { return r.read_string(p.name); }, Presence::required},
          {"prompts",
           [](Reader& r, SeedPack& p) {
             // The element is appended first and filled in place, so the prompts keep the order of
             // the text.
             return r.read_sequence(
                 [&](Reader& e) { return e.read_record(p.prompts.emplace_back(), seed_prompt_record()); });
           },
           Presence::required},
      }};
  return record;
}

// Reports to both the log and stderr before abort, which runs no destructors.
[[noreturn]] void stop_on_bad_seed_pack(const std::string& error) {
  const std::string message = "a seed pack in packs/ is not a valid pack file: " + error;
  platform::log::error("vellumo_lib::store", message);
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

}  // namespace

// The span views a static array, so it stays valid after the return.
std::span<const SeedPackText> seed_packs() {
  static const SeedPackText packs[] = {
      {kStarterPackText, "starter-"},
      {kClaudeCodePackText, "claude-code-"},
  };
  return packs;
}

std::expected<SeedPack, std::string> deserialize_seed_pack(std::string_view text) {
  return json::from_text<SeedPack>(text, [](Reader& r, SeedPack& p) { return r.read_record(p, seed_pack_record()); });
}

Snippet seed_snippet(std::string_view id_prefix, std::string_view pack_name, const SeedPrompt& prompt) {
  Snippet s;
  s.id = id_prefix;
  // "Fix a Bug" with the prefix "starter-" gives "starter-fix-a-bug". Going byte by byte is sound
  // in UTF-8, where no multi-byte character contains a space byte. Equal titles under one prefix
  // give equal ids.
  for (char c : text::to_lower(prompt.title)) s.id += c == ' ' ? '-' : c;
  s.title = prompt.title;
  s.text = prompt.text;
  for (const auto& tag : prompt.tags) s.tags.push_back(text::to_lower(tag));
  s.pack = pack_name;
  return s;
}

Library seed_library() {
  Library library;
  for (const auto& entry : seed_packs()) {
    auto pack = deserialize_seed_pack(entry.text);
    // Must come before `pack` is dereferenced; the call does not return.
    if (!pack) stop_on_bad_seed_pack(pack.error());
    for (const auto& prompt : pack->prompts) library.push_back(seed_snippet(entry.id_prefix, pack->name, prompt));
  }
  return library;
}

}  // namespace vellumo::store
