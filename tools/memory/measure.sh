#!/usr/bin/env bash
# Peak resident memory of the readers on hostile files. Builds a small driver into
# build-memory/, writes each input into a temporary folder (sparse where it can),
# reads it as the program would, and prints one table row per input: the outcome,
# how far the reader got, and the peak. Exits non-zero when an input ends in the
# wrong outcome or its peak reaches the limit (default 100 MiB).
#   tools/memory/measure.sh [LIMIT_MIB]
set -euo pipefail
cd "$(dirname "$0")/../.."
limit_mib=${1:-100}

build=build-memory
scripts/install-packages.sh build
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPORUMU_BUILD_TOOLS=ON -DPORUMU_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target memory_driver >/dev/null
driver=$build/tools/memory/memory_driver

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gib=$((1024 * 1024 * 1024))
mib=$((1024 * 1024))
sample=data/skill.txt

# A deck file with no line end: a name, then zero bytes to 1 GiB (sparse).
printf 'x%.0s' $(seq 1 4096) >"$tmp/deck_no_line_end"
truncate -s "$gib" "$tmp/deck_no_line_end"
# CR LF only, 1 GiB, streamed to disk; read both as a deck file and as skill.txt.
yes $'\r' | head -c "$gib" >"$tmp/crlf_lines" || true
# Blanks only, 1 GiB, no line end: one blank line as skill.txt sees it.
head -c "$gib" /dev/zero | tr '\0' ' ' >"$tmp/blanks"
# A million well-formed records.
awk 'BEGIN { for (i = 0; i < 1000000; i++) printf "%d,x,-,n%d,1,1,0,x,0,,a,b\r\n", i % 501, i }' >"$tmp/million_records"
# One record whose name is 100 MiB long.
{
    printf '0,-,-,'
    head -c $((100 * mib)) /dev/zero | tr '\0' 'x'
    printf ',-,-,0,-,0,,a,\r\n'
} >"$tmp/huge_field"

rows=(
    # label | mode | file | expected outcome (prefix) | cause
    "sample skill.txt (reference)|skill|$sample|ok|the bundled catalogue, for comparison"
    "deck: 1 GiB, no line end|deck|$tmp/deck_no_line_end|failed|the first entry is longer than any name may be"
    "deck: 1 GiB of CR LF|deck|$tmp/crlf_lines|failed|a 31st entry has no slot"
    "skill.txt: 1 GiB of CR LF|skill|$tmp/crlf_lines|ok|blank lines are skipped, to the end of the file"
    "skill.txt: 1 GiB of blanks|skill|$tmp/blanks|ok|one blank line, skipped to the end of the file"
    "skill.txt: 1,000,000 records|skill|$tmp/million_records|line 502 field 0: |more than 501 records"
    "skill.txt: one 100 MiB field|skill|$tmp/huge_field|line 1 field 4: |the name field is too long"
)

failed=0
printf '| %-30s | %-9s | %-58s | %-14s | %-9s | %s\n' input size outcome "bytes read" "peak MiB" verdict
printf '|%s|%s|%s|%s|%s|%s\n' "$(printf -- '-%.0s' {1..32})" "$(printf -- '-%.0s' {1..11})" \
    "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..16})" "$(printf -- '-%.0s' {1..11})" "--------"
for row in "${rows[@]}"; do
    IFS='|' read -r label mode file expected cause <<<"$row"
    args=("$mode" "$file")
    [ "$mode" = deck ] && args+=("$sample")
    result=$("$driver" "${args[@]}") || { echo "memory: driver failed on $label" >&2; exit 1; }
    IFS=$'\t' read -r outcome read_bytes peak_kib <<<"$result"
    size=$(stat -c %s "$file")
    if ((size >= gib)); then size_text="$((size / gib)) GiB"; elif ((size >= mib)); then size_text="$((size / mib)) MiB"; else size_text="$size B"; fi
    peak_mib=$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')
    verdict=pass
    if [[ $outcome != "$expected"* ]]; then
        verdict="FAIL: expected $expected"
    elif [ "$peak_kib" = "?" ] || ((peak_kib >= limit_mib * 1024)); then
        verdict="FAIL: peak not under $limit_mib MiB"
    fi
    [ "$verdict" = pass ] || failed=1
    printf '| %-30s | %-9s | %-58s | %14s | %9s | %s (%s)\n' "$label" "$size_text" "$outcome" "$read_bytes" "$peak_mib" "$verdict" "$cause"
done
if ((failed)); then
    echo "memory: FAILED" >&2
    exit 1
fi
echo "memory: every input ended as expected under $limit_mib MiB"
