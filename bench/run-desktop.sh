#!/bin/sh
# Runs the desktop benchmarks of the whole program from a Release build folder and
# prints the rows of bench/README.md's table, ready to paste (the private displays'
# and buses' own chatter goes to stderr).
#
#   bench/run-desktop.sh [build folder]          (default: build/release)
#   VELLUMO_SCREENSHOTS=docs/screenshots bench/run-desktop.sh   also writes the README's PNGs
#
# Build first: cmake --preset release && cmake --build build/release --target program_bench
set -eu
build=${1:-build/release}
bench="$build/bench/program_bench"
if [ ! -x "$bench" ]; then
  echo "run-desktop.sh: $bench is missing; build the release preset's program_bench target first" >&2
  exit 1
fi

echo "Machine: $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'); uptime:$(uptime | sed 's/^.*up/ up/')"
echo
echo "| Benchmark | median | min | max | runs | target | load (1, 5, 15 min) |"
echo "|---|---|---|---|---|---|---|"
"$bench" summon --runs "${SUMMON_RUNS:-20}"
"$bench" paste --runs "${PASTE_RUNS:-20}"
"$bench" start --runs "${START_RUNS:-10}"
"$bench" memory --cycles "${MEMORY_CYCLES:-1000}"
echo
"$bench" typing
if [ -n "${VELLUMO_SCREENSHOTS:-}" ]; then
  "$bench" screenshots "$VELLUMO_SCREENSHOTS"
fi
