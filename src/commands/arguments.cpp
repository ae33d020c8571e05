#include "commands/arguments.hpp"

#include "json/error_text.hpp"
#include "json/reader.hpp"
#include "store/snippet_record.hpp"

namespace vellumo::commands {

std::string missing_key_text(std::string_view command, std::string_view key) {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

namespace arg {
namespace msg = json::message;

std::expected<std::string, std::string> String::read(const json::Value& value) {
  if (const std::string* s = value.if_string()) return *s;
  return std::unexpected(msg::invalid_type(msg::describe(value), msg::a_string));
}

std::expected<bool, std::string> Boolean::read(const json::Value& value) {
  if (const bool* b = value.if_bool()) return *b;
  return std::unexpected(msg::invalid_type(msg::describe(value), msg::a_boolean));
}

std::expected<std::uint64_t, std::string> Count::read(const json::Value& value) {
  if (const std::uint64_t* n = value.if_u64()) return *n;
  if (value.if_i64()) return std::unexpected(msg::invalid_value(msg::describe(value), msg::u64));
  return std::unexpected(msg::invalid_type(msg::describe(value), msg::u64));
}

std::expected<std::vector<std::string>, std::string> StringList::read(const json::Value& value) {
  return json::from_value<std::vector<std::string>>(value, json::read_string_list);
}

std::expected<store::Library, std::string> SnippetList::read(const json::Value& value) {
  const json::Array* elements = value.if_array();
  if (!elements) return std::unexpected(msg::invalid_type(msg::describe(value), msg::a_sequence));
  store::Library library;
  library.reserve(elements->size());
  // Each prompt is read straight into its place in the list, by one reader for the
  // whole list. Per element the record reader makes the same choice as the
  // single-record argument: object by keys, array by position, anything else
  // "expected struct Snippet"; the first element that fails fails the list.
  auto read = json::read_value(value, [&](json::Reader& reader) {
    return reader.read_sequence(
        [&](json::Reader& element) { return element.read_record(library.emplace_back(), store::snippet_record()); });
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return library;
}

}  // namespace arg
}  // namespace vellumo::commands
