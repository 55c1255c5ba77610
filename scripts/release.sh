#!/usr/bin/env bash
# Makes the release of the commit checked out here, on Debian 12 (amd64), into dist/:
#   porumu-VERSION-win64.zip            the Windows zip (packaging/windows/build.sh)
#   porumu-VERSION-linux-x86_64.tar.gz  the Linux folder, for Debian 12 with its Qt packages
#   porumu-VERSION-source.tar.gz        the commit's own tree
#   sources/                            Debian's source packages of what the zip ships
#                                       under the LGPL or the GPL, and the patch to Qt
#   SHA256SUMS                          over every other file of dist/
# VERSION is the one in project(). The same commit gives the same bytes wherever and
# whenever this runs; docs/release.md says how, and how to check a release.
#   scripts/release.sh
# It packs a commit: it refuses a tree with uncommitted changes, and builds from the
# commit exported into build-release/, so nothing else in the checkout reaches dist/.
# PORUMU_WIN_CACHE moves the Windows Qt's cache, as for build.sh.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
source scripts/lib.sh

changes=$(git status --porcelain --untracked-files=normal)
if [ -n "$changes" ]; then
    echo "Refusing to make a release: the tree has uncommitted changes, and a release packs a commit." >&2
    printf '%s\n' "$changes" | sed 's/^/  /' >&2
    echo "Commit them (or put them aside with 'git stash -u') and run it again." >&2
    exit 1
fi
if [ "$(dpkg --print-architecture 2>/dev/null)" != amd64 ]; then
    echo "The release is made on Debian 12 for amd64: its Linux folder is for x86_64." >&2
    exit 1
fi

install_packages build windows-build release

commit=$(git rev-parse HEAD)
# Every time an archive or a program carries is the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
commit_date=$(TZ=UTC0 git log -1 --format=%cd --date=format-local:%Y-%m-%d HEAD)

work=$repo/build-release
dist=$repo/dist
rm -rf "$work" "$dist"
mkdir -p "$work/tree" "$dist"
git archive --format=tar HEAD | tar -x -C "$work/tree"
tree=$work/tree
echo "Making the release of $commit ($commit_date) from $tree"
# The commit's own scripts: the Qt cache (cache_dir), fetch_sources.
source "$tree/packaging/windows/common.sh"
source "$tree/packaging/windows/licenses.sh"

linux_build=$work/linux
cmake -S "$tree" -B "$linux_build" -DCMAKE_BUILD_TYPE=Release -DPORUMU_BUILD_TESTS=OFF >/dev/null
version=$(porumu_version "$linux_build")
if ! grep -qxF "## [$version] - $commit_date" "$tree/CHANGELOG.md"; then
    echo "CHANGELOG.md has no entry '## [$version] - $commit_date' for this version and the" >&2
    echo "commit's date: write what $version gives a player, under that heading, and commit it." >&2
    exit 1
fi

# First, as it can fail for want of a file: the sources the licences ask for, at the
# versions of the packages installed here, which the Windows build below uses.
echo "The sources the licences ask for: sources/"
fetch_sources "$dist/sources"

source_archive=$dist/porumu-$version-source.tar.gz
echo "The source: $(basename "$source_archive")"
git archive --format=tar --prefix="porumu-$version/" HEAD | gzip -n -9 >"$source_archive"

linux_archive=$dist/porumu-$version-linux-x86_64.tar.gz
echo "The Linux folder: $(basename "$linux_archive")"
cmake --build "$linux_build" -j"$(nproc)"
cmake --install "$linux_build" --strip --prefix "$work/linux-stage/porumu" >/dev/null
"$tree/packaging/pack_archive.py" tar.gz "$work/linux-stage/porumu" "$linux_archive"

echo "The Windows zip"
"$tree/packaging/windows/build.sh"
built_zip=$(porumu_zip "$tree/build-win")
windows_archive=$dist/$(basename "$built_zip")
cp "$built_zip" "$windows_archive"

# Nothing of this machine may reach a player: no folder the build ran in, no home.
for archive in "$linux_archive" "$windows_archive"; do
    "$tree/packaging/check_archive.py" "$archive" --forbid "$repo" --forbid "$HOME" --forbid "$cache_dir"
done

(
    cd "$dist"
    find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS
    sha256sum -c --quiet SHA256SUMS
)

echo
echo "ぽるむ $version, commit $commit ($commit_date), in $dist:"
cat "$dist/SHA256SUMS"
