#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: once as built, once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"

scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DPORUMU_SANITIZE=ON
# Leaks count as failures; the one suppression is a buffer libdbus keeps for good.
ASAN_OPTIONS=detect_leaks=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

fuzz/run.sh all "${PORUMU_FUZZ_SECONDS:-60}"
