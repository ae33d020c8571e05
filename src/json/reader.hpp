#pragma once
// Reading JSON into records, from text (file bytes) or from a parsed Value (command
// arguments). Both sources give the same messages; text adds " at line L column C".
//
// A record is read from a declared field list (`Record<R>`): object form with exact,
// case-sensitive keys, unknown keys skipped (in text their values are still checked),
// a known key given twice refused, missing required keys reported in declared order
// once the object has ended; or array form, the values in declared order. The first
// problem in text order ends the read; nothing read so far is kept.
//
// Text rules: whitespace is space, tab, LF and CR only (a byte-order mark is not
// whitespace and fails with "expected value"); nesting is limited to 127 levels, the
// 128th opening failing with "recursion limit exceeded", also inside skipped values;
// only whitespace may follow the top-level value ("trailing characters").
//
// Positions: L is 1 + the LF bytes before the position, C the bytes after the last LF
// (0 right after one). The position lies just after the byte or value at which
// reading stopped: after the offending byte for syntax messages (after the last byte
// for "EOF ..."), after the value found for "invalid type"/"invalid value" (a
// container found is read to its end, and a syntax error inside it comes first),
// after the key and the whitespace behind it for "duplicate field", after the closing
// brace or bracket for "missing field" and "invalid length".
//
// Example, a record with a required and a nullable field:
//
//   struct Pack { std::string name; std::optional<std::string> color; };
//   const json::Record<Pack> kPack{"Pack", {
//       {"name", [](json::Reader& r, Pack& p) { return r.read_string(p.name); },
//        json::Presence::required},
//       {"color", [](json::Reader& r, Pack& p) { return r.read_string(p.color.emplace()); },
//        json::Presence::optional, json::Null::means_absent},
//   }};
//   auto pack = json::from_text<Pack>(text, [](json::Reader& r, Pack& p) {
//     return r.read_record(p, kPack);
//   });  // std::expected<Pack, std::string>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/function_ref.hpp"
#include "json/value.hpp"

namespace vellumo::json {

// Whether a record's field must be given.
enum class Presence {
  // Absent key: "missing field `key`". An array form that ends before it:
  // "invalid length N, expected struct R with M elements".
  required,
  // Absent key, or an array form that ends before it: the record keeps its default.
  optional,
  // Absent key: the default; but an array form must still reach it (optional by name only).
  optional_key,
};

// What null means for a field.
enum class Null {
  refused,       // null is a value of the wrong kind, reported by the field's reader
  means_absent,  // null leaves the field at its default; the field's reader is not called
};

class Reader;

// One field: its key, how to read its value into the record, and the two rules above.
// `read` reads exactly one value (or fails) and returns whether it succeeded.
template <class R>
struct Field {
  std::string_view key;  // must outlive the Record (a string literal)
  bool (*read)(Reader&, R&);
  Presence presence = Presence::optional;
  Null null = Null::refused;
};

struct FieldInfo {
  std::string_view key;
  Presence presence;
  Null null;
};

// The type-independent part of a record declaration.
struct RecordShape {
  std::string_view name;  // "Snippet": messages say "struct Snippet", "... with 12 elements"
  std::span<const FieldInfo> fields;
};

// A record declaration: its name as messages give it and its fields in declared order
// (the order of the array form). At most 64 fields. Build it once (a static constant).
template <class R>
class Record {
 public:
  Record(std::string_view name, std::initializer_list<Field<R>> fields) : name_(name) {
    if (fields.size() > 64) std::abort();  // a declaration fault, found by any test
    info_.reserve(fields.size());
    readers_.reserve(fields.size());
    for (const Field<R>& f : fields) {
      info_.push_back({f.key, f.presence, f.null});
      readers_.push_back(f.read);
    }
  }
  RecordShape shape() const { return {name_, info_}; }
  bool read_field(std::size_t index, Reader& reader, R& record) const {
    return readers_[index](reader, record);
  }

