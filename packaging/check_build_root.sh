#!/usr/bin/env bash
# Checks the build root that releases are made and checked in (scripts/build-root.sh),
# on a small root of its own (Debian's essential packages, apt and git, from Debian's
# archive; about two minutes) and throwaway commits whose release-build.sh stands in
# for the real one:
# - a build runs as root under the fixed HOME, path, locale, zone and umask, whatever
#   the caller's, and its release comes out;
# - a build that fails still keeps the Windows Qt it built, and not the Qt source or
#   the Wine prefix, and the failure is the caller's;
# - a second root for the same packages is the one kept, not made again;
# - the snapshot archive's apt lines take each suite from the right archive;
# - --verify stops on a signature by a key not in packaging/keys before making a root;
#   unsigned, with --unsigned, the commit's own release-build.sh runs in a root made
#   from the buildinfo;
# - --verify stops before making any root or building when the archive does not serve a
#   package at the buildinfo's version, naming the package, the version and the
#   archive, and leaves this machine's packages as they were.
# Needs root (mmdebstrap's root mode) and Debian's archive.
#   packaging/check_build_root.sh
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/check build root.XXXXXX")
trap 'rm -rf "$work"' EXIT
export PORUMU_RELEASE_CACHE=$work/cache
source "$repo/scripts/build-root.sh"
status=0

# A handed-over folder DIR for --verify of this checkout's commit: a buildinfo listing
# the packages read from standard input ("name (= version)" lines), and its SHA256SUMS.
handed_release() { # DIR
    mkdir -p "$1"
    {
        echo "Format: 1.0"
        echo "Source: porumu"
        echo "Commit: $(git -C "$repo" rev-parse HEAD)"
        echo "Source-Date-Epoch: $(git -C "$repo" log -1 --format=%ct HEAD)"
        echo "Installed-Build-Depends:"
        sed -e 's/^/ /' -e '$!s/$/,/'
    } >"$1/porumu-9.buildinfo"
    (cd "$1" && sha256sum porumu-9.buildinfo >SHA256SUMS)
}

# A repository whose one commit's release-build.sh is BODY.
commit_with_build() { # DIR BODY
    git init -q "$1"
    mkdir -p "$1/scripts"
    printf '#!/bin/sh\n%s\n' "$2" >"$1/scripts/release-build.sh"
    chmod +x "$1/scripts/release-build.sh"
    git -C "$1" add -A
    git -C "$1" -c user.name=t -c user.email=t@t commit -q -m build
}

mapfile -t lines < <(archive_lines deb "${debian_archives[@]}")
resolve_root "$work/errors" apt lines git >"$work/packages" || { cat "$work/errors"; exit 1; }
tarball=$(ensure_root "$work/packages" lines) || exit 1

# What a build sees, whatever the caller's environment.
commit_with_build "$work/sees" 'dist=$3
mkdir -p "$dist"
{ echo "HOME=$HOME"; echo "USER=$USER"; echo "LANG=$LANG"; echo "TZ=$TZ"; echo "umask=$(umask)"; echo "id=$(id -u)"
  echo "tree=$(cd "$(dirname "$0")/.." && pwd)"; echo "git=$(git -C "$1" rev-parse "$2")"; echo "CALLER=${CALLER:-}"; } >"$dist/seen"'
commit_repository "$work/sees" HEAD "$work/sees.git"
reasons=()
(umask 077 && CALLER=here HOME="$work/home b" TZ=Asia/Tokyo LANG=ja_JP.UTF-8 \
    build_in_root "$tarball" lines "$work/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$work/dist one") \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said")")
expected="HOME=$root_base/home
USER=root
LANG=C.UTF-8
TZ=UTC0
umask=0022
id=0
tree=$root_base/tree
git=$(git -C "$work/sees" rev-parse HEAD)
CALLER="
[ "$(cat "$work/dist one/seen" 2>/dev/null)" = "$expected" ] ||
    reasons+=(" it saw: $(paste -sd' ' "$work/dist one/seen" 2>/dev/null)")
report_case "a build sees the root's own settings" "${reasons[@]}"

# A build that fails after building Qt.
commit_with_build "$work/fails" 'mkdir -p "$PORUMU_WIN_CACHE/qt-1-abc" "$PORUMU_WIN_CACHE/src-1" "$PORUMU_WIN_CACHE/wine"
echo dll >"$PORUMU_WIN_CACHE/qt-1-abc/Qt6Core.dll"
echo s >"$PORUMU_WIN_CACHE/src-1/x"; echo w >"$PORUMU_WIN_CACHE/wine/x"
exit 1'
commit_repository "$work/fails" HEAD "$work/fails.git"
reasons=()
if build_in_root "$tarball" lines "$work/fails.git" "$(git -C "$work/fails" rev-parse HEAD)" "$work/dist two" \
    >"$work/said" 2>&1; then
    reasons+=(" build_in_root succeeded")
fi
[ "$(cat "$PORUMU_RELEASE_CACHE/windows-qt/qt-1-abc/Qt6Core.dll" 2>/dev/null)" = dll ] ||
    reasons+=(" the Qt it built is not kept")
[ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/src-1" ] && [ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/wine" ] ||
    reasons+=(" the Qt source or the Wine prefix is kept")
report_case "a failed build keeps the Qt it built" "${reasons[@]}"

reasons=()
before=$(stat -c %Y "$tarball")
again=$(ensure_root "$work/packages" lines 2>"$work/said") || reasons+=(" ensure_root failed")
[ "$again" = "$tarball" ] && [ "$(stat -c %Y "$tarball")" = "$before" ] && [ ! -s "$work/said" ] ||
    reasons+=(" it made the root again: $(cat "$work/said")")
