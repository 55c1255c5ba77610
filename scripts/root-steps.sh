#!/usr/bin/env bash
# The steps of one run in the build root: this checkout's own, around the commit's
# scripts/release-in-root.sh. scripts/build-root.sh's run_commit copies them into
# $root_base-steps, the commit into $root_base/commit.git, the files handed over into
# $root_base-in and the Windows Qt the commit builds with into $root_base/cache, and
# runs each step contained. Each records how it ended in $root_base/out, which comes
# out whatever happened:
#   root-steps.sh fetch COMMIT   with the network: exports the commit into
#       $root_base/tree and fetches the source packages its release-in-root.sh lists
#       into $root_base/sources, each .dsc with its files, checked by apt against
#       Debian's signed index; every one it could not fetch is named in out/unfetched
#   root-steps.sh build COMMIT   offline, once all were fetched: the commit's
#       release-in-root.sh makes the release into out/dist from those files, its
#       status into out/status; a Windows Qt it made comes out into $root_base/qt-out
#   root-steps.sh compare        offline, once the build succeeded: every line of the
#       SHA256SUMS handed over against out/dist; diffoscope's reports and what it said
#       into out/reports, its status (0, 3 or 1, compare_release) into
#       out/reports/outcome
set -euo pipefail
steps=$(cd "$(dirname "$0")" && pwd)
source "$steps/lib.sh"
out=$root_base/out tree=$root_base/tree sources=$root_base/sources cache=$root_base/cache

case ${1:-} in
    fetch)
        mkdir -p "$tree" "$sources"
        : >"$out/unfetched"
        git -C "$root_base/commit.git" archive "$2" | tar -x -C "$tree"
        if ! list=$("$tree/scripts/release-in-root.sh" sources); then
            echo "The commit's list of source packages could not be read (above)." >&2
            exit 0
        fi
        cd "$sources"
        for source in $list; do
            apt-get source --download-only -q "$source" >/dev/null || echo "$source" >>"$out/unfetched"
        done
        [ -s "$out/unfetched" ] || : >"$root_base/fetched" ;;
    build)
        [ -f "$root_base/fetched" ] || exit 0
        declare -A markers=()
        for qt in "$cache"/qt-*; do
            markers[$qt]=$(cat "$qt/.porumu-built" 2>/dev/null) || true
        done
        status=0
        PORUMU_WIN_CACHE=$cache "$tree/scripts/release-in-root.sh" build \
            "$root_base/commit.git" "$2" "$out/dist" "$sources" || status=$?
        echo "$status" >"$out/status"
        # A Qt whose marker the build wrote is one it made: it comes out whole, as its
        # marker is written last.
        for qt in "$cache"/qt-*; do
            [ -d "$qt" ] && [ ! -L "$qt" ] && [ -f "$qt/.porumu-built" ] && [ ! -L "$qt/.porumu-built" ] || continue
            [ "$(cat "$qt/.porumu-built")" != "${markers[$qt]:-}" ] || continue
            cp -a "$qt" "$root_base/qt-out/"
        done ;;
    compare)
        [ "$(cat "$out/status" 2>/dev/null)" = 0 ] || exit 0
        source "$steps/buildinfo.sh"
        source "$steps/compare-release.sh"
        in=$root_base-in reports=$out/reports
        mkdir -p "$reports"
        buildinfo=$(cd "$in" && ls porumu-*.buildinfo)
        status=0
        compare_release "$in/SHA256SUMS" "$in" "$out/dist" "$reports" "$buildinfo" >"$reports/said" 2>&1 || status=$?
        echo "$status" >"$reports/outcome" ;;
    *) echo "usage: root-steps.sh fetch COMMIT | build COMMIT | compare" >&2; exit 2 ;;
esac
