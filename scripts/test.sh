#!/usr/bin/env bash
# Sets everything up and runs the whole test suite, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/). The fuzz targets' checks run in it too,
# replaying their seeds.
#   scripts/test.sh          the suite, in a few minutes from a fresh machine
#   scripts/test.sh --deep   also the Release build (what ships) and its suite; the
#                            commit's Linux folder built twice by reprotest, varied in
#                            path, clock, zone, locale, umask, user and more, which must
#                            give the same bytes (packaging/check_reproducible.sh); the
#                            archive packer, the sums' signatures, --verify's refusal of
#                            hostile folders, how it judges a rebuild, the build root and
#                            the Windows imports checked; and each libFuzzer
#                            target for PORUMU_FUZZ_SECONDS (default 60). A check that
#                            cannot run here fails instead of skipping
set -euo pipefail
cd "$(dirname "$0")/.."

deep=false
case ${1:-} in
    "") ;;
    --deep) deep=true ;;
    *) echo "usage: scripts/test.sh [--deep]" >&2; exit 2 ;;
esac

scripts/install-packages.sh build test
if $deep; then
    export PORUMU_REQUIRE_ALL_CHECKS=1
fi

run_suite() {
    ctest --test-dir "$1" --output-on-failure -j"$(nproc)"
}

scripts/setup.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DPORUMU_SANITIZE=ON
# Leaks count as failures; the one suppression is a buffer libdbus keeps for good.
ASAN_OPTIONS=detect_leaks=1 \
LSAN_OPTIONS="suppressions='$PWD/tests/lsan.supp':print_suppressions=0" \
UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-asan

if $deep; then
    scripts/setup.sh build
    run_suite build
    scripts/install-packages.sh release-check
    packaging/check_reproducible.sh
    packaging/check_packer.sh
    packaging/check_signature.sh
    packaging/check_hostile_folder.sh
    packaging/check_compare_release.sh
    packaging/check_build_root.sh
    packaging/windows/check_imports.sh
    scripts/install-packages.sh fuzz
    fuzz/run.sh all "${PORUMU_FUZZ_SECONDS:-60}"
fi
