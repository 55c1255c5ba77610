#!/usr/bin/env bash
# Builds ぽるむ with its benchmarks (Release, into build-bench/) and runs them all:
# start-up against the reference window on a private Xvfb, then the catalogue and
# deck benchmarks on Qt's offscreen platform.
#   bench/run.sh [--runs N]    N start-up runs of each program (default 21, at least 11)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=21
if [ "${1:-}" = "--runs" ]; then runs=$2; fi
if [ "$runs" -lt 11 ]; then echo "bench/run.sh: use at least 11 runs" >&2; exit 2; fi

# Google Benchmark and Xlib, then a Release build into build-bench/.
build=build-bench
source scripts/lib.sh
install_packages bench
scripts/setup.sh "$build" -DPORUMU_BUILD_BENCH=ON -DPORUMU_BUILD_TESTS=OFF

# A private X server without a window manager.
start_xvfb 1280x1024x24
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT

echo
echo "== Start-up (Xvfb $DISPLAY) =="
QT_QPA_PLATFORM=xcb "$build/bench/porumu_startup_bench" --runs "$runs"

# Repetitions in random order, so a machine that slows down or speeds up part-way
# through touches every benchmark alike; the medians are compared.
gbench=(--benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
        --benchmark_report_aggregates_only=true --benchmark_color=false)

echo
echo "== Catalogue =="
"$build/bench/porumu_bench_catalogue_load" "${gbench[@]}"

echo
echo "== Deck =="
QT_QPA_PLATFORM=offscreen "$build/bench/porumu_bench_deck" "${gbench[@]}"
