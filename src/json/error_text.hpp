#pragma once
// The reader's sentences, each built in one place and shared by the text and the
// value readers. Text readers append " at line L column C" (with_position).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace vellumo::json::message {

// Syntax messages.
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view lone_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";

// Expected parts of "invalid type" texts.
inline constexpr std::string_view a_string = "a string";
inline constexpr std::string_view a_boolean = "a boolean";
inline constexpr std::string_view a_sequence = "a sequence";
inline constexpr std::string_view a_map = "a map";
inline constexpr std::string_view u64 = "u64";
inline constexpr std::string_view f64 = "f64";
inline constexpr std::string_view fewer_elements = "fewer elements in array";

// How a value found is named in "invalid type" and "invalid value" texts.
std::string describe(const Value& value);
std::string describe_unsigned(std::uint64_t v);  // integer `5`
std::string describe_signed(std::int64_t v);     // integer `-1`
std::string describe_double(double d);           // floating point `1.5`
std::string describe_bool(bool b);               // boolean `true`
std::string describe_string(std::string_view s); // string "a\"b"
inline constexpr std::string_view described_null = "null";
inline constexpr std::string_view described_sequence = "sequence";
inline constexpr std::string_view described_map = "map";

// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length {n}, expected {expected}"
std::string invalid_length(std::size_t n, std::string_view expected);
// "missing field `{key}`", "duplicate field `{key}`"
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// "struct {name}"; "struct {name} with {n} elements" ("1 element")
std::string struct_expected(std::string_view name);
std::string struct_length_expected(std::string_view name, std::size_t fields);
// "{message} at line {line} column {column}"
std::string with_position(std::string_view message, std::size_t line, std::size_t column);

}  // namespace vellumo::json::message
