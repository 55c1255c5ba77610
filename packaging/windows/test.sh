#!/usr/bin/env bash
# Runs ぽるむ's tests on Windows code under Wine, on a Debian 12 machine: builds the
# zip (build.sh) and checks what a player unpacks (readme, licence notice, the exe's
# version resource, the commit's time in every header and entry, no path of this
# machine), cross-builds the test suite against the same cached Qt, runs it
# with ctest through Wine on its own Xvfb in a private Wine prefix, then runs the real
# porumu.exe from the zip (smoke.sh). Tests that need Linux itself are left out by
# their label and named below. Exit status 0 only when everything run passed.
#   packaging/windows/test.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages windows-build windows-test

"$win_dir/build.sh"
ensure_qt

test_dir=$repo_root/build-win-tests
mkdir -p "$test_dir"
status=0

# The unpacked zip: readme.txt and licenses/NOTICE.txt beside the program, every DLL
# in the notice, ぽるむ's licence, and the version Explorer shows; one version, the
# project's, in all.
version=$(porumu_version "$win_build_dir")
zip_file=$(porumu_zip "$win_build_dir")
unpacked=$test_dir/unpacked
rm -rf "$unpacked"
mkdir -p "$unpacked"
unzip -q "$zip_file" -d "$unpacked"
echo
echo "Checking $(basename "$zip_file") as a player unpacks it"
zip_result=passed
cmake -DFOLDER="$unpacked/porumu" -DVERSION="$version" -DWINDOWS_ZIP=ON \
    -P "$repo_root/packaging/check_folder.cmake" || { zip_result=failed; status=1; }
"$win_dir/version_resource.py" "$unpacked/porumu/porumu.exe" "$version" || { zip_result=failed; status=1; }
# The same bytes from the same commit: every program's header and every entry carry
# the commit's time, and no file names a folder of this machine.
SOURCE_DATE_EPOCH=$(source_date_epoch "$repo_root") check_release_archive "$zip_file" ||
    { zip_result=failed; status=1; }
# A fresh prefix each run: nothing from an earlier run, nor the user's ~/.wine, helps.
test_prefix=$test_dir/wine
started=$SECONDS
rm -rf "$test_prefix"
ensure_wine_prefix "$test_prefix"
export WINEPREFIX=$test_prefix
echo "Wine prefix $test_prefix ready in $((SECONDS - started)) s"

echo "Building the tests for Windows in $test_dir"
started=$SECONDS
porumu_configure "$test_dir" "$test_prefix" -DPORUMU_BUILD_TESTS=ON
nice -n "${PORUMU_WIN_NICE:-15}" cmake --build "$test_dir" --parallel "${PORUMU_WIN_JOBS:-$(nproc)}"
build_seconds=$((SECONDS - started))

excluded_label=linux-only
echo
echo "Left out under Wine (label $excluded_label):"
ctest --test-dir "$test_dir" --show-only=json-v1 | python3 -c '
import json, sys
label = sys.argv[1]
for test in json.load(sys.stdin)["tests"]:
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    labels = props.get("LABELS", [])
    if label in labels:
        needs = ", ".join(l[len("needs:"):] for l in labels if l.startswith("needs:")) or "?"
        built = "not built for Windows" if props.get("DISABLED") else "built, not run"
        print("  %s: needs %s (%s)" % (test["name"], needs, built))
' "$excluded_label"

start_xvfb
trap 'kill $xvfb_pid 2>/dev/null; WINEPREFIX=$test_prefix wineserver -k 2>/dev/null || true' EXIT
# Wine's server and its helper processes start with the first program and would keep
# that test's output open (and ctest waiting) until the last test ends: start them
# here, with their output elsewhere, and keep the server up until the end.
wineserver --persistent >/dev/null 2>&1 </dev/null
env "${wine_env[@]}" wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
echo
echo "Running the tests under Wine on Xvfb $DISPLAY"
started=$SECONDS
ctest --test-dir "$test_dir" --label-exclude "$excluded_label" --output-on-failure \
    --timeout 900 -j"$(nproc)" || status=$?
test_seconds=$((SECONDS - started))

# The smoke run twice: as on an English Windows (code page 1252, this machine's C
# locale), and as on a Japanese one (code page 932), which Wine takes from a Unix
# ja_JP locale; the files must come out the same.
locale -a 2>/dev/null | grep -ix 'ja_JP.utf8' >/dev/null || as_root localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
smoke_results=()
for lang in C.UTF-8 ja_JP.UTF-8; do
    echo
    echo "Smoke run of porumu.exe from the zip, LANG=$lang"
    started=$SECONDS
    result=passed
    LANG=$lang LC_ALL=$lang "$win_dir/smoke.sh" "$zip_file" "$test_dir/smoke-$lang" ||
        { result=failed; status=1; }
    smoke_results+=("$lang $result in $((SECONDS - started)) s")
done

echo
echo "The unpacked zip's readme, notice, licence, version resource, times and paths: $zip_result."
echo "Tests built in $((build_seconds / 60)) min $((build_seconds % 60)) s, ran in ${test_seconds} s."
for r in "${smoke_results[@]}"; do echo "Smoke run $r."; done
echo "Screenshots: $test_dir/smoke-*"
exit "$status"
