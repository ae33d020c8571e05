// The reader over a parsed Value (command arguments). Same messages as the text
// reader, no position. Objects come in ascending key order, each key once, and a
// skipped value is not looked at.
#include "json/error_text.hpp"
#include "json/reader.hpp"

namespace vellumo::json {

namespace {

// current_ points at the value the next read looks at. The container reads move it to a child
// before each callback and don't move it back, so a container is read once and each read leaves
// through its result or the first recorded error.
class ValueReader final : public Reader {
 public:
  explicit ValueReader(const Value& value) : current_(&value) {}

  const std::string& error() const { return error_; }

  bool read_string(std::string& out) override {
    if (const std::string* s = current_->if_string()) {
      out = *s;
      return true;
    }
    return wrong_type(message::a_string);
  }

  bool read_bool(bool& out) override {
    if (const bool* b = current_->if_bool()) {
      out = *b;
      return true;
    }
    return wrong_type(message::a_boolean);
  }

  // A number held as signed has a usable type but an unusable value, so the error describes that
  // number; everything else, floating values included, is a type error.
  bool read_u64(std::uint64_t& out) override {
    if (const std::uint64_t* u = current_->if_u64()) {
      out = *u;
      return true;
    }
    if (const std::int64_t* i = current_->if_i64()) {
      return fail(message::invalid_value(message::describe_signed(*i), message::u64));
    }
    return wrong_type(message::u64);
  }

  bool read_f64(double& out) override {
    if (!current_->is_number()) return wrong_type(message::f64);
    out = current_->as_double();
    return true;
  }

  // Only looks: current_ stays put, so the caller can read the same value next when it is not
  // null.
  bool skip_null(bool& was_null) override {
    was_null = current_->is_null();
    return true;
  }

  bool read_sequence(FunctionRef<bool(Reader&)> element) override {
    // Fetched before the loop, because nested reads change current_ while this container is still
    // being walked.
    const Array* items = current_->if_array();
    if (!items) return wrong_type(message::a_sequence);
    for (const Value& item : *items) {
      current_ = &item;
      if (!element(*this)) return false;
    }
    return true;
  }

  bool read_map(FunctionRef<bool(std::string_view, Reader&)> entry) override {
    const Object* members = current_->if_object();
    if (!members) return wrong_type(message::a_map);
    for (const auto& [key, value] : *members) {
      current_ = &value;
      if (!entry(key, *this)) return false;
    }
    return true;
  }

  bool read_any(Value& out) override {
    out = *current_;
    return true;
  }

  bool skip() override { return true; }

  bool fail(std::string_view message) override {
    // The first message stays, so a caller that fails again on the way out cannot hide the
    // innermost cause.
    if (error_.empty()) error_ = message;
    return false;
  }

 protected:
  bool read_record_fields(const RecordShape& shape,
                          FunctionRef<bool(std::size_t, Reader&)> read_field) override {
    const std::size_t count = shape.fields.size();
    if (const Object* members = current_->if_object()) {
      // One bit per field index, which limits a shape to 64 fields. Reading fields 0 and 2 leaves
      // 0b101, so a required field 1 is reported missing.
      std::uint64_t seen = 0;
      for (const auto& [key, value] : *members) {
        std::size_t index = 0;
        while (index < count && shape.fields[index].key != key) ++index;
        if (index == count) continue;
        // Marked before the null check in read_one_field, so a required field given as an ignored
        // null still counts as present.
        seen |= std::uint64_t{1} << index;
        if (!read_one_field(shape.fields[index], index, value, read_field)) return false;
      }
      for (std::size_t i = 0; i < count; ++i) {
        if (shape.fields[i].presence == Presence::required && !(seen & (std::uint64_t{1} << i))) {
          return fail(message::missing_field(shape.fields[i].key));
        }
      }
      return true;
    }
    if (const Array* items = current_->if_array()) {
      const std::size_t length = items->size();
      // The array form matches fields by position. With three fields and one item, field 0 is read
      // and fields 1 and 2 must both be optional; the object form insists only on required ones.
      for (std::size_t i = 0; i < count && i < length; ++i) {
        if (!read_one_field(shape.fields[i], i, (*items)[i], read_field)) return false;
      }
      for (std::size_t i = length; i < count; ++i) {
        if (shape.fields[i].presence != Presence::optional) {
          return fail(message::invalid_length(length, message::struct_length_expected(shape.name, count)));
        }
      }
      // Checked last, so a bad element is reported before a surplus one.
      if (length > count) return fail(message::invalid_length(length, message::fewer_elements));
      return true;
    }
    return wrong_type(message::struct_expected(shape.name));
  }

 private:
  bool read_one_field(const FieldInfo& field, std::size_t index, const Value& value,
                      FunctionRef<bool(std::size_t, Reader&)> read_field) {
    // read_field is not called here, so the target keeps whatever it held before.
    if (field.null == Null::means_absent && value.is_null()) return true;
    current_ = &value;
    return read_field(index, *this);
  }

  bool wrong_type(std::string_view expected) {
    // Describes current_, so call this before moving it to a child.
    return fail(message::invalid_type(message::describe(*current_), expected));
  }

  // Not owned: the Value must outlive the reader.
  const Value* current_;
  std::string error_;
};

}  // namespace

std::expected<void, std::string> read_value(const Value& value, FunctionRef<bool(Reader&)> read) {
  ValueReader reader(value);
  // The callback's result alone decides. If it returns false without a recorded failure, the error
  // text is empty.
  if (read(reader)) return {};
  return std::unexpected(reader.error());
}

}  // namespace vellumo::json
