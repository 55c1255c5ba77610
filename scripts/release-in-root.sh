#!/usr/bin/env bash
# The commit's part of a release, run in the build root that scripts/release.sh (or
# --verify) made, from the tree of that commit that holds this script, by the steps of
# the checkout that runs it (scripts/root-steps.sh):
#   scripts/release-in-root.sh sources
#       the Debian source packages the release carries, one NAME=VERSION a line, which
#       the run fetches before the build
#   scripts/release-in-root.sh build REPO COMMIT DIST SOURCES
#       makes the release of COMMIT into DIST, offline, with those source packages as
#       files in SOURCES; REPO is a repository holding COMMIT (the source archive is
#       exported from it)
# Not for running by hand: the root holds the release's packages alone, and the
# buildinfo lists them.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
source "$tree/scripts/lib.sh"
source "$tree/scripts/buildinfo.sh"
# The Qt cache (cache_dir), gpl_sources, fetch_sources.
source "$tree/packaging/windows/common.sh"
source "$tree/packaging/windows/licenses.sh"
usage() {
    echo "usage: scripts/release-in-root.sh sources | build REPO COMMIT DIST SOURCES" >&2
    exit 2
}
case ${1:-} in
    # The sources the licences ask for, and the Qt source the Windows Qt is built from.
    sources) (($# == 1)) || usage
             list=$(gpl_sources)
             qt=$(qt_source_version)
             printf '%s\n' "$list" "qt6-base=$qt" | LC_ALL=C sort -u
             exit ;;
    build) (($# == 5)) || usage ;;
    *) usage ;;
esac
repo=$2 commit=$3 dist=$4
export PORUMU_SOURCES=$5
require_debian_12
# Every package must be there already: a root that lacks one is the wrong root.
missing=$(missing_packages "${release_groups[@]}")
[ -z "$missing" ] || { echo "The build root lacks $(paste -sd' ' <<<"$missing")." >&2; exit 1; }

# Every time an archive or a program carries is the commit's.
SOURCE_DATE_EPOCH=$(commit_time "$repo" "$commit")
export SOURCE_DATE_EPOCH
commit_date=$(TZ=UTC0 git -C "$repo" log -1 --format=%cd --date=format-local:%Y-%m-%d "$commit")

# The run hands the build this folder empty: a folder of its own in the root, which the
# build may write into but not remove.
work=$(dirname "$tree")/work
mkdir -p "$dist"
echo "Making the release of $commit ($commit_date) from $tree"
linux_build=$work/linux
cmake -S "$tree" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DPORUMU_BUILD_TESTS=OFF >/dev/null
version=$(porumu_version "$linux_build")
if ! grep -qxF "## [$version] - $commit_date" "$tree/CHANGELOG.md"; then
    echo "CHANGELOG.md has no entry '## [$version] - $commit_date' for this version and the" >&2
    echo "commit's date: write what $version gives a player, under that heading, and commit it." >&2
    exit 1
fi

# First, as it can fail for want of a file: the sources the licences ask for, at the
# versions of the packages in this root, which the Windows build below uses.
echo "The sources the licences ask for: sources/"
fetch_sources "$dist/sources"

source_archive=$dist/porumu-$version-source.tar.gz
echo "The source: $(basename "$source_archive")"
git_export "$repo" "$commit" --format=tar --prefix="porumu-$version/" | gzip -n -9 >"$source_archive"

linux_archive=$dist/porumu-$version-linux-x86_64.tar.gz
echo "The Linux folder: $(basename "$linux_archive")"
cmake --build "$linux_build" -j"$(nproc)"
cmake --install "$linux_build" --strip --prefix "$work/linux-stage/porumu" >/dev/null
"$tree/packaging/pack_archive.sh" tar.gz "$work/linux-stage/porumu" "$linux_archive"

echo "The Windows zip"
"$tree/packaging/windows/build.sh"
built_zip=$(porumu_zip "$win_build_dir")
windows_archive=$dist/$(basename "$built_zip")
cp "$built_zip" "$windows_archive"

# Nothing of the build may reach a player: no folder it ran in, no home.
for archive in "$linux_archive" "$windows_archive"; do
    check_release_archive "$archive" "$work"
done

buildinfo=$dist/porumu-$version.buildinfo
echo "The record of this build: $(basename "$buildinfo")"
write_buildinfo "$buildinfo" "$version" "$commit" "$SOURCE_DATE_EPOCH" "$dist"

write_sums "$dist"
(cd "$dist" && sha256sum -c --quiet SHA256SUMS)
