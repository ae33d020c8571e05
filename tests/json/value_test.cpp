// The generic value: objects in key order with the last duplicate winning, and round
// trips of random documents checked against an independent JSON library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace vellumo::json {
namespace {

TEST(JsonValue, ObjectsKeepKeysInByteOrderAndTheLastDuplicate) {
  // Bytes compare as unsigned: B is 0x42, a is 0x61, b is 0x62 and é starts with 0xC3, so it comes
  // last. Compared as signed char it would come first.
  auto v = parse("{\"b\": 1, \"a\": 2, \"B\": 3, \"\xC3\xA9\": 4, \"b\": 5}");
  ASSERT_TRUE(v.has_value()) << v.error();
  std::vector<std::string> keys;
  for (const auto& [k, _] : *v->if_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
  // The second b replaces the value 1 with 5 and adds no second entry.
  EXPECT_EQ(*v->find("b"), Value(5));
  EXPECT_EQ(v->find("c"), nullptr);
}

// Objects of every size up to well past the small ones sorted in place, with keys
// repeated: byte order, each key once, the last value given for it.
TEST(JsonValue, ObjectsOfManyMembersKeepTheLastOfEachKey) {
  // A fixed seed and a generator whose output the standard defines give the same texts on each
  // run.
  std::mt19937 rng(7);
  for (int size = 0; size <= 48; ++size) {
    std::map<std::string, int> expected;
    std::string text = "{";
    for (int i = 0; i < size; ++i) {
      // Only 24 different keys exist, so objects of more than 24 members must contain repeats.
      // Byte order also puts k10 before k2.
      const std::string key = "k" + std::to_string(rng() % 24);
      // The value is the member's index, unique within the text, so a mismatch shows which
      // occurrence was kept.
      text += (i ? ",\"" : "\"") + key + "\":" + std::to_string(i);
      expected[key] = i;
    }
    text += "}";
    auto v = parse(text);
    ASSERT_TRUE(v.has_value()) << v.error();
    // Comparing sequences of pairs checks the order and the number of entries as well as the
    // values.
    std::vector<std::pair<std::string, Value>> got(v->if_object()->begin(), v->if_object()->end());
    std::vector<std::pair<std::string, Value>> want;
    for (const auto& [k, i] : expected) want.emplace_back(k, Value(i));
    EXPECT_EQ(got, want) << text;
  }
}

TEST(JsonValue, EditingAnObject) {
  Object o;
  o.insert_or_assign("z", Value(1));
  o["a"] = Value("x");
  // Replaces the value under z, even with another kind, and keeps one entry. The output lists a
  // before z although z was inserted first.
  o.insert_or_assign("z", Value(true));
  EXPECT_EQ(write(Value(o), Style::compact), "{\"a\":\"x\",\"z\":true}");
  EXPECT_TRUE(o.erase("a"));
  EXPECT_FALSE(o.erase("a"));
  EXPECT_EQ(o.size(), 1u);
}

TEST(JsonValue, IntegersAreCanonical) {
  // A non-negative integer is stored as unsigned whatever type it was built from, so equal numbers
  // compare equal. An integer and a floating value stay different even when the amounts match.
  EXPECT_EQ(Value(5), Value(std::uint64_t{5}));
  EXPECT_EQ(Value(std::int64_t{5}).kind(), Kind::unsigned_integer);
  EXPECT_EQ(Value(-5).kind(), Kind::signed_integer);
  EXPECT_NE(Value(5), Value(5.0));
}

// Random documents: strings with quotes, controls and 1-4 byte UTF-8, every number
// kind, nesting up to a few levels.
class Generator {
 public:
  // The seed alone feeds the draws, so within one build the seed printed with a failure brings the
  // same document back.
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  Value value(int depth) {
    // Cases 6 and up are the containers. Past depth 4 the pick is limited to 0-5, so containers
    // occur at depths 0 to 4 and the recursion ends at depth 5 at the latest.
    switch (pick(depth > 4 ? 6 : 8)) {
      case 0: return Value();
      case 1: return Value(pick(2) == 0);
      case 2: return Value(static_cast<std::int64_t>(bits() | (std::uint64_t{1} << 63)));  // negative
      case 3: return Value(bits());
      case 4: {
        double d;
        // Random bits can spell an infinity or a NaN, which JSON cannot express, so these are
        // drawn again.
        do {
          const std::uint64_t b = bits();
          std::memcpy(&d, &b, sizeof d);
        } while (!std::isfinite(d));
        // The second form gives multiples of 1/8 from -125.0 to 124.875, exact in binary. Whole
        // ones among them must still be written as floating numbers, or they would read back as
        // integers.
        return pick(2) ? Value(d) : Value(static_cast<double>(static_cast<int>(rng_() % 2000) - 1000) / 8);
      }
      case 5: return Value(string());
      case 6: {
        Array a;
        for (int n = pick(5); n > 0; --n) a.push_back(value(depth + 1));
        return Value(std::move(a));
      }
      default: {
        Object o;
        // A repeated key overwrites the earlier member, so the object can end up with fewer than n
        // members.
        for (int n = pick(5); n > 0; --n) o.insert_or_assign(string(), value(depth + 1));
        return Value(std::move(o));
      }
    }
  }

 private:
  // The first draw is widened before the shift because the generator's result type may be only 32
  // bits wide.
  std::uint64_t bits() { return (std::uint64_t{rng_()} << 32) | rng_(); }
  // Gives 0 to n - 1; n must be positive.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }

  std::string string() {
    static const char* const kPieces[] = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f",
                                          "\x7f", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "{}", "[,]"};
    std::string s;
    // The 16 must equal the number of entries in kPieces. Pieces such as {} and [,] put structural
    // characters inside strings.
    for (int n = pick(12); n > 0; --n) s += kPieces[pick(16)];
    return s;
  }

  std::mt19937 rng_;
};

// The oracle's reading of a document, compared with ours node by node.
void expect_same(const Value& ours, const nlohmann::json& theirs, const std::string& path) {
  // Our kind picks the check, so the oracle must agree on the kind of a number and not just on its
  // amount. A failed ASSERT leaves this call only; the caller goes on with the next sibling.
  switch (ours.kind()) {
    case Kind::null: EXPECT_TRUE(theirs.is_null()) << path; break;
    case Kind::boolean: EXPECT_EQ(theirs, *ours.if_bool()) << path; break;
    case Kind::signed_integer:
      ASSERT_TRUE(theirs.is_number_integer()) << path;
      EXPECT_EQ(theirs.get<std::int64_t>(), *ours.if_i64()) << path;
      break;
    case Kind::unsigned_integer:
      ASSERT_TRUE(theirs.is_number_unsigned()) << path;
      EXPECT_EQ(theirs.get<std::uint64_t>(), *ours.if_u64()) << path;
      break;
    case Kind::floating:
      ASSERT_TRUE(theirs.is_number_float()) << path;
      EXPECT_EQ(theirs.get<double>(), *ours.if_double()) << path;
      break;
    case Kind::string: EXPECT_EQ(theirs.get<std::string>(), *ours.if_string()) << path; break;
    case Kind::array: {
      ASSERT_TRUE(theirs.is_array()) << path;
      ASSERT_EQ(theirs.size(), ours.if_array()->size()) << path;
      for (std::size_t i = 0; i < theirs.size(); ++i) {
        expect_same((*ours.if_array())[i], theirs[i], path + "/" + std::to_string(i));
      }
      break;
    }
    case Kind::object: {
      ASSERT_TRUE(theirs.is_object()) << path;
      // Equal sizes, plus each of our keys found on the other side, make the two key sets the
      // same.
      ASSERT_EQ(theirs.size(), ours.if_object()->size()) << path;
      for (const auto& [k, v] : *ours.if_object()) {
        ASSERT_TRUE(theirs.contains(k)) << path << "/" << k;
        expect_same(v, theirs.at(k), path + "/" + k);
      }
      break;
    }
  }
}

TEST(JsonRoundTrip, RandomDocumentsAgainstTheOracle) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    Generator gen(seed);
    Value doc = gen.value(0);
    for (Style style : {Style::compact, Style::pretty}) {
      const std::string text = write(doc, style);
      auto back = parse(text);
      ASSERT_TRUE(back.has_value()) << "seed " << seed << ": " << back.error();
      EXPECT_EQ(*back, doc) << "seed " << seed;
      // Writing what was just read must give the same bytes, so a second pass changes nothing.
      EXPECT_EQ(write(*back, style), text) << "seed " << seed;
      // The oracle reads what we write as we do...
      expect_same(doc, nlohmann::json::parse(text), "seed " + std::to_string(seed));
      // ...and we read what it writes as it does.
      const auto theirs = nlohmann::json::parse(text);
      // An indent of -1 is the library's compact form. Its number spelling may differ from ours,
      // so the documents are compared and not the texts.
      auto from_theirs = parse(theirs.dump(style == Style::pretty ? 2 : -1));
      ASSERT_TRUE(from_theirs.has_value()) << "seed " << seed << ": " << from_theirs.error();
      EXPECT_EQ(*from_theirs, doc) << "seed " << seed;
    }
  }
}

}  // namespace
}  // namespace vellumo::json
