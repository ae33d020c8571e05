// The manager's whole-library save with a 10,000-prompt library, as the command runs
// it: the argument text parsed and decoded into prompts, the revision compared,
// snippets.json written through write_atomic, and the pack files brought in step.
// Each round edits one prompt's text, as a save from the editor does, so the pass
// over the pack files rewrites one of the 20 pack files (and compares again the one it
// wrote the round before); the others it finds unchanged by what it remembers of them.
//
// 100 saves in one process. Besides the time per save (medians), the counters split
// it: reading the argument text, decoding it into records, the save itself, the JSON
// writing inside it (the library and the edited prompt's pack file, timed again apart
// on the same data) and the time spent in fsync (counted at the system-call seam, so exactly the
// flushes the save made: the temporary files and their folders); the whole without
// fsync, and its drift (the last ten saves against the first ten).
// The data folder is a temporary folder on the machine's disk; fsync times depend on it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/arguments.hpp"
#include "commands/library_commands.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "packs/pack_file_format.hpp"
#include "platform/memory.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "state/app_handle.hpp"
#include "store/file_calls.hpp"
#include "store/snippet.hpp"

namespace {

using namespace vellumo;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPrompts = 10000;
constexpr int kPacks = 20;

store::Snippet make_prompt(int i) {
  store::Snippet s;
  s.id = "prompt-" + std::to_string(i);
  s.title = "Review prompt number " + std::to_string(i);
  s.text = "Look at the following change and list what could break:\n{clipboard}\n" + std::string(300, 'x') +
           "\nAnswer in {{language}} \u2014 keep it short.";
  s.tags = {"review", "code", "tag" + std::to_string(i % 11)};
  s.pack = "Pack " + std::to_string(i % kPacks);
  s.group = i % 3 == 0 ? "Group " + std::to_string(i % 5) : "";
  s.config_values = {{"language", "English"}};
  s.uses = static_cast<std::uint64_t>(i % 40);
  return s;
}

std::string compact_prompt(const store::Snippet& s) {
  json::Writer writer;
  store::write_snippet(writer, s);
  return writer.take();
}

// The argument object as the page sends it.
std::string arguments_text(const std::vector<std::string>& prompts, std::uint64_t base_revision) {
  std::string text = R"({"baseRevision":)" + std::to_string(base_revision) + R"(,"snippets":[)";
  for (std::size_t i = 0; i < prompts.size(); ++i) {
    if (i) text += ',';
    text += prompts[i];
  }
  text += "]}";
  return text;
}

std::atomic<std::int64_t> fsync_ns{0};

store::FileCalls timing_fsync() {
  store::FileCalls calls = store::system_file_calls();
  calls.fsync = [](int fd) {
    const auto start = Clock::now();
    const int result = store::system_file_calls().fsync(fd);
    fsync_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    return result;
  };
  return calls;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

void BM_SaveSnippets10k(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vellumo-save-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  {
    state::AppState app_state;
    platform::sim::VirtualClock clock;
    const state::AppHandle app(app_state, root, clock);
    store::ScopedFileCalls timed(timing_fsync());

    store::Library library;
    std::vector<std::string> prompts;
    for (int i = 0; i < kPrompts; ++i) {
      library.push_back(make_prompt(i));
      prompts.push_back(compact_prompt(library.back()));
    }
    // The first save registers the packs and writes every pack file.
    if (!commands::save_snippets(app, "main", library, std::nullopt)) state.SkipWithError("first save failed");

    // Per save, in milliseconds; medians reported, and the drift: the median of the
    // last ten saves over that of the first ten (1.0 = steady).
    std::vector<double> parse_ms, decode_ms, body_ms, write_json_ms, fsync_ms, total_ms, unsynced_ms;
    std::uint64_t revision = 1;
    int round = 0;
    for (auto _ : state) {
      // The edit of this round (outside the measured time).
      const int edited = (round * 7919) % kPrompts;
      library[edited].text = "Edited in round " + std::to_string(round) + ": " + make_prompt(edited).text;
      prompts[edited] = compact_prompt(library[edited]);
      const std::string text = arguments_text(prompts, revision);
      ++round;
      fsync_ns = 0;

      const auto t0 = Clock::now();
      auto args = json::parse(text);
      const auto t1 = Clock::now();
      auto decoded = commands::decode_arguments("save_snippets", *args, commands::arg::SnippetList{"snippets"},
                                                commands::arg::OptionalCount{"baseRevision"});
      const auto t2 = Clock::now();
      auto saved = commands::save_snippets(app, "main", std::get<0>(*decoded), std::get<1>(*decoded));
      const auto t3 = Clock::now();
      if (!saved) {
        state.SkipWithError("save refused");
        break;
      }
      revision = *saved;
      state.SetIterationTime(seconds(t3 - t0));

      // The JSON writes that ran inside the save, timed again on the same data.
      const auto w0 = Clock::now();
      benchmark::DoNotOptimize(store::serialize_snippet_list(library));
      std::vector<const store::Snippet*> edited_pack;
      for (int i = edited % kPacks; i < kPrompts; i += kPacks) edited_pack.push_back(&library[i]);
      benchmark::DoNotOptimize(packs::render_pack_file_from(library[edited].pack, edited_pack));
      const auto w1 = Clock::now();

      const double fsync = static_cast<double>(fsync_ns.load()) * 1e-6;
      parse_ms.push_back(seconds(t1 - t0) * 1e3);
      decode_ms.push_back(seconds(t2 - t1) * 1e3);
      body_ms.push_back(seconds(t3 - t2) * 1e3);
      write_json_ms.push_back(seconds(w1 - w0) * 1e3);
      fsync_ms.push_back(fsync);
      total_ms.push_back(seconds(t3 - t0) * 1e3);
      unsynced_ms.push_back(total_ms.back() - fsync);
    }

    if (total_ms.size() >= 20) {
      auto part = [](const std::vector<double>& v, std::size_t from, std::size_t count) {
        return std::vector<double>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                   v.begin() + static_cast<std::ptrdiff_t>(from + count));
      };
      state.counters["bytes"] = static_cast<double>(arguments_text(prompts, revision).size());
      state.counters["parse_ms"] = median(parse_ms);
      state.counters["decode_ms"] = median(decode_ms);
      state.counters["save_ms"] = median(body_ms);
      state.counters["json_write_ms"] = median(write_json_ms);
      state.counters["fsync_ms"] = median(fsync_ms);
      state.counters["total_ms"] = median(total_ms);
      state.counters["without_fsync_ms"] = median(unsynced_ms);
      state.counters["drift"] =
          median(part(unsynced_ms, unsynced_ms.size() - 10, 10)) / median(part(unsynced_ms, 0, 10));
    }
  }
  fs::remove_all(root);
}
BENCHMARK(BM_SaveSnippets10k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// The popup's library read after a save of a large library (an import of a
// 12,000-prompt pack of about a kilobyte each), as every summon asks for it: the first
// read after the save, then the same read with nothing changed since.
void BM_ReadAfterSave12k(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vellumo-read-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  {
    state::AppState app_state;
    platform::sim::VirtualClock clock;
    const state::AppHandle app(app_state, root, clock);
    store::Library library;
    for (int i = 0; i < 12000; ++i) {
      library.push_back(make_prompt(i));
      while (library.back().text.size() < 1000) library.back().text += " keep the answer short and concrete.";
    }
    if (!commands::save_snippets(app, "main", library, std::nullopt)) state.SkipWithError("first save failed");
    std::vector<double> first_ms, again_ms;
    double bytes = 0;
    int round = 0;
    for (auto _ : state) {
      library[static_cast<std::size_t>(round * 7919 % 12000)].text += " edited";
      ++round;
      if (!commands::save_snippets(app, "main", library, std::nullopt)) {
        state.SkipWithError("save refused");
        break;
      }
      const auto t0 = Clock::now();
      auto first = commands::get_snippets_text(app);
      const auto t1 = Clock::now();
      auto again = commands::get_snippets_text(app);
      const auto t2 = Clock::now();
      if (!first || !again) {
        state.SkipWithError("read failed");
        break;
      }
      bytes = static_cast<double>((*first)->size());
      state.SetIterationTime(seconds(t1 - t0));
      first_ms.push_back(seconds(t1 - t0) * 1e3);
      again_ms.push_back(seconds(t2 - t1) * 1e3);
    }
    state.counters["bytes"] = bytes;
    state.counters["first_read_ms"] = median(first_ms);
    state.counters["unchanged_read_ms"] = median(again_ms);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_ReadAfterSave12k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

// As the program does at start-up (main.cpp); VELLUMO_BENCH_DEFAULT_ALLOCATOR=1 leaves
// the C library's defaults, to compare.
int main(int argc, char** argv) {
  const char* keep_default = std::getenv("VELLUMO_BENCH_DEFAULT_ALLOCATOR");
  if (!keep_default || std::string_view(keep_default) != "1") vellumo::platform::keep_freed_memory_for_reuse();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
