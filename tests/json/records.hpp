#pragma once
// Small records in the shapes the program's files and command arguments use, so that
// the reader's record rules can be pinned here without the store module.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/reader.hpp"

namespace vellumo::json::testing {

struct Pack {
  std::string name;
  bool locked = false;
  std::string path;
  std::optional<std::string> color;
};

inline const Record<Pack> kPack{"PackMeta", {
    {"name", [](Reader& r, Pack& p) { return r.read_string(p.name); }, Presence::required},
    {"locked", [](Reader& r, Pack& p) { return r.read_bool(p.locked); }},
    {"path", [](Reader& r, Pack& p) { return r.read_string(p.path); }},
    {"color", [](Reader& r, Pack& p) { return r.read_string(p.color.emplace()); },
     Presence::optional, Null::means_absent},
}};

// Four fields of the settings record, enough for every rule the reader owns.
struct Settings {
  std::string hotkey = "ctrl+alt+v";
  std::vector<Pack> packs;
  double popupWidth = 0;
  bool updateCheck = true;
};

inline const Record<Settings> kSettings{"Config", {
    {"hotkey", [](Reader& r, Settings& s) { return r.read_string(s.hotkey); }},
    {"packs", [](Reader& r, Settings& s) {
       return r.read_sequence([&](Reader& e) { return e.read_record(s.packs.emplace_back(), kPack); });
     }},
    {"popupWidth", [](Reader& r, Settings& s) { return r.read_f64(s.popupWidth); }},
    {"updateCheck", [](Reader& r, Settings& s) { return r.read_bool(s.updateCheck); }},
}};

struct Prompt {
  std::string id, title, text;
  std::vector<std::string> tags;
  std::map<std::string, std::string> configValues;
  std::uint64_t uses = 0;
  bool pinned = false;
};

inline const Record<Prompt> kPrompt{"Snippet", {
    {"id", [](Reader& r, Prompt& p) { return r.read_string(p.id); }, Presence::required},
    {"title", [](Reader& r, Prompt& p) { return r.read_string(p.title); }, Presence::required},
    {"text", [](Reader& r, Prompt& p) { return r.read_string(p.text); }, Presence::required},
    {"tags", [](Reader& r, Prompt& p) { return read_string_list(r, p.tags); }},
    {"configValues", [](Reader& r, Prompt& p) { return read_string_map(r, p.configValues); }},
    {"uses", [](Reader& r, Prompt& p) { return r.read_u64(p.uses); }},
    {"pinned", [](Reader& r, Prompt& p) { return r.read_bool(p.pinned); }},
}};

// An optional flag: absent or null means no value, yet the array form must hold it.
struct Patch {
  std::optional<bool> pinned;
};

inline const Record<Patch> kPatch{"SnippetPatch", {
    {"pinned", [](Reader& r, Patch& p) { return r.read_bool(p.pinned.emplace()); },
     Presence::optional_key, Null::means_absent},
}};

inline auto read_settings(std::string_view text) {
  return from_text<Settings>(text, [](Reader& r, Settings& s) { return r.read_record(s, kSettings); });
}

inline auto read_prompts(std::string_view text) {
  return from_text<std::vector<Prompt>>(text, [](Reader& r, std::vector<Prompt>& list) {
    return r.read_sequence([&](Reader& e) { return e.read_record(list.emplace_back(), kPrompt); });
  });
}

}  // namespace vellumo::json::testing
