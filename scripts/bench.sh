#!/usr/bin/env bash
# Builds the benchmarks in release mode without sanitizers (into build-bench/)
# and runs them, printing each figure. Extra arguments go to every program,
# e.g. scripts/bench.sh --benchmark_filter=Paging
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# The chat benchmarks use the test harness (temporary home, main loop), so the
# test libraries are configured too; only the benchmark programs are built.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_SANITIZE=OFF \
  -DPC_BUILD_BENCH=ON
cmake --build build-bench --target benchmarks
for program in build-bench/bench/*_bench; do
  echo "== ${program##*/}"
  "$program" --benchmark_min_time=0.2 "$@"
done
