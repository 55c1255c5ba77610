#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs one or all of them.
#   fuzz/run.sh TARGET SECONDS     one of fuzz_cp932, fuzz_skill_file, fuzz_catalogue_encoding,
#                                  fuzz_deck_file, fuzz_deck_round_trip
#   fuzz/run.sh all SECONDS        each target for SECONDS, as many at once as there are cores
# Prints "fuzz: TARGET passed ..." per target, with its peak memory; exits non-zero
# when any target finds a crash, a leak, a timeout or an out-of-memory input (kept in
# build-fuzz/artifacts/).
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(fuzz_cp932 fuzz_skill_file fuzz_catalogue_encoding fuzz_deck_file fuzz_deck_round_trip)
if (($# != 2)) || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh {all|$(IFS='|'; echo "${targets[*]}")} SECONDS" >&2
    exit 2
fi
what=$1
seconds=$2
if [ "$what" = all ]; then
    selected=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $what "* ]]; then
    selected=("$what")
else
    echo "fuzz/run.sh: unknown target $what" >&2
    exit 2
fi

scripts/install-packages.sh build fuzz
build=build-fuzz
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPORUMU_FUZZ=ON \
        -DPORUMU_BUILD_TESTS=OFF &&
    cmake --build "$build" -j"$(nproc)" --target "${selected[@]}"; } >"$build/build.log" 2>&1; then
    tail -n 30 "$build/build.log" >&2
    echo "fuzz: FAILED to build, see $build/build.log" >&2
    exit 1
fi

# Longest input worth trying: a whole sample catalogue fits, and so does a deck
# file with long names.
max_len() {
    case $1 in
        fuzz_cp932) echo 4096 ;;
        fuzz_skill_file) echo 12288 ;;
        fuzz_catalogue_encoding) echo 4096 ;;
        fuzz_deck_file) echo 4096 ;;
        fuzz_deck_round_trip) echo 4096 ;;
    esac
}
dict() {
    case $1 in
        fuzz_skill_file) echo "-dict=fuzz/skill.dict" ;;
        fuzz_deck_file | fuzz_deck_round_trip) echo "-dict=fuzz/deck.dict" ;;
    esac
}
# Inputs to start from: the hand-made seeds, the test fixtures (every one shows a
# fault in some reader) and, for the catalogue readers, the bundled sample.
seed_dirs() {
    echo "fuzz/seeds/$1"
    [ -d tests/data ] && echo tests/data
    case $1 in fuzz_deck_*) ;; *) echo data ;; esac
}

run_one() {
    local target=$1 corpus=$build/corpus/$1 artifacts=$build/artifacts/$1/ log=$build/logs/$1.log
    mkdir -p "$corpus" "$artifacts" "$build/logs"
    local seeds
    mapfile -t seeds < <(seed_dirs "$target")
    local status=0
    # LeakSanitizer stays on: a leak while reading one input is a fault like any other.
    # Allocation stacks are unwound exactly (fast_unwind_on_malloc=0): the fast unwinder
    # follows frame pointers, which Debian's Qt libraries do not keep, and records stray
    # frames; each such stack is new to ASan's stack depot, which never shrinks, so a
    # run's memory grew by tens of MiB a minute. Exact stacks cost some speed.
    # shellcheck disable=SC2046
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
        "$build/fuzz/$target" "$corpus" "${seeds[@]}" $(dict "$target") \
        -max_total_time="$seconds" -max_len="$(max_len "$target")" -rss_limit_mb=2048 -timeout=10 \
        -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1 || status=$?
    local runs peak
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
    peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n1)
    if ((status == 0)); then
        echo "fuzz: $target passed: ${runs:-?} runs in $seconds s, corpus $(find "$corpus" -type f | wc -l) inputs, peak ${peak:-?} MiB"
    else
        echo "fuzz: $target FAILED (exit $status); input kept in $artifacts, log $log:" >&2
        grep -E 'ERROR|SUMMARY|check failed|runtime error|Test unit written' "$log" | head -n 20 >&2 || true
    fi
    return "$status"
}

# Up to one target per core at a time; every target runs even when another failed.
# Each run leaves its exit status in a file, so no status is lost to the job pool.
status_dir=$(mktemp -d)
trap 'rm -rf "$status_dir"' EXIT
for target in "${selected[@]}"; do
    while (($(jobs -rp | wc -l) >= $(nproc))); do
        wait -n || true
    done
    (
        status=0
        run_one "$target" || status=$?
        echo "$status" >"$status_dir/$target"
    ) &
done
wait
failed=0
for target in "${selected[@]}"; do
    [ "$(cat "$status_dir/$target" 2>/dev/null)" = 0 ] || failed=1
done
if ((failed)); then
    echo "fuzz: FAILED" >&2
    exit 1
fi
echo "fuzz: all passed (${selected[*]}, $seconds s each)"
