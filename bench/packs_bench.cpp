// The pass over the pack files that follows every library save, when the save
// changed nothing: 20 packs of 50 prompts each, so the pass loads config.json, reads
// and compares each of the 20 files, and writes none. Also the rendering of one pack.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "packs/pack_file_format.hpp"
#include "packs/pack_sync.hpp"
#include "platform/sim/virtual_clock.hpp"
#include "state/app_handle.hpp"
#include "store/snippet.hpp"

namespace {

using namespace vellumo;
namespace fs = std::filesystem;

constexpr int kPacks = 20;
constexpr int kPromptsPerPack = 50;

store::Library make_library() {
  store::Library library;
  for (int p = 0; p < kPacks; ++p) {
    for (int i = 0; i < kPromptsPerPack; ++i) {
      store::Snippet s;
      s.id = "p" + std::to_string(p) + "-" + std::to_string(i);
      s.title = "Prompt " + std::to_string(i) + " of pack " + std::to_string(p);
      s.text = std::string(400, 'x') + "\n{clipboard}\n\u2014 done";
      s.tags = {"review", "code", "tag" + std::to_string(i % 7)};
      s.pack = "Pack " + std::to_string(p);
      s.group = i % 3 == 0 ? "Group" : "";
      library.push_back(std::move(s));
    }
  }
  return library;
}

void BM_SyncUnchangedLibrary(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "vellumo-packs-bench-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  {
    state::AppState app_state;
    platform::sim::VirtualClock clock;
    state::AppHandle app(app_state, root, clock);
    const store::Library library = make_library();
    if (!packs::sync_pack_files(app, library)) state.SkipWithError("first pass failed");
    for (auto _ : state) benchmark::DoNotOptimize(packs::sync_pack_files(app, library));
  }
  fs::remove_all(root);
}
BENCHMARK(BM_SyncUnchangedLibrary)->Unit(benchmark::kMicrosecond);

void BM_RenderPackFile(benchmark::State& state) {
  const store::Library library = make_library();
  const auto entries = packs::pack_export_entries(library, "Pack 3");
  for (auto _ : state) benchmark::DoNotOptimize(packs::render_pack_file("Pack 3", entries));
}
BENCHMARK(BM_RenderPackFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
