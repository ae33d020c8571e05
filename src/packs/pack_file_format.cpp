#include "packs/pack_file_format.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "store/config_store.hpp"
#include "store/read_file.hpp"
#include "text/properties.hpp"
#include "text/utf.hpp"

namespace vellumo::packs {
namespace {

constexpr std::string_view kDraftTitle = "New prompt";

}  // namespace

// Blank: every code point has the Unicode White_Space property (not the pages' wider
// set, which adds U+FEFF).
bool is_blank(std::string_view s) {
  for (std::size_t pos = 0; pos < s.size();)
    if (!text::is_unicode_white_space(text::next_code_point(s, pos))) return false;
  return true;
}

std::vector<PackEntry> pack_export_entries(const store::Library& library, std::string_view name) {
  std::vector<PackEntry> entries;
  for (const auto& s : library)
    if (s.pack == name) entries.push_back({s.group, s.tags, s.text, s.title});
  return entries;
}

std::string render_pack_file(std::string_view name, std::span<const PackEntry> entries) {
  json::Writer w(json::Style::pretty);
  w.begin_object();
  w.key("name").string(name);
  w.key("prompts").begin_array();
  for (const auto& e : entries) {
    w.begin_object();
    if (!e.group.empty()) w.key("group").string(e.group);
    w.key("tags").begin_array();
    for (const auto& tag : e.tags) w.string(tag);
    w.end_array();
    w.key("text").string(e.text);
    w.key("title").string(e.title);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

std::optional<std::string> read_pack_name(const std::filesystem::path& path) {
  auto bytes = store::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  auto value = json::parse(store::skip_byte_order_mark(*bytes));
  if (!value) return std::nullopt;
  const json::Value* name = value->find("name");
  const std::string* text = name ? name->if_string() : nullptr;
  if (!text) return std::nullopt;
  return *text;
}

bool is_untouched_draft(const store::Snippet& snippet) {
  return snippet.title == kDraftTitle && is_blank(snippet.text) && snippet.uses == 0;
}

bool is_draft_entry(const json::Value& element) {
  if (!element.is_object()) return false;
  const json::Value* title = element.find("title");
  if (!title || !title->if_string() || *title->if_string() != kDraftTitle) return false;
  const json::Value* text = element.find("text");
  const std::string* body = text ? text->if_string() : nullptr;
  return !body || is_blank(*body);
}

}  // namespace vellumo::packs
