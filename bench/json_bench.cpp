// Reading and writing a 10,000-prompt library file: our reader and writer beside
// nlohmann-json doing the same work, and, when the build found them, beside RapidJSON
// and simdjson. "Records" means the document as typed prompt records (what the library
// store does); "Value" means a generic tree. RapidJSON reads with UTF-8 validation, as
// ours always does (simdjson always validates); its SSE2 whitespace skipping is on,
// since SSE2 is part of every x86-64 target.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "json/reader.hpp"
#include "json/writer.hpp"

#if VELLUMO_BENCH_RAPIDJSON
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif
#if VELLUMO_BENCH_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using namespace vellumo;

// Builds one generated library of 10,000 prompts, turns it into JSON text once, and times several
// JSON libraries on that same data. The read benchmarks parse the shared text, either into these
// records or into a generic tree; the write benchmarks start from the shared records or from a
// tree parsed before timing starts. Both shared inputs are made on first use and never changed
// afterwards, so no benchmark depends on another having run first. The paired benchmarks instead
// run two libraries within each iteration and report medians as counters. The field names here are
// matched by hand in every reader and writer below, so a new field has to be added to each of
// them.
struct Prompt {
  std::string id, title, text;
  std::vector<std::string> tags;
  std::string pack, group;
  std::map<std::string, std::string> configValues;
  std::string category;
  std::uint64_t uses = 0;
  bool pinned = false;
  std::uint64_t pinnedAt = 0;
  bool autoEnter = false;
};

// Maps each JSON key to the function that reads its value into the matching member. Only id, title
// and text are required. The others have to stay optional, because write_library never writes
// category and leaves out autoEnter when it is false; a missing key leaves the member at its
// default.
const json::Record<Prompt> kPrompt{"Snippet", {
    {"id", [](json::Reader& r, Prompt& p) { return r.read_string(p.id); }, json::Presence::required},
    {"title", [](json::Reader& r, Prompt& p) { return r.read_string(p.title); }, json::Presence::required},
    {"text", [](json::Reader& r, Prompt& p) { return r.read_string(p.text); }, json::Presence::required},
    {"tags", [](json::Reader& r, Prompt& p) { return json::read_string_list(r, p.tags); }},
    {"pack", [](json::Reader& r, Prompt& p) { return r.read_string(p.pack); }},
    {"group", [](json::Reader& r, Prompt& p) { return r.read_string(p.group); }},
    {"configValues", [](json::Reader& r, Prompt& p) { return json::read_string_map(r, p.configValues); }},
    {"category", [](json::Reader& r, Prompt& p) { return r.read_string(p.category); }},
    {"uses", [](json::Reader& r, Prompt& p) { return r.read_u64(p.uses); }},
    {"pinned", [](json::Reader& r, Prompt& p) { return r.read_bool(p.pinned); }},
    {"pinnedAt", [](json::Reader& r, Prompt& p) { return r.read_u64(p.pinnedAt); }},
    {"autoEnter", [](json::Reader& r, Prompt& p) { return r.read_bool(p.autoEnter); }},
}};

