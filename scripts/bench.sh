#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/, preset "bench") and runs every one:
#   tessaron_bench                  opening firmware files, CRC-32, and flash throughput in
#                                   simulated time (256 KiB, three line rates, four transfers)
#   tessaron_tick_bench_headless    the real-time loop of the headless backend, and with
#                                   --reference the machine's own floor (no toolkit)
#   tessaron_tick_bench_qt          the real-time loop of the Qt Widgets backend (offscreen)
# Usage: scripts/bench.sh [SECONDS]   measuring window of each real-time loop, default 10.
# The real-time loops measure this machine as it is: run them when it is quiet.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"

./scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" \
  --target tessaron_bench tessaron_tick_bench_headless tessaron_tick_bench_qt

echo "== $(nproc) cores, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
build-bench/bench/tessaron_bench --benchmark_counters_tabular=true
echo
build-bench/bench/tessaron_tick_bench_headless --reference --seconds "$seconds"
echo
build-bench/bench/tessaron_tick_bench_headless --seconds "$seconds"
echo
QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" build-bench/bench/tessaron_tick_bench_qt --seconds "$seconds"
