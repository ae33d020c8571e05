#include "store/snippet.hpp"

#include <utility>

#include "json/reader.hpp"
#include "store/snippet_record.hpp"

namespace vellumo::store {

using json::Presence;
using json::Reader;

const json::Record<Snippet>& snippet_record() {
  static const json::Record<Snippet> record{
      "Snippet",
      {
          {"id", [](Reader& r, Snippet& s) { return r.read_string(s.id); }, Presence::required},
          {"title", [](Reader& r, Snippet& s) { return r.read_string(s.title); }, Presence::required},
          {"text", [](Reader& r, Snippet& s) { return r.read_string(s.text); }, Presence::required},
          {"tags", [](Reader& r, Snippet& s) { return json::read_string_list(r, s.tags); }},
          {"pack", [](Reader& r, Snippet& s) { return r.read_string(s.pack); }},
          {"group", [](Reader& r, Snippet& s) { return r.read_string(s.group); }},
          {"configValues", [](Reader& r, Snippet& s) { return json::read_string_map(r, s.config_values); }},
          {"category", [](Reader& r, Snippet& s) { return r.read_string(s.category); }},
          {"uses", [](Reader& r, Snippet& s) { return r.read_u64(s.uses); }},
          {"pinned", [](Reader& r, Snippet& s) { return r.read_bool(s.pinned); }},
          {"pinnedAt", [](Reader& r, Snippet& s) { return r.read_u64(s.pinned_at); }},
          {"autoEnter", [](Reader& r, Snippet& s) { return r.read_bool(s.auto_enter); }},
      }};
  return record;
}

void write_snippet(json::Writer& w, const Snippet& s) {
  w.begin_object();
  w.key("id").string(s.id);
  w.key("title").string(s.title);
  w.key("text").string(s.text);
  w.key("tags").begin_array();
  for (const auto& tag : s.tags) w.string(tag);
  w.end_array();
  w.key("pack").string(s.pack);
  w.key("group").string(s.group);
  w.key("configValues").begin_object();
  for (const auto& [name, value] : s.config_values) w.key(name).string(value);
  w.end_object();
  w.key("uses").integer(s.uses);
  w.key("pinned").boolean(s.pinned);
  w.key("pinnedAt").integer(s.pinned_at);
  if (s.auto_enter) w.key("autoEnter").boolean(true);
  w.end_object();
}

namespace {

// About the size of the file: every string once, plus the keys and the layout around
// them (about 200 bytes a prompt in the pretty layout), plus a little for escapes.
std::size_t expected_file_size(const Library& library) {
  std::size_t bytes = 16;
  for (const auto& s : library) {
    bytes += 256 + s.id.size() + s.title.size() + s.text.size() + s.pack.size() + s.group.size();
    for (const auto& tag : s.tags) bytes += 8 + tag.size();
    for (const auto& [name, value] : s.config_values) bytes += 16 + name.size() + value.size();
  }
  return bytes + bytes / 16;
}

}  // namespace

std::string serialize_snippet_list(const Library& library) {
  json::Writer w(json::Style::pretty);
  w.reserve(expected_file_size(library));
  w.begin_array();
  for (const auto& s : library) write_snippet(w, s);
  w.end_array();
  return w.take();
}

std::expected<Library, std::string> deserialize_snippet_list(std::string_view text) {
  return json::from_text<Library>(text, [](Reader& r, Library& library) {
    return r.read_sequence([&](Reader& element) { return element.read_record(library.emplace_back(), snippet_record()); });
  });
}

SalvagedLibrary salvage_snippet_list(std::string_view text) {
  SalvagedLibrary salvaged;
  // Each element is read as a value first, so one that is not a prompt record (a
  // missing title, a field of the wrong kind) is passed over instead of ending the read.
  auto whole = json::read_text(text, [&](Reader& r) {
    return r.read_sequence([&](Reader& element) {
      json::Value value;
      if (!element.read_any(value)) return false;
      auto record = json::from_value<Snippet>(
          value, [](Reader& v, Snippet& s) { return v.read_record(s, snippet_record()); });
      if (record)
        salvaged.records.push_back(std::move(*record));
      else
        ++salvaged.unreadable_records;
      return true;
    });
  });
  // An empty file lost nothing past a point: it held nothing.
  salvaged.cut_short = !whole && text.find_first_not_of(" \t\r\n") != std::string_view::npos;
  return salvaged;
}

}  // namespace vellumo::store