report_case "the same packages reuse the root" "${reasons[@]}"

# --verify of a release whose buildinfo lists the small root's packages: its rebuild
# runs in a copy of that root.
served=$work/served
sed 's/^\([^=]*\)=\(.*\)$/\1 (= \2)/' "$work/packages" | handed_release "$served"
export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "stranger <stranger@example.invalid>" ed25519 sign never 2>/dev/null
signed_cases=(
    # case                                              |signed|exit|expected in what it says
    "a signature by a key not in packaging/keys stops it|yes   |1   |The signatures on SHA256SUMS are not verified"
    "unsigned, the commit's own build runs in the root  |no    |4   |The build root lacks"
)
for row in "${signed_cases[@]}"; do
    IFS='|' read -r name signed want_rc expected <<<"$row"
    name=${name%"${name##*[! ]}"}
    reasons=()
    rm -f "$served"/SHA256SUMS*.asc
    if [ "${signed// /}" = yes ]; then
        "$repo/packaging/sums_signature.sh" sign stranger@example.invalid "$served" >/dev/null 2>&1 ||
            reasons+=(" could not sign")
    fi
    rm -rf "$repo/build-verify"
    rc=0
    unsigned=()
    [ "${signed// /}" = yes ] || unsigned=(--unsigned)
    "$repo/scripts/verify-release.sh" "$served" "${unsigned[@]}" >"$work/said" 2>&1 || rc=$?
    ((rc == want_rc)) || reasons+=(" exit $rc, not $want_rc")
    grep -qF -- "$expected" "$work/said" || reasons+=(" it does not say '$expected'")
    if [ "${signed// /}" = yes ]; then
        grep -q "SHA256SUMS.asc: FAILED" "$work/said" || reasons+=(" gpgv did not judge the signature")
        ! grep -q "Building commit" "$work/said" || reasons+=(" it built after a bad signature")
    fi
    [ "$(cat "$PORUMU_RELEASE_CACHE/roots/"*.packages)" = "$(cat "$work/packages")" ] ||
        reasons+=(" the buildinfo's packages made another root")
    ((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 8 "$work/said" | paste -sd'|')")
    report_case "$name" "${reasons[@]}"
done

# Which suites each archive serves: a snapshot's security archive is one too.
reasons=()
want="deb [check-valid-until=no] http://snapshot.debian.org/archive/debian/20261213T000000Z bookworm main
deb [check-valid-until=no] http://snapshot.debian.org/archive/debian/20261213T000000Z bookworm-updates main
deb [check-valid-until=no] http://snapshot.debian.org/archive/debian-security/20261213T000000Z bookworm-security main"
got=$(archive_lines --frozen deb $(snapshot_archives "$(date -u -d 2026-12-13T00:00:00Z +%s)"))
[ "$got" = "$want" ] || reasons+=(" the snapshot's apt lines are: $(paste -sd'|' <<<"$got")")
report_case "the snapshot's two archives at the commit's time" "${reasons[@]}"

# --verify on a release whose buildinfo names a version the archive does not serve.
handed=$work/handed
printf '%s\n' "base-files (= 12.4+deb12u5)" "zlib1g (= 1:1.2.13.dfsg-1+deb12u9)" "no-such-package-porumu (= 1.0)" |
    handed_release "$handed"
verify_cases=(
    # case                         |archives                                             |expected in what it says
    "the archive lacks the version |--archive http://deb.debian.org/debian --archive http://deb.debian.org/debian-security|zlib1g 1:1.2.13.dfsg-1+deb12u9"
    "the archive lacks the package |--archive http://deb.debian.org/debian --archive http://deb.debian.org/debian-security|no-such-package-porumu: no version at all"
    "the archive cannot be read    |--archive http://deb.debian.org/no-such-archive-porumu|could not read http://deb.debian.org/no-such-archive-porumu"
)
dpkg_status=$(sha256sum </var/lib/dpkg/status)
for row in "${verify_cases[@]}"; do
    IFS='|' read -r name archive_args expected <<<"$row"
    name=${name%"${name##*[! ]}"}
    reasons=()
    rm -rf "$PORUMU_RELEASE_CACHE/roots" "$repo/build-verify"
    rc=0
    # shellcheck disable=SC2086 # the archive arguments are words
    "$repo/scripts/verify-release.sh" "$handed" $archive_args --unsigned >"$work/said" 2>&1 || rc=$?
    ((rc == 4)) || reasons+=(" exit $rc, not 4")
    grep -qF -- "$expected" "$work/said" || reasons+=(" it does not say '$expected'")
    grep -q "stopping before" "$work/said" || reasons+=(" it does not say it stops before building")
    if [[ $archive_args == *debian-security* ]]; then
        grep -qF "not served by http://deb.debian.org/debian http://deb.debian.org/debian-security" "$work/said" ||
            reasons+=(" it does not name the archives")
    fi
    [ ! -e "$PORUMU_RELEASE_CACHE/roots" ] || reasons+=(" it made a root")
    [ ! -e "$repo/build-verify/rebuilt" ] || reasons+=(" it started a rebuild")
    [ "$(sha256sum </var/lib/dpkg/status)" = "$dpkg_status" ] || reasons+=(" this machine's packages changed")
    ((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 8 "$work/said" | paste -sd'|')")
    report_case "$name" "${reasons[@]}"
done
exit "$status"