 private:
  std::string name_;
  std::vector<FieldInfo> info_;
  std::vector<bool (*)(Reader&, R&)> readers_;
};

// The source of values. Every read_* reads exactly one value and returns true, or ends
// the whole read with one message (kept by the entry point) and returns false; after a
// false, return false at once. A failure cannot be recovered from.
class Reader {
 public:
  virtual ~Reader() = default;

  // A string; else "invalid type: …, expected a string".
  virtual bool read_string(std::string& out) = 0;
  // true or false; else "invalid type: …, expected a boolean".
  virtual bool read_bool(bool& out) = 0;
  // An integer 0..2^64-1 written without fraction or exponent. A negative integer:
  // "invalid value: integer `-1`, expected u64"; anything else (floating values
  // included): "invalid type: …, expected u64".
  virtual bool read_u64(std::uint64_t& out) = 0;
  // Any number as a double; else "invalid type: …, expected f64". Text beyond the
  // range of a double fails with "number out of range"; underflow reads as 0.
  virtual bool read_f64(double& out) = 0;
  // When the next value is null, reads it and sets `was_null`; otherwise reads nothing
  // and clears it. For optional values outside records ("absent or null means none").
  virtual bool skip_null(bool& was_null) = 0;

  // An array; `element` is called once per element and reads it. Else "invalid type:
  // …, expected a sequence".
  virtual bool read_sequence(FunctionRef<bool(Reader&)> element) = 0;
  // An object; `entry` is called once per member with its key (valid during the call)
  // and reads the value. Text gives members in text order, a key given twice coming
  // twice (assign, and the last wins); a Value gives them in ascending key order.
  // Else "invalid type: …, expected a map".
  virtual bool read_map(FunctionRef<bool(std::string_view key, Reader&)> entry) = 0;

  // Any value, kept; or skipped (text still checks it is well-formed).
  virtual bool read_any(Value& out) = 0;
  virtual bool skip() = 0;

  // A record in object or array form; anything else fails with
  // "invalid type: …, expected struct <name>".
  template <class R>
  bool read_record(R& out, const Record<R>& record) {
    return read_record_fields(record.shape(), [&](std::size_t index, Reader& reader) {
      return record.read_field(index, reader, out);
    });
  }

  // Ends the read with `message` (a text reader adds the current position); returns false.
  virtual bool fail(std::string_view message) = 0;

 protected:
  virtual bool read_record_fields(const RecordShape& shape,
                                  FunctionRef<bool(std::size_t field, Reader&)> read_field) = 0;
};

// Reads one JSON text with `read`, then allows only whitespace to the end. A failure
// is "<message> at line L column C".
std::expected<void, std::string> read_text(std::string_view text,
                                           FunctionRef<bool(Reader&)> read);
// Reads a parsed value with `read`; a failure is the message alone.
std::expected<void, std::string> read_value(const Value& value,
                                            FunctionRef<bool(Reader&)> read);

// Typed forms: `read` is bool(Reader&, T&) and fills a default-constructed T.
template <class T, class F>
std::expected<T, std::string> from_text(std::string_view text, F&& read) {
  T out{};
  auto done = read_text(text, [&](Reader& r) { return read(r, out); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}
template <class T, class F>
std::expected<T, std::string> from_value(const Value& value, F&& read) {
  T out{};
  auto done = read_value(value, [&](Reader& r) { return read(r, out); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// Any JSON text as a Value (same syntax rules and messages as above).
std::expected<Value, std::string> parse(std::string_view text);

// Common field shapes.
// An array of strings, in order ("a sequence", then "a string" per element).
bool read_string_list(Reader& reader, std::vector<std::string>& out);
// An object whose values are strings ("a map", then "a string" per value); a key given
// twice keeps the later value. `Map` is any map from std::string to std::string.
template <class Map>
bool read_string_map(Reader& reader, Map& out) {
  return reader.read_map([&](std::string_view key, Reader& r) {
    std::string value;
    if (!r.read_string(value)) return false;
    out.insert_or_assign(std::string(key), std::move(value));
    return true;
  });
}

}  // namespace vellumo::json
