#!/usr/bin/env bash
# The steps of one run in the build root: this checkout's own, around the commit's
# scripts/release-in-root.sh. scripts/build-root.sh's run_commit runs each, contained,
# with the commit at $root_base/commit.git, these steps, the files handed over
# ($root_base/in) and the Windows Qts kept ($root_base/cache/qt-*) read-only, and
# $root_base/out written for the host:
#   root-steps.sh fetch COMMIT   with the network: copies the commit into
#       $root_base/repo.git, exports it into $root_base/tree and fetches the source packages its release-in-root.sh lists
#       into $root_base/sources, each .dsc with its files, checked by apt against
#       Debian's signed index; every one it could not fetch is named in out/unfetched,
#       and then it fails
#   root-steps.sh build COMMIT   offline: the commit's release-in-root.sh makes the
#       release into out/dist from those files; a Windows Qt it made comes out into
#       $root_base/qt-out, whole
#   root-steps.sh compare        offline: every line of the SHA256SUMS handed over
#       against out/dist; diffoscope's reports and what it said into out/reports, its
#       status (0, 3 or 1, compare_release) into out/reports/outcome
set -euo pipefail
steps=$(cd "$(dirname "$0")" && pwd)
source "$steps/lib.sh"
out=$root_base/out tree=$root_base/tree sources=$root_base/sources

case ${1:-} in
    fetch)
        mkdir -p "$tree" "$sources"
        # A copy of the root's own: git refuses the one mounted, which no one here owns.
        cp -R "$root_base/commit.git" "$root_base/repo.git"
        git -C "$root_base/repo.git" archive "$2" | tar -x -C "$tree"
        list=$("$tree/scripts/release-in-root.sh" sources) ||
            { echo "The commit's list of source packages could not be read (above)." >&2; exit 1; }
        : >"$out/unfetched"
        cd "$sources"
        for source in $list; do
            apt-get source --download-only -q "$source" >/dev/null || echo "$source" >>"$out/unfetched"
        done
        [ ! -s "$out/unfetched" ] ;;
    build)
        cache=$root_base/cache
        status=0
        PORUMU_WIN_CACHE=$cache "$tree/scripts/release-in-root.sh" build \
            "$root_base/repo.git" "$2" "$out/dist" "$sources" || status=$?
        # The Qts kept are read-only here: one that can be written is one this build made.
        for qt in "$cache"/qt-*; do
            [ -d "$qt" ] && [ ! -L "$qt" ] && [ -w "$qt" ] && [ -f "$qt/.porumu-built" ] || continue
            part=$(mktemp -d "$root_base/qt-out/.partial.XXXXXX")
            cp -a "$qt" "$part/qt" && mv -T "$part/qt" "$root_base/qt-out/${qt##*/}"
        done
        exit "$status" ;;
    compare)
        source "$steps/buildinfo.sh"
        source "$steps/compare-release.sh"
        in=$root_base/in reports=$out/reports
        mkdir -p "$reports"
        buildinfo=$(cd "$in" && ls porumu-*.buildinfo)
        status=0
        compare_release "$in/SHA256SUMS" "$in" "$out/dist" "$reports" "$buildinfo" >"$reports/said" 2>&1 || status=$?
        echo "$status" >"$reports/outcome" ;;
    *) echo "usage: root-steps.sh fetch COMMIT | build COMMIT | compare" >&2; exit 2 ;;
esac
