/*
 * Turns settings into JSON text and back. Reading goes through two static tables that pair each
 * key with the member it fills, the config table handing its "packs" value to the pack table.
 * Writing goes through two shared member writers, so the file form and the replies agree on keys
 * and order. The tables and the writers are separate lists: a new setting needs an entry in both,
 * under the same key.
 */
#include "store/config.hpp"

#include "json/reader.hpp"

namespace vellumo::store {
namespace {

using json::Presence;
using json::Reader;

// Built on the first call and shared afterwards; the lambdas capture nothing, so the table holds
// no state of a particular read. Only "name" is marked required. A null "color" counts as absent,
// so the optional stays empty instead of holding an empty string.
const json::Record<PackMeta>& pack_meta_record() {
  static const json::Record<PackMeta> record{
      "PackMeta",
      {
          {"name", [](Reader& r, PackMeta& p) { return r.read_string(p.name); }, Presence::required},
          {"locked", [](Reader& r, PackMeta& p) { return r.read_bool(p.locked); }},
          {"path", [](Reader& r, PackMeta& p) { return r.read_string(p.path); }},
          {"color", [](Reader& r, PackMeta& p) { return r.read_string(p.color.emplace()); }, Presence::optional,
           json::Null::means_absent},
      }};
  return record;
}

// Clears first, so the result holds only the packs of this array. Each element is appended before
// it is read, so a failed read can leave a partly filled last pack.
bool read_packs(Reader& reader, std::vector<PackMeta>& packs) {
  packs.clear();
  return reader.read_sequence(
      [&](Reader& r) { return r.read_record(packs.emplace_back(), pack_meta_record()); });
}

const json::Record<Config>& config_record() {
  static const json::Record<Config> record{
      "Config",
      {
          {"hotkey", [](Reader& r, Config& c) { return r.read_string(c.hotkey); }},
          {"packs", [](Reader& r, Config& c) { return read_packs(r, c.packs); }},
          {"packsArranged", [](Reader& r, Config& c) { return r.read_bool(c.packs_arranged); }},
          {"theme", [](Reader& r, Config& c) { return r.read_string(c.theme); }},
          {"palette", [](Reader& r, Config& c) { return r.read_string(c.palette); }},
          {"density", [](Reader& r, Config& c) { return r.read_string(c.density); }},
          {"scale", [](Reader& r, Config& c) { return r.read_string(c.scale); }},
          {"font", [](Reader& r, Config& c) { return r.read_string(c.font); }},
          {"codeFont", [](Reader& r, Config& c) { return r.read_string(c.code_font); }},
          {"popupSeen", [](Reader& r, Config& c) { return r.read_bool(c.popup_seen); }},
          {"popupWidth", [](Reader& r, Config& c) { return r.read_f64(c.popup_width); }},
          {"popupHeight", [](Reader& r, Config& c) { return r.read_f64(c.popup_height); }},
          {"updateCheck", [](Reader& r, Config& c) { return r.read_bool(c.update_check); }},
          {"updateNotified", [](Reader& r, Config& c) { return r.read_string(c.update_notified); }},
      }};
  return record;
}

std::string render(const Config& config, json::Style style) {
  json::Writer writer(style);
  write_config(writer, config);
  return writer.take();
}

}  // namespace

Config default_config() { return Config{}; }

// Gives the parsed settings, or an error text in place of them.
std::expected<Config, std::string> deserialize_config(std::string_view text) {
  return json::from_text<Config>(text, [](Reader& r, Config& c) { return r.read_record(c, config_record()); });
}

void write_pack_meta(json::Writer& w, const PackMeta& pack) {
  w.begin_object();
  w.key("name").string(pack.name);
  w.key("locked").boolean(pack.locked);
  w.key("path").string(pack.path);
  // A pack without a color gets no "color" key at all, not a null: its object has just name,
  // locked and path.
  if (pack.color) w.key("color").string(*pack.color);
  w.end_object();
}

namespace {

// Writes the members without the enclosing braces, so a caller can add its own before closing the
// object. Call it only between begin_object and end_object.
void write_config_members(json::Writer& w, const Config& c) {
  w.key("hotkey").string(c.hotkey);
  w.key("packs").begin_array();
  for (const auto& pack : c.packs) write_pack_meta(w, pack);
  w.end_array();
  w.key("packsArranged").boolean(c.packs_arranged);
  w.key("theme").string(c.theme);
  w.key("palette").string(c.palette);
  w.key("density").string(c.density);
  w.key("scale").string(c.scale);
  w.key("font").string(c.font);
  w.key("codeFont").string(c.code_font);
  w.key("popupSeen").boolean(c.popup_seen);
  w.key("popupWidth").number(c.popup_width);
  w.key("popupHeight").number(c.popup_height);
  w.key("updateCheck").boolean(c.update_check);
  w.key("updateNotified").string(c.update_notified);
}

}  // namespace

void write_config(json::Writer& w, const Config& c) {
  w.begin_object();
  write_config_members(w, c);
  w.end_object();
}

std::string config_file_form(const Config& config) { return render(config, json::Style::pretty); }

std::string config_reply_form(const Config& config) { return render(config, json::Style::compact); }

// Adds "hotkeyHeld" after the settings. It is passed in, is no member of Config and has no entry
// in the reading table, so the file form never carries it.
std::string config_reply_form(const Config& config, bool hotkey_held) {
  json::Writer w(json::Style::compact);
  w.begin_object();
  write_config_members(w, config);
  w.key("hotkeyHeld").boolean(hotkey_held);
  w.end_object();
  return w.take();
}

// The bare pack array, with the same objects as under "packs" in the settings; no packs give [].
std::string pack_registry_reply_form(const std::vector<PackMeta>& packs) {
  json::Writer w(json::Style::compact);
  w.begin_array();
  for (const auto& pack : packs) write_pack_meta(w, pack);
  w.end_array();
  return w.take();
}

}  // namespace vellumo::store