// The fixed seed gives the same library on every run of a build, so timings from different runs
// measure the same work. All values come from one random sequence, so adding, removing or
// reordering a draw changes everything generated after it and makes new figures hard to compare
// with old ones.
std::vector<Prompt> make_library(std::size_t count) {
  std::mt19937 rng(42);
  // Gives a number from 0 to n - 1 and uses up one draw; n must not be 0.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // The words are mixed so that the text is not all plain ASCII: quotes and a backslash that JSON
  // must escape, and multi-byte UTF-8 that has to be validated. The first seven are plain ASCII
  // words, and the tags below draw from those alone, so keep them at the front.
  static const char* const kWords[] = {"review", "the", "code", "below", "and", "explain", "why",
                                       "{clipboard}", "{{goal}}", "Grüße", "naïve", "\"quoted\"",
                                       "step", "résumé", "tests", "—", "日本語", "fix", "C:\\path"};
  auto words = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      // About one separator in twelve is a blank line, which puts escaped newlines into the JSON.
      // No separator is drawn before the first word.
      if (i) s += pick(12) == 0 ? "\n\n" : " ";
      s += kWords[pick(std::size(kWords))];
    }
    return s;
  };
  std::vector<Prompt> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    Prompt& p = out[i];
    // The text made here has 8 + 4 + 4 + 4 + 12 digits and 4 hyphens, 36 characters, so 37 bytes
    // with the terminator fit in the 40. The generator yields 32-bit values, so the last group is
    // padded: 0x1a2b becomes 000000001a2b.
    char id[40];
    std::snprintf(id, sizeof id, "%08x-%04x-4%03x-a%03x-%012llx", static_cast<unsigned>(rng()),
                  static_cast<unsigned>(rng() & 0xFFFF), static_cast<unsigned>(rng() & 0xFFF),
                  static_cast<unsigned>(rng() & 0xFFF), static_cast<unsigned long long>(rng()));
    p.id = id;
    // Titles have 2 to 6 words and texts 20 to 139, so record sizes vary widely.
    p.title = words(2 + pick(5));
    p.text = words(20 + pick(120));
    // Gives 0 to 3 tags; the same tag can appear twice in one prompt.
    for (std::size_t t = pick(4); t > 0; --t) p.tags.push_back(kWords[pick(7)]);
    // Any nonzero draw counts as true, so about two thirds of the prompts get the first name. The
    // group below is empty for about half of them by the same rule.
    p.pack = pick(3) ? "My prompts" : "Code Review";
    p.group = pick(2) ? "" : "Drafts";
    // Only about a quarter of the prompts have an entry here; the others are written with an empty
    // object.
    if (pick(4) == 0) p.configValues["goal"] = words(3);
    p.uses = pick(500);
    p.pinned = pick(10) == 0;
    // The extra draw happens only for pinned prompts, about one in ten. Unpinned ones keep 0.
    p.pinnedAt = p.pinned ? 1700000000000ULL + pick(1000000) : 0;
    p.autoEnter = pick(8) == 0;
  }
  return out;
}

