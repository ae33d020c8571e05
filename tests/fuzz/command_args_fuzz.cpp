// Any bytes as a page command's argument object: every argument kind is decoded from
// it under its own key. A decoded prompt must read back equal from the object the
// program writes for it; a refusal must be the framed sentence the page is shown.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/arguments.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vellumo::commands {
namespace {

constexpr std::string_view kCommand = "fuzz_command";

template <class D>
void decode(const json::Value& args, const D& decoder) {
  const auto decoded = decode_argument(kCommand, args, decoder);
  if (decoded) return;
  const std::string frame = "invalid args `" + std::string(decoder.key) + "` for command `" + std::string(kCommand) + "`: ";
  if (!decoded.error().starts_with(frame) || decoded.error().size() == frame.size()) std::abort();
}

void check_written_back(const store::Snippet& snippet) {
  json::Writer writer;
  store::write_snippet(writer, snippet);
  const auto value = json::parse(writer.text());
  if (!value) std::abort();
  store::Snippet expected = snippet;
  expected.category.clear();  // read, never written
  const auto again = snippet_arg(*value);
  if (!again || !(*again == expected)) std::abort();
}

}  // namespace
}  // namespace vellumo::commands

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumo::commands;
  namespace json = vellumo::json;
  const auto args = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!args) return 0;
  decode(*args, arg::String{"id"});
  decode(*args, arg::Boolean{"on"});
  decode(*args, arg::Count{"count"});
  decode(*args, arg::StringList{"names"});
  decode(*args, arg::SnippetList{"snippets"});
  decode(*args, arg::SnippetRecord{"snippet"});
  decode(*args, arg::SnippetEditRecord{"edit"});
  decode(*args, arg::SnippetPatchRecord{"patch"});
  decode(*args, arg::UiPrefsRecord{"prefs"});
  decode(*args, arg::OptionalString{"color"});
  decode(*args, arg::OptionalBoolean{"autoEnter"});
  decode(*args, arg::OptionalCount{"baseRevision"});
  if (const json::Value* snippet = args->find("snippet")) {
    if (auto decoded = snippet_arg(*snippet)) check_written_back(*decoded);
  }
  if (const json::Value* list = args->find("snippets")) {
    if (auto decoded = arg::SnippetList::read(*list)) {
      for (const auto& s : *decoded) check_written_back(s);
    }
  }
  return 0;
}
