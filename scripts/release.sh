#!/usr/bin/env bash
# Makes the release of the commit checked out here into dist/:
#   porumu-VERSION-win64.zip            the Windows zip (packaging/windows/build.sh)
#   porumu-VERSION-linux-x86_64.tar.gz  the Linux folder, for Debian 12 with its Qt packages
#   porumu-VERSION-source.tar.gz        the commit's own tree
#   sources/                            Debian's source packages of what the zip ships
#                                       under the LGPL or the GPL, and the patch to Qt
#   porumu-VERSION.buildinfo            the commit, its time and every Debian package
#                                       that can reach the bytes, at its version
#   SHA256SUMS                          over every other file of dist/
#   SHA256SUMS.asc                      with --sign: the publisher's signature of the sums
# VERSION is the one in project(). The same commit and the same packages give the same
# bytes; docs/release.md says how, and how to check a release.
#   scripts/release.sh [--sign KEYID]
#   scripts/release.sh --verify DIR [--unsigned] [--despite-other-packages] [--keyring FILE] [--archive URL]...
#                                       (scripts/verify-release.sh)
# It packs a commit: it refuses a tree with uncommitted changes. It builds in a Debian 12
# root made with mmdebstrap (scripts/build-root.sh) that holds the release's packages,
# at the versions Debian's archive serves today, and nothing else; the host needs git,
# mmdebstrap and bubblewrap (and gpg for --sign). The root and the Windows Qt built in it are kept
# in ~/.cache/porumu-release (PORUMU_RELEASE_CACHE moves it). It refuses to replace a
# dist/ that holds files, which may be a signed release: move it aside first.
# Exit status: 0 made; 4 it could not be built: Debian's archive did not serve a source
# package the commit lists, which it names with the snapshot.debian.org page that keeps
# it, and nothing was built; 1 refused, or the build failed; 2 wrong use.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
# Before leaving the folder it was run from, which names --verify's folder.
[ "${1:-}" != --verify ] || { shift; exec "$repo/scripts/verify-release.sh" "$@"; }
cd "$repo"
source scripts/lib.sh
source scripts/build-root.sh

sign_key=
case ${1:-} in
    "") ;;
    --sign)
        [ -n "${2:-}" ] && (($# == 2)) || { echo "usage: scripts/release.sh --sign KEYID" >&2; exit 2; }
        sign_key=$2 ;;
    *) echo "usage: scripts/release.sh [--sign KEYID] | --verify DIR [--unsigned] [--despite-other-packages] [--keyring FILE] [--archive URL]..." >&2; exit 2 ;;
esac

for tool in git mmdebstrap bwrap; do
    command -v "$tool" >/dev/null ||
        { echo "A release needs $tool on this machine (Debian: apt-get install git mmdebstrap bubblewrap)." >&2; exit 1; }
done
changes=$(git status --porcelain --untracked-files=normal)
if [ -n "$changes" ]; then
    echo "Refusing to make a release: the tree has uncommitted changes, and a release packs a commit." >&2
    printf '%s\n' "$changes" | sed 's/^/  /' >&2
    echo "Commit them (or put them aside with 'git stash -u') and run it again." >&2
    exit 1
fi
if [ -n "$sign_key" ]; then
    # Before the build: the key must be there to sign with.
    gpg --batch --list-secret-keys "$sign_key" >/dev/null 2>&1 ||
        { echo "gpg has no secret key '$sign_key' to sign the sums with." >&2; exit 1; }
fi
commit=$(git rev-parse HEAD)
dist=$repo/dist
if [ -e "$dist" ]; then
    mapfile -t kept < <(find "$dist" -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort)
    if ((${#kept[@]})); then
        echo "Refusing to make a release: dist/ holds files, which this would delete:" >&2
        printf '  %s\n' "${kept[@]}" >&2
        echo "Move dist/ aside (or delete it) and run it again." >&2
        exit 1
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/porumu-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$dist"

mapfile -t lines < <(archive_lines deb "${debian_archives[@]}")
echo "The release's packages, as Debian's archive serves them today:"
resolve_release_root "$work/errors" lines >"$work/packages" ||
    { cat "$work/errors" >&2; echo "apt could not choose the release's packages from ${debian_archives[*]}." >&2; exit 1; }
echo "  $(wc -l <"$work/packages") packages"
mapfile -t -O "${#lines[@]}" lines < <(archive_lines deb-src "${debian_archives[@]}")
tarball=$(ensure_root "$work/packages" lines) || { echo "The build root could not be made (above)." >&2; exit 1; }

commit_repository "$repo" "$commit" "$work/repo.git"
started=$SECONDS
run_commit "$tarball" lines "$work/repo.git" "$commit" "$work/out" || {
    status=$?
    echo "No release was made: commit $commit could not be built (above)." >&2
    exit "$status"
}
[ -d "$work/out/dist" ] && [ ! -L "$work/out/dist" ] && mv -T "$work/out/dist" "$dist" ||
    { echo "No release was made: the build left no dist/." >&2; exit 1; }
echo "Built in the root in $((SECONDS - started)) s"

if [ -n "$sign_key" ]; then
    "$repo/packaging/sums_signature.sh" sign "$sign_key" "$dist"
fi

echo
echo "ぽるむ, commit $commit, in $dist:"
cat "$dist/SHA256SUMS"
echo "$(buildinfo_packages "$dist"/porumu-*.buildinfo | wc -l) packages in $(basename "$dist"/porumu-*.buildinfo)"
