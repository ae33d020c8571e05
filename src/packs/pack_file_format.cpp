/*
 * Turns a pack's prompts into JSON text and reads that text back, with the blank and draft tests
 * used to filter prompts. Both public render functions feed one shared renderer and prompt writer,
 * so entries and library prompts with the same content give the same bytes. Whole-file reads parse
 * for themselves, while the element functions take a value that is already parsed, leaving the
 * walk over "prompts" to the caller. Input of the wrong shape gives an empty result or false, with
 * no reason attached.
 */
#include "packs/pack_file_format.hpp"

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "store/config_store.hpp"
#include "store/read_file.hpp"
#include "text/properties.hpp"
#include "text/utf.hpp"

namespace vellumo::packs {
namespace {

// Shared by the library-side and the file-side draft test, so both agree on the title. The match
// is exact.
constexpr std::string_view kDraftTitle = "New prompt";

}  // namespace

// Blank: every code point has the Unicode White_Space property (not the pages' wider
// set, which adds U+FEFF).
bool is_blank(std::string_view s) {
  // The loop has no step of its own: next_code_point moves pos on. An empty text never enters it
  // and counts as blank.
  for (std::size_t pos = 0; pos < s.size();)
    if (!text::is_unicode_white_space(text::next_code_point(s, pos))) return false;
  return true;
}

std::vector<PackEntry> pack_export_entries(const store::Library& library, std::string_view name) {
  std::vector<PackEntry> entries;
  // The values follow the field order of PackEntry. Three of them are plain strings, so swapping
  // two would still compile.
  for (const auto& s : library)
    if (s.pack == name) entries.push_back({s.group, s.tags, s.text, s.title});
  return entries;
}

namespace {

// The file around its prompts; `write_prompts(writer)` writes the list's elements.
template <class WritePrompts>
std::string render_file(std::string_view name, std::size_t expected_size, WritePrompts&& write_prompts) {
  json::Writer w(json::Style::pretty);
  // Only an estimate to limit regrowth; the text may turn out longer or shorter.
  w.reserve(expected_size);
  w.begin_object();
  w.key("name").string(name);
  w.key("prompts").begin_array();
  write_prompts(w);
  w.end_array();
  w.end_object();
  return w.take();
}

void write_prompt(json::Writer& w, const std::string& group, const std::vector<std::string>& tags,
                  const std::string& text, const std::string& title) {
  w.begin_object();
  // An empty group is left out but empty tags still give a list. Reading treats both as optional,
  // so either way the entry comes back equal.
  if (!group.empty()) w.key("group").string(group);
  w.key("tags").begin_array();
  for (const auto& tag : tags) w.string(tag);
  w.end_array();
  w.key("text").string(text);
  w.key("title").string(title);
  w.end_object();
}

// About a prompt's share of the file: its texts and the layout around them.
std::size_t expected_prompt_size(const std::string& group, const std::vector<std::string>& tags,
                                 const std::string& text, const std::string& title) {
  // The sixteenth of the text leaves room for escapes. With no group, a text of 160 bytes, a title
  // of 10 and one tag of 4, this gives 96 + 160 + 10 + 10, then 16 for the tag: 292.
  std::size_t bytes = 96 + group.size() + text.size() + text.size() / 16 + title.size();
  for (const auto& tag : tags) bytes += 12 + tag.size();
  return bytes;
}

}  // namespace

std::string render_pack_file(std::string_view name, std::span<const PackEntry> entries) {
  std::size_t expected = 64 + name.size();
  for (const auto& e : entries) expected += expected_prompt_size(e.group, e.tags, e.text, e.title);
  return render_file(name, expected, [&](json::Writer& w) {
    for (const auto& e : entries) write_prompt(w, e.group, e.tags, e.text, e.title);
  });
}

// The pointers must not be null, and each prompt is written whatever its own pack says, so the
// caller does the filtering.
std::string render_pack_file_from(std::string_view name, std::span<const store::Snippet* const> prompts) {
  std::size_t expected = 64 + name.size();
  for (const auto* s : prompts) expected += expected_prompt_size(s->group, s->tags, s->text, s->title);
  return render_file(name, expected, [&](json::Writer& w) {
    for (const auto* s : prompts) write_prompt(w, s->group, s->tags, s->text, s->title);
  });
}

std::optional<std::string> read_pack_name(const std::filesystem::path& path) {
  auto bytes = store::read_file_bytes(path);
  if (!bytes) return std::nullopt;
  auto value = json::parse(store::skip_byte_order_mark(*bytes));
  if (!value) return std::nullopt;
  const json::Value* name = value->find("name");
  const std::string* text = name ? name->if_string() : nullptr;
  // An empty or blank name is still a text and is returned as it stands; a fallback name is up to
  // the caller.
  if (!text) return std::nullopt;
  return *text;
}

bool is_untouched_draft(const store::Snippet& snippet) {
  return snippet.title == kDraftTitle && is_blank(snippet.text) && snippet.uses == 0;
}

bool reads_as_pack_file(std::string_view bytes) {
  auto value = json::parse(store::skip_byte_order_mark(bytes));
  const json::Value* prompts = value ? value->find("prompts") : nullptr;
  return prompts && prompts->if_array();
}

std::optional<PackEntry> read_pack_entry(const json::Value& element) {
  if (!element.is_object()) return std::nullopt;
  auto read = json::from_value<PackEntry>(element, [](json::Reader& r, PackEntry& e) {
    // Built once and reused for each element. A missing "text" or "title" fails the read, while a
    // missing "group" or "tags" leaves the field empty.
    static const json::Record<PackEntry> kEntry{
        "PackEntry",
        {
            {"group", [](json::Reader& r, PackEntry& e) { return r.read_string(e.group); }},
            {"tags", [](json::Reader& r, PackEntry& e) { return json::read_string_list(r, e.tags); }},
            {"text", [](json::Reader& r, PackEntry& e) { return r.read_string(e.text); }, json::Presence::required},
            {"title", [](json::Reader& r, PackEntry& e) { return r.read_string(e.title); }, json::Presence::required},
        }};
    return r.read_record(e, kEntry);
  });
  if (!read) return std::nullopt;
  return *read;
}

bool is_draft_entry(const json::Value& element) {
  if (!element.is_object()) return false;
  const json::Value* title = element.find("title");
  if (!title || !title->if_string() || *title->if_string() != kDraftTitle) return false;
  const json::Value* text = element.find("text");
  const std::string* body = text ? text->if_string() : nullptr;
  // A file holds no use count, so this test is looser than is_untouched_draft. An object titled
  // "New prompt" with the number 5 as its text is a draft here, though read_pack_entry would
  // refuse it.
  return !body || is_blank(*body);
}

}  // namespace vellumo::packs
