#!/usr/bin/env bash
# The steps of one run in the build root: this checkout's own, around the commit's
# scripts/release-in-root.sh. scripts/build-root.sh's run_commit copies them into
# $root_base-steps, the commit into $root_base/commit.git, the files handed over into
# $root_base-in and the Windows Qt kept for the commit's Qt files into $root_base/cache,
# and runs each step contained, writing only the folders named here. Each records how
# it ended in $root_base/out, which comes out whatever happened, and first removes
# what it alone records, so that no earlier step's code can speak for it:
#   root-steps.sh list COMMIT    offline; writes tree, out: exports the commit into
#       $root_base/tree, and its release-in-root.sh's list of source packages into
#       out/list
#   root-steps.sh fetch          with the network, and none of the commit's code; writes
#       sources, out: each package of that list, NAME=VERSION, its .dsc with its files,
#       checked by apt against Debian's signed index, into $root_base/sources; every one
#       it could not fetch is named in out/unfetched, else out/fetched is written
#   root-steps.sh qt COMMIT      offline; writes cache, qt-out, out: the commit's files
#       that define its Windows Qt (build-root.sh's qt_defined_by), exported afresh, and
#       nothing else of it, make that Qt in $root_base/cache unless one was kept; a
#       Qt they made comes out into $root_base/qt-out; their status goes into
#       out/qt-status
#   root-steps.sh build COMMIT   offline, once all were fetched and the Qt made; writes
#       tree, work, out: the commit's release-in-root.sh makes the release into
#       out/dist, reading the Qt it cannot change; its status goes into out/status
#   root-steps.sh compare        offline, once the build succeeded; writes out: every
#       line of the SHA256SUMS handed over against out/dist; diffoscope's reports and
#       what it said into out/reports, its status (0, 3 or 1, compare_release) into
#       out/reports/outcome
set -euo pipefail
steps=$(cd "$(dirname "$0")" && pwd)
source "$steps/lib.sh"
source "$steps/build-root.sh"
out=$root_base/out tree=$root_base/tree sources=$root_base/sources cache=$root_base/cache

case ${1:-} in
    list)
        rm -f "$out/list"
        git -C "$root_base/commit.git" archive "$2" | tar -x -C "$tree"
        if list=$("$tree/scripts/release-in-root.sh" sources); then
            printf '%s\n' "$list" >"$out/list"
        else
            echo "The commit's list of source packages could not be read (above)." >&2
        fi ;;
    fetch)
        rm -f "$out/fetched"
        : >"$out/unfetched"
        plain_file "$out/list" || exit 0
        cd "$sources"
        # A line that is no NAME=VERSION never reaches apt, which would read it as an
        # option or a pattern.
        while IFS= read -r source; do
            [[ $source =~ $source_package_re ]] && apt-get source --download-only -q "$source" >/dev/null ||
                echo "$source" >>"$out/unfetched"
        done < <(head -c "$source_list_bytes" "$out/list" | grep .)
        [ -s "$out/unfetched" ] || : >"$out/fetched" ;;
    qt)
        rm -f "$out/qt-status"
        plain_file "$out/fetched" || exit 0
        # A path of its own /tmp, the same in every run.
        files=/tmp/qt-files
        mkdir "$files"
        git -C "$root_base/commit.git" archive "$2" -- "${qt_defined_by[@]}" | tar -x -C "$files"
        kept=$(ls -A "$cache")
        status=0
        PORUMU_WIN_CACHE=$cache PORUMU_SOURCES=$sources bash -c \
            'set -euo pipefail; source "$1/packaging/windows/common.sh"; ensure_qt' sh "$files" || status=$?
        echo "$status" >"$out/qt-status"
        # Where none was kept for these files, a Qt with its marker is one they made: it
        # comes out whole, as its marker is written last.
        [ -z "$kept" ] || exit 0
        for qt in "$cache"/qt-*; do
            [ -d "$qt" ] && [ ! -L "$qt" ] && plain_file "$qt/.porumu-built" || continue
            cp -a "$qt" "$root_base/qt-out/"
        done ;;
    build)
        rm -f "$out/status"
        plain_file "$out/fetched" || exit 0
        if [ -e "$out/qt-status" ] && [ "$(cat "$out/qt-status")" != 0 ]; then
            echo "The Windows Qt could not be made (above): nothing is built." >&2
            exit 0
        fi
        status=0
        PORUMU_WIN_CACHE=$cache "$tree/scripts/release-in-root.sh" build \
            "$root_base/commit.git" "$2" "$out/dist" "$sources" || status=$?
        echo "$status" >"$out/status" ;;
    compare)
        reports=$out/reports
        rm -rf "$reports"
        [ "$(cat "$out/status" 2>/dev/null)" = 0 ] || exit 0
        source "$steps/buildinfo.sh"
        source "$steps/compare-release.sh"
        in=$root_base-in
        mkdir -p "$reports"
        buildinfo=$(cd "$in" && ls porumu-*.buildinfo)
        status=0
        compare_release "$in/SHA256SUMS" "$in" "$out/dist" "$reports" "$buildinfo" >"$reports/said" 2>&1 || status=$?
        echo "$status" >"$reports/outcome" ;;
    *) echo "usage: root-steps.sh list COMMIT | fetch | qt COMMIT | build COMMIT | compare" >&2; exit 2 ;;
esac
