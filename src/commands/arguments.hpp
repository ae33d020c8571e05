#pragma once
// Decoding a page command's named arguments. Each argument is looked up by its key in
// the call's argument object (keys a command does not list are ignored; arguments that
// are not an object count as an object without keys) and read strictly: no number
// stands for a boolean, no null for a string, no string for anything else. The first
// argument that fails ends the decoding with one framed sentence, and the body does
// not run:
//
//   absent required key  "invalid args `id` for command `delete_snippet`: command delete_snippet missing required key id"
//   wrong type or value  "invalid args `on` for command `set_keep_open`: invalid type: integer `1`, expected a boolean"
//
// The kinds, by the type a body receives:
//   arg::String{"id"}                 std::string            a JSON string ("" included)
//   arg::Boolean{"on"}                bool                   true or false
//   arg::OptionalString{"color"}      std::optional<string>  absent or null: none
//   arg::OptionalBoolean{"autoEnter"} std::optional<bool>    absent or null: none
//   arg::OptionalCount{"baseRevision"} std::optional<uint64> absent or null: none; 0..2^64-1
//   arg::StringList{"names"}          vector<string>         an array of strings only
//   arg::SnippetList{"snippets"}      store::Library         an array of Snippet records
//   arg::SnippetRecord{"snippet"}, arg::SnippetEditRecord{"edit"},
//   arg::SnippetPatchRecord{"patch"}, arg::UiPrefsRecord{"prefs"}
//                                     the record             an object by keys or an array by position
//
// Used as:
//   return with_args(call, [&](std::string id, SnippetPatch patch) { ... },
//                    arg::String{"id"}, arg::SnippetPatchRecord{"patch"});
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/command_args.hpp"
#include "json/value.hpp"
#include "store/snippet.hpp"

namespace vellumo::commands {

// "command {command} missing required key {key}"
std::string missing_key_text(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

namespace arg {

// Each kind reads a present, non-absent value; the reason it gives is framed by decode.
struct String {
  std::string_view key;
  using type = std::string;
  static std::expected<type, std::string> read(const json::Value& value);
};

struct Boolean {
  std::string_view key;
  using type = bool;
  static std::expected<type, std::string> read(const json::Value& value);
};

// An unsigned 64-bit whole number; a negative one is an invalid value, a fraction or
// exponent (or anything else) an invalid type.
struct Count {
  std::string_view key;
  using type = std::uint64_t;
  static std::expected<type, std::string> read(const json::Value& value);
};

struct StringList {
  std::string_view key;
  using type = std::vector<std::string>;
  static std::expected<type, std::string> read(const json::Value& value);
};

// Each element an object (read by key) or an array (read by position); the first
// element that fails fails the whole list.
struct SnippetList {
  std::string_view key;
  using type = store::Library;
  static std::expected<type, std::string> read(const json::Value& value);
};

struct SnippetRecord {
  std::string_view key;
  using type = store::Snippet;
  static std::expected<type, std::string> read(const json::Value& value) { return snippet_arg(value); }
};

struct SnippetEditRecord {
  std::string_view key;
  using type = SnippetEdit;
  static std::expected<type, std::string> read(const json::Value& value) { return snippet_edit_arg(value); }
};

struct SnippetPatchRecord {
  std::string_view key;
  using type = SnippetPatch;
  static std::expected<type, std::string> read(const json::Value& value) { return snippet_patch_arg(value); }
};

struct UiPrefsRecord {
  std::string_view key;
  using type = UiPrefs;
  static std::expected<type, std::string> read(const json::Value& value) { return ui_prefs_arg(value); }
};

// An argument that may be left out: an absent key and null both give none; any other
// value must be of the inner kind (it is not taken as none).
template <class Inner>
struct Optional {
  std::string_view key;
  using type = std::optional<typename Inner::type>;
  static constexpr bool optional = true;
  static std::expected<typename Inner::type, std::string> read(const json::Value& value) {
    return Inner::read(value);
  }
};

using OptionalString = Optional<String>;
using OptionalBoolean = Optional<Boolean>;
using OptionalCount = Optional<Count>;

template <class D>
concept OptionalKind = requires { D::optional; };

}  // namespace arg

// One argument of `command`: looked up in `args`, read, and framed on failure.
template <class D>
std::expected<typename D::type, std::string> decode_argument(std::string_view command, const json::Value& args,
                                                             const D& decoder) {
  const json::Value* value = args.find(decoder.key);  // null for a non-object
  if constexpr (arg::OptionalKind<D>) {
    if (!value || value->is_null()) return typename D::type{};
  } else {
    if (!value) return std::unexpected(invalid_args_text(decoder.key, command, missing_key_text(command, decoder.key)));
  }
  auto read = D::read(*value);
  if (!read) return std::unexpected(invalid_args_text(decoder.key, command, read.error()));
  return typename D::type(std::move(*read));
}

// All arguments of `command` in the order given; the first failure ends the decoding.
template <class... D>
std::expected<std::tuple<typename D::type...>, std::string> decode_arguments(std::string_view command,
                                                                             const json::Value& args,
                                                                             const D&... decoders) {
  std::optional<std::string> failure;
  auto one = [&]<class X>(const X& decoder) -> typename X::type {
    if (failure) return {};
    auto decoded = decode_argument(command, args, decoder);
    if (!decoded) {
      failure = std::move(decoded.error());
      return {};
    }
    return std::move(*decoded);
  };
  // A braced list runs its initialisers left to right, so the arguments are read in
  // the order listed and nothing after the first failure is looked at.
  std::tuple<typename D::type...> values{one(decoders)...};
  if (failure) return std::unexpected(std::move(*failure));
  return values;
}

}  // namespace vellumo::commands
