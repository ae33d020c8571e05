// One page request = one table lookup + one Brotli decompression (nothing is cached).
// Measures that for the manager shell (with its policy header) and for the largest
// file of the page build, which bounds how long a page load waits on the scheme.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "context/asset_server.hpp"

namespace {

using vellumo::context::AssetEntry;
using vellumo::context::embedded_assets;
using vellumo::context::serve_asset;

void BM_ServeManagerShell(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(serve_asset(embedded_assets(), "/"));
}
BENCHMARK(BM_ServeManagerShell);

void BM_ServeLargestFile(benchmark::State& state) {
  const auto& entries = embedded_assets().entries;
  const auto largest = std::ranges::max_element(entries, {}, [](const AssetEntry& e) { return e.compressed.size(); });
  const std::string key(largest->key);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto response = serve_asset(embedded_assets(), key);
    bytes += response->body.size();
    benchmark::DoNotOptimize(response);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(key);
}
BENCHMARK(BM_ServeLargestFile);

}  // namespace

BENCHMARK_MAIN();
