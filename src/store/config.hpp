#pragma once
// The settings record of config.json and its pack registry entries, with their two
// written forms (the file, pretty; the reply of get_config, compact) and the reader.
// The record validates nothing: it holds every string as given.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/writer.hpp"

namespace vellumo::store {

// One entry of the pack registry.
struct PackMeta {
  std::string name;
  bool locked = false;
  // The pack file: relative to the packs folder when inside it, else absolute; empty
  // when the pack has no file.
  std::string path;
  // Absent means no colour; never stored as empty or null.
  std::optional<std::string> color;
  bool operator==(const PackMeta&) const = default;
};

// The settings; the member initialisers are the defaults (default_config).
struct Config {
  std::string hotkey = "ctrl+alt+v";
  std::vector<PackMeta> packs;
  bool packs_arranged = false;
  std::string theme = "system";
  std::string palette = "instrument";
  std::string density = "comfortable";
  std::string scale = "100";
  std::string font = "system";
  std::string code_font = "cascadia";
  bool popup_seen = false;
  double popup_width = 0;
  double popup_height = 0;
  bool update_check = true;
  std::string update_notified;
  bool operator==(const Config&) const = default;
};

Config default_config();

// Reads the text of config.json (a byte-order mark already removed): object or array
// form, per-key defaults, unknown keys ignored. The error is the reader's message
// with " at line L column C".
std::expected<Config, std::string> deserialize_config(std::string_view text);

// The bytes of config.json: pretty, all fourteen keys in declared order.
std::string config_file_form(const Config& config);
// The reply of get_config: the same, compact.
std::string config_reply_form(const Config& config);
// The same with "hotkeyHeld" last: whether the hotkey it names is registered now,
// which only the running program knows (another program may hold the combination).
std::string config_reply_form(const Config& config, bool hotkey_held);
// A registry list in the compact reply form (the pack commands' reply).
std::string pack_registry_reply_form(const std::vector<PackMeta>& packs);

// Building blocks for replies that embed these records.
void write_config(json::Writer& writer, const Config& config);
void write_pack_meta(json::Writer& writer, const PackMeta& pack);

}  // namespace vellumo::store