// Writes the records straight from memory without building a tree first. to_nlohmann and
// write_rapid must put out the same fields under the same conditions, or the write benchmarks
// would compare different amounts of work. The category is not written, and generated prompts
// leave it empty.
std::string write_library(const std::vector<Prompt>& list, json::Style style) {
  json::Writer w(style);
  w.begin_array();
  for (const Prompt& p : list) {
    w.begin_object();
    w.key("id").string(p.id);
    w.key("title").string(p.title);
    w.key("text").string(p.text);
    w.key("tags").begin_array();
    for (const auto& t : p.tags) w.string(t);
    w.end_array();
    w.key("pack").string(p.pack);
    w.key("group").string(p.group);
    w.key("configValues").begin_object();
    for (const auto& [k, v] : p.configValues) w.key(k).string(v);
    w.end_object();
    w.key("uses").integer(p.uses);
    w.key("pinned").boolean(p.pinned);
    w.key("pinnedAt").integer(p.pinnedAt);
    // Written only when true; a reader finds the key missing and keeps the default of false.
    if (p.autoEnter) w.key("autoEnter").boolean(true);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

// Copies the records into a tree, because nlohmann-json writes from its own value type.
// BM_Nlohmann_WriteRecords counts this copying as part of the cost of writing.
nlohmann::json to_nlohmann(const std::vector<Prompt>& list) {
  nlohmann::json arr = nlohmann::json::array();
  for (const Prompt& p : list) {
    // The library takes a list of pairs that each begin with a string as an object, so every pair
    // becomes a key and its value. The vector and the map convert to an array and an object.
    nlohmann::json o = {{"id", p.id},     {"title", p.title}, {"text", p.text},
                        {"tags", p.tags}, {"pack", p.pack},   {"group", p.group},
                        {"configValues", p.configValues},     {"uses", p.uses},
                        {"pinned", p.pinned},                 {"pinnedAt", p.pinnedAt}};
    if (p.autoEnter) o["autoEnter"] = true;
    arr.push_back(std::move(o));
  }
  return arr;
}

// Takes typed records out of a parsed tree. Errors come as exceptions rather than a return value:
// at() throws when a required key is missing, and get() throws when a value has the wrong kind.
// Optional keys go through find(), so a missing one leaves the default.
std::vector<Prompt> from_nlohmann(const nlohmann::json& doc) {
  std::vector<Prompt> out;
  out.reserve(doc.size());
  for (const auto& o : doc) {
    Prompt& p = out.emplace_back();
    p.id = o.at("id").get<std::string>();
    p.title = o.at("title").get<std::string>();
    p.text = o.at("text").get<std::string>();
    if (auto it = o.find("tags"); it != o.end()) p.tags = it->get<std::vector<std::string>>();
    if (auto it = o.find("pack"); it != o.end()) p.pack = it->get<std::string>();
    if (auto it = o.find("group"); it != o.end()) p.group = it->get<std::string>();
    if (auto it = o.find("configValues"); it != o.end()) {
      p.configValues = it->get<std::map<std::string, std::string>>();
    }
    if (auto it = o.find("category"); it != o.end()) p.category = it->get<std::string>();
    if (auto it = o.find("uses"); it != o.end()) p.uses = it->get<std::uint64_t>();
    if (auto it = o.find("pinned"); it != o.end()) p.pinned = it->get<bool>();
    if (auto it = o.find("pinnedAt"); it != o.end()) p.pinnedAt = it->get<std::uint64_t>();
    if (auto it = o.find("autoEnter"); it != o.end()) p.autoEnter = it->get<bool>();
  }
  return out;
}

// Made on the first call and shared from then on. The count of 10000 is repeated in the checks of
// the record-reading benchmarks, so change them together.
const std::vector<Prompt>& library() {
  static const std::vector<Prompt> lib = make_library(10000);
  return lib;
}

// The first call also builds the library if nothing has yet. Every read benchmark parses this same
// pretty-printed text, so their byte rates share one size.
const std::string& library_text() {
  static const std::string text = write_library(library(), json::Style::pretty);
  return text;
}

// Each element is added to the list first and then filled in place, so no finished record has to
// be copied in. The list is also freed inside the loop, so the timing includes releasing its
// memory.
void BM_Ours_ReadRecords(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    auto list = json::from_text<std::vector<Prompt>>(text, [](json::Reader& r, std::vector<Prompt>& l) {
      return r.read_sequence([&](json::Reader& e) { return e.read_record(l.emplace_back(), kPrompt); });
    });
    // SkipWithError marks the run as failed but does not leave the loop body; the loop ends when
    // it asks for the next iteration.
    if (!list || list->size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(list);
  }
  // The total over all iterations is expected here, not the size of one: 10 iterations over 5 MB
  // count as 50 MB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Times the parse into a tree, the copying into records and the release of the tree, since the
// tree is a temporary inside the loop.
void BM_Nlohmann_ReadRecords(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    auto list = from_nlohmann(nlohmann::json::parse(text));
    if (list.size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Ours_ParseValue(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    auto v = json::parse(text);
    if (!v) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// No result check is needed, because this parse call throws on malformed text.
void BM_Nlohmann_ParseValue(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Ours_WriteRecords(benchmark::State& state) {
  const auto& lib = library();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_library(lib, json::Style::pretty);
    // Each iteration writes the same data, so the size of the last text stands for all of them.
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Compact text is smaller than pretty text for the same records, so compare times with the pretty
// variant rather than bytes per second.
void BM_Ours_WriteRecordsCompact(benchmark::State& state) {
  const auto& lib = library();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_library(lib, json::Style::compact);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Nlohmann_WriteRecords(benchmark::State& state) {
  const auto& lib = library();
  std::size_t bytes = 0;
  for (auto _ : state) {
    // An indent of 2 asks for pretty output. Both building the tree and writing it are timed.
    std::string text = to_nlohmann(lib).dump(2);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Ours_WriteValue(benchmark::State& state) {
  // Parsed before the loop, so only the writing is timed. The result is used without a check,
  // which relies on library_text() being valid JSON.
  const json::Value doc = *json::parse(library_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::write(doc, json::Style::pretty);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Ours_WriteValueCompact(benchmark::State& state) {
  const json::Value doc = *json::parse(library_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = json::write(doc, json::Style::compact);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_Nlohmann_WriteValue(benchmark::State& state) {
  // As in our tree-writing benchmark, the parse stays outside the timed loop.
  const nlohmann::json doc = nlohmann::json::parse(library_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc.dump(2);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

#if VELLUMO_BENCH_RAPIDJSON
// RapidJSON checks the encoding only when this flag is passed.
constexpr unsigned kRapidFlags = rapidjson::kParseValidateEncodingFlag;

// Copies by explicit length, so a null character inside the string does not cut it short. A value
// of another kind leaves the output untouched.
bool rapid_string(const rapidjson::Value& v, std::string& out) {
  if (!v.IsString()) return false;
  out.assign(v.GetString(), v.GetStringLength());
  return true;
}

// The same checks as our record reader makes: kinds of the known fields, required keys.
bool from_rapid(const rapidjson::Document& doc, std::vector<Prompt>& out) {
  if (!doc.IsArray()) return false;
  out.reserve(doc.Size());
  for (const auto& o : doc.GetArray()) {
    if (!o.IsObject()) return false;
    Prompt& p = out.emplace_back();
    // Each flag is set in the same assignment as ok, so it records both that the key was present
    // and that its value was a string.
    bool id = false, title = false, text = false;
    for (const auto& m : o.GetObject()) {
      const std::string_view key(m.name.GetString(), m.name.GetStringLength());
      const rapidjson::Value& v = m.value;
      // Stays true for an unknown key, which is therefore ignored. The number and boolean branches
      // assign inside a comma expression that ends in true, so reading 0 or false does not count
      // as a failure.
      bool ok = true;
      if (key == "id") ok = id = rapid_string(v, p.id);
      else if (key == "title") ok = title = rapid_string(v, p.title);
      else if (key == "text") ok = text = rapid_string(v, p.text);
      else if (key == "tags") {
        ok = v.IsArray();
        for (const auto& t : v.GetArray()) ok = ok && rapid_string(t, p.tags.emplace_back());
      } else if (key == "pack") ok = rapid_string(v, p.pack);
      else if (key == "group") ok = rapid_string(v, p.group);
      else if (key == "configValues") {
        ok = v.IsObject();
        for (const auto& c : v.GetObject()) {
          std::string value;
          ok = ok && rapid_string(c.value, value);
          // With duplicate keys, the last value wins.
          p.configValues.insert_or_assign(std::string(c.name.GetString(), c.name.GetStringLength()), std::move(value));
        }
      } else if (key == "category") ok = rapid_string(v, p.category);
      else if (key == "uses") ok = v.IsUint64() && (p.uses = v.GetUint64(), true);
      else if (key == "pinned") ok = v.IsBool() && (p.pinned = v.GetBool(), true);
      else if (key == "pinnedAt") ok = v.IsUint64() && (p.pinnedAt = v.GetUint64(), true);
      else if (key == "autoEnter") ok = v.IsBool() && (p.autoEnter = v.GetBool(), true);
      if (!ok) return false;
    }
    // On failure the output still holds the records read so far, so the caller must go by the
    // return value.
    if (!id || !title || !text) return false;
  }
  return true;
}

// A template because the pretty writer hides the plain writer's methods instead of overriding
// virtual ones; through a plain Writer reference the indentation would be lost. The fields and
// their order match write_library.
template <class W>
void write_rapid(W& w, const std::vector<Prompt>& list) {
  w.StartArray();
  for (const Prompt& p : list) {
    w.StartObject();
    auto str = [&](const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.Key("id"); str(p.id);
    w.Key("title"); str(p.title);
    w.Key("text"); str(p.text);
    w.Key("tags");
    w.StartArray();
    for (const auto& t : p.tags) str(t);
    w.EndArray();
    w.Key("pack"); str(p.pack);
    w.Key("group"); str(p.group);
    w.Key("configValues");
    w.StartObject();
    for (const auto& [k, v] : p.configValues) {
      w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
      str(v);
    }
    w.EndObject();
    w.Key("uses"); w.Uint64(p.uses);
    w.Key("pinned"); w.Bool(p.pinned);
    w.Key("pinnedAt"); w.Uint64(p.pinnedAt);
    if (p.autoEnter) { w.Key("autoEnter"); w.Bool(true); }
    w.EndObject();
  }
  w.EndArray();
}

void BM_RapidJSON_ReadRecords(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    // A new document in each iteration means that its memory is allocated and released within the
    // timing.
    rapidjson::Document doc;
    doc.Parse<kRapidFlags>(text.data(), text.size());
    std::vector<Prompt> list;
    // The parse error is checked first, so that from_rapid only sees a complete tree.
    if (doc.HasParseError() || !from_rapid(doc, list) || list.size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RapidJSON_ParseValue(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse<kRapidFlags>(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Without UTF-8 validation: for reference only (our reader always validates).
void BM_RapidJSON_ParseValueNoValidation(benchmark::State& state) {
  const std::string& text = library_text();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Ours and RapidJSON side by side: each iteration runs both, one after the other
// (which one first alternates), so a change in the machine's load hits both alike.
// Counters: the medians of each and the median of the per-iteration ratios (ours /
// RapidJSON; below 1 means ours is faster).
template <class Ours, class Theirs>
void run_paired(benchmark::State& state, Ours&& ours, Theirs&& theirs) {
  using Clock = std::chrono::steady_clock;
  // Runs the work once and gives the elapsed milliseconds. Whatever the work creates locally is
  // also destroyed before the clock is read again.
  auto time = [](auto&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  std::vector<double> ours_ms, theirs_ms, ratios;
  for (auto _ : state) {
    // Even iterations run ours first and odd ones RapidJSON first, so neither always gets the
    // caches the other left behind.
    if (ours_ms.size() % 2 == 0) {
      ours_ms.push_back(time(ours));
      theirs_ms.push_back(time(theirs));
    } else {
      theirs_ms.push_back(time(theirs));
      ours_ms.push_back(time(ours));
    }
    // Both lists have just grown by one, so the last elements belong to the same iteration. For
    // example, 8 ms against 10 ms gives 0.8.
    ratios.push_back(ours_ms.back() / theirs_ms.back());
  }
  // Takes a copy because nth_element reorders its input. For an even count it gives the upper of
  // the two middle values: with 60 samples, index 30, the 31st smallest.
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  // Without samples the median would index an empty vector.
  if (ratios.empty()) return;
  state.counters["ours_ms"] = median(ours_ms);
  state.counters["rapidjson_ms"] = median(theirs_ms);
  // This can differ from dividing the two medians. With ours at 10, 20, 90 and RapidJSON at 20,
  // 10, 100, both medians are 20, which would give 1, while the ratios 0.5, 2 and 0.9 have the
  // median 0.9.
  state.counters["ratio"] = median(ratios);
}

// The time that the benchmark itself reports covers both parses together; the separate figures are
// in the counters. Each result lives inside its lambda, so freeing it is counted for the side that
// made it.
void BM_Paired_ParseValue(benchmark::State& state) {
  const std::string& text = library_text();
  run_paired(
      state,
      [&] {
        auto v = json::parse(text);
        if (!v) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
      },
      [&] {
        rapidjson::Document doc;
        doc.Parse<kRapidFlags>(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
      });
}

// Our typed records against RapidJSON's parse to its tree alone (without taking the
// records out of it, which costs it more).
void BM_Paired_ReadRecords(benchmark::State& state) {
  const std::string& text = library_text();
  run_paired(
      state,
      [&] {
        auto list = json::from_text<std::vector<Prompt>>(text, [](json::Reader& r, std::vector<Prompt>& l) {
          return r.read_sequence([&](json::Reader& e) { return e.read_record(l.emplace_back(), kPrompt); });
        });
        if (!list) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(list);
      },
      [&] {
        rapidjson::Document doc;
        doc.Parse<kRapidFlags>(text.data(), text.size());
        if (doc.HasParseError()) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
      });
}

// A RapidJSON text written by `write(writer)`, pretty (two spaces) or compact.
template <class Write>
void rapid_text(bool pretty, Write&& write) {
  rapidjson::StringBuffer buffer;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    // RapidJSON indents by four spaces by default; two matches the layout asked for here.
    w.SetIndent(' ', 2);
    write(w);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    write(w);
  }
  benchmark::DoNotOptimize(buffer.GetString());
}

// The argument selects the layout: 0 is compact, anything else pretty. RapidJSON writes straight
// from the records too, so neither side builds a tree.
void BM_Paired_WriteRecords(benchmark::State& state) {
  const auto& lib = library();
  const bool pretty = state.range(0) != 0;
  run_paired(
      state,
      [&] {
        std::string text = write_library(lib, pretty ? json::Style::pretty : json::Style::compact);
        benchmark::DoNotOptimize(text);
      },
      [&] { rapid_text(pretty, [&](auto& w) { write_rapid(w, lib); }); });
}

// Both trees are parsed from the same text before timing starts. Accept walks RapidJSON's tree and
// passes each value to the writer.
void BM_Paired_WriteValue(benchmark::State& state) {
  const json::Value ours = *json::parse(library_text());
  rapidjson::Document theirs;
  theirs.Parse<kRapidFlags>(library_text().data(), library_text().size());
  const bool pretty = state.range(0) != 0;
  run_paired(
      state,
      [&] {
        std::string text = json::write(ours, pretty ? json::Style::pretty : json::Style::compact);
        benchmark::DoNotOptimize(text);
      },
      [&] { rapid_text(pretty, [&](auto& w) { theirs.Accept(w); }); });
}
#endif

#if VELLUMO_BENCH_SIMDJSON
// simdjson's parser keeps its buffers between documents (that is how it is meant to be
// used); the padded copy of the text is made once, outside the loop.
void BM_Simdjson_ParseValue(benchmark::State& state) {
  // simdjson may read some bytes past the end of its input, so it needs this copy with spare room
  // behind the text.
  const simdjson::padded_string text(library_text());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    // The parsed element points into the parser's memory and is valid only until the next parse;
    // here it is not used beyond its own iteration. get() returns an error code, and a nonzero one
    // means failure.
    if (parser.parse(text).get(doc)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
#endif

// Benchmarks run in the order they are registered. The first one to need the shared text also
// builds it, but before its timed loop, so the figures do not include that.
BENCHMARK(BM_Ours_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ParseValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_ParseValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_WriteRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WriteValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann_WriteValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WriteRecordsCompact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_WriteValueCompact)->Unit(benchmark::kMillisecond);
#if VELLUMO_BENCH_RAPIDJSON
BENCHMARK(BM_RapidJSON_ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSON_ParseValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJSON_ParseValueNoValidation)->Unit(benchmark::kMillisecond);
// The fixed count gives the medians 60 samples, 30 with each side going first.
BENCHMARK(BM_Paired_ParseValue)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_Paired_ReadRecords)->Unit(benchmark::kMillisecond)->Iterations(60);
// Each Arg registers a separate run, compact first and then pretty, and the argument's name
// appears in the run's label.
BENCHMARK(BM_Paired_WriteRecords)->Unit(benchmark::kMillisecond)->Iterations(60)->ArgName("pretty")->Arg(0)->Arg(1);
BENCHMARK(BM_Paired_WriteValue)->Unit(benchmark::kMillisecond)->Iterations(60)->ArgName("pretty")->Arg(0)->Arg(1);
#endif
#if VELLUMO_BENCH_SIMDJSON
BENCHMARK(BM_Simdjson_ParseValue)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
