#!/usr/bin/env bash
# Checks a release one was handed by building it again in a root made from its buildinfo:
#   scripts/release.sh --verify DIR [--despite-other-packages] [--keyring FILE] [--archive URL]...
# DIR holds what was handed over: SHA256SUMS, the buildinfo (porumu-VERSION.buildinfo),
# and some or all of the archives; SHA256SUMS.asc and other SHA256SUMS*.asc files, the
# signatures, where there are any. The host needs git and mmdebstrap; it installs,
# upgrades or downgrades nothing here: every tool runs in the root.
# 1. Before building anything: the files handed over must match SHA256SUMS, and the
#    source archive name the buildinfo's commit. Every package of the buildinfo must be
#    served at its version by Debian's archive, else by Debian's snapshot archive as it
#    stood at the commit's time, or by the archives --archive names instead (a local
#    mirror, a copy of the snapshot; one for bookworm and bookworm-updates, one with a
#    path part named debian-security for bookworm-security). It names each package and
#    version no archive serves, and the archives it tried, and stops, unless
#    --despite-other-packages, which builds with the versions Debian's archive (or the
#    first --archive) serves. In a root of those packages, every signature must verify
#    against the public keys in packaging/keys/ (or those of --keyring FILE).
# 2. In a root of exactly the buildinfo's packages, that commit's own
#    scripts/release-build.sh makes the release again (build-verify/rebuilt).
# 3. It checks every line of SHA256SUMS against the rebuild; for each archive handed
#    over that differs, it writes a diffoscope report into build-verify/ and names the
#    first file inside that differs.
# Exit status: 0 when every line of SHA256SUMS matched; 3 when every archive matched
# and the buildinfo differs only in the packages of the machine that built it (as with
# --despite-other-packages); 1 when anything else differs or is missing.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib.sh"
source "$repo/scripts/buildinfo.sh"
source "$repo/scripts/build-root.sh"

usage() { echo "usage: scripts/release.sh --verify DIR [--despite-other-packages] [--keyring FILE] [--archive URL]..." >&2; exit 2; }
(($# >= 1)) || usage
[ -d "$1" ] || { echo "$1 is not a folder" >&2; exit 2; }
handed=$(cd "$1" && pwd)
shift
despite=false keyring="" archives=()
while (($#)); do
    case $1 in
        --despite-other-packages) despite=true; shift ;;
        --keyring)
            [ -f "${2:-}" ] || { echo "--keyring needs a file of public keys" >&2; usage; }
            keyring=$(realpath -- "$2"); shift 2 ;;
        --archive)
            [[ ${2:-} =~ ^(https?|file):// ]] || { echo "--archive needs an http, https or file URL" >&2; usage; }
            archives+=("$2"); shift 2 ;;
        *) usage ;;
    esac
done
for tool in git mmdebstrap; do
    command -v "$tool" >/dev/null ||
        { echo "Checking a release needs $tool on this machine (Debian: apt-get install git mmdebstrap)." >&2; exit 1; }
done

sums=$handed/SHA256SUMS
[ -f "$sums" ] || { echo "$handed holds no SHA256SUMS" >&2; exit 1; }
shopt -s nullglob
buildinfos=("$handed"/porumu-*.buildinfo)
shopt -u nullglob
((${#buildinfos[@]} == 1)) || { echo "$handed must hold one porumu-VERSION.buildinfo; it holds ${#buildinfos[@]}" >&2; exit 1; }
buildinfo=${buildinfos[0]}

echo "The files handed over, against SHA256SUMS:"
(cd "$handed" && sha256sum -c --ignore-missing SHA256SUMS) ||
    { echo "A file handed over is not the one SHA256SUMS names: stopping." >&2; exit 1; }

commit=$(buildinfo_field "$buildinfo" Commit)
epoch=$(buildinfo_field "$buildinfo" Source-Date-Epoch)
[[ $commit =~ ^[0-9a-f]{40}$ && $epoch =~ ^[0-9]+$ ]] ||
    { echo "$(basename "$buildinfo") names no commit or no time" >&2; exit 1; }
shopt -s nullglob
source_archives=("$handed"/porumu-*-source.tar.gz)
shopt -u nullglob
for archive in "${source_archives[@]}"; do
    named=$(gzip -dc "$archive" | git get-tar-commit-id) || true
    [ "$named" = "$commit" ] ||
        { echo "$(basename "$archive") names commit ${named:-none}, the buildinfo $commit" >&2; exit 1; }
done
git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null ||
    { echo "This clone has no commit $commit: fetch it (git fetch) and run this again." >&2; exit 1; }
git -C "$repo" cat-file -e "$commit:scripts/release-build.sh" 2>/dev/null ||
    { echo "Commit $commit was released before releases were built in a root: check it with that commit's own scripts/release.sh --verify." >&2; exit 1; }

work=$repo/build-verify
rm -rf "$work"
mkdir -p "$work"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/porumu-verify.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The buildinfo's packages, each pinned at its version, and apt, which the root runs.
buildinfo_packages "$buildinfo" | sed -n 's/^\(\S*\) (= \(\S*\))$/\1=\2/p' >"$scratch/wanted"
[ -s "$scratch/wanted" ] || { echo "$(basename "$buildinfo") lists no packages" >&2; exit 1; }
if ((${#archives[@]})); then
    tries=("${archives[*]}")
else
    tries=("${debian_archives[*]}" "$(snapshot_archives "$epoch" | paste -sd' ')")
fi
echo "The buildinfo's $(wc -l <"$scratch/wanted") packages, at their versions:"
found=""
for try in "${tries[@]}"; do
    # shellcheck disable=SC2086 # a try is its archives' URLs, as words
    mapfile -t lines < <(archive_set_lines deb $try)
    if resolve_root "$scratch/errors" custom lines $(cat "$scratch/wanted") apt >"$scratch/packages"; then
        found=$try
        echo "  all served by $try"
        break
    fi
    unserved=$(unserved_versions "$scratch/errors")
    if [ -n "$unserved" ]; then
        echo "  not served by $try:"
        while read -r name version; do
            if [ "$version" = - ]; then echo "    $name: no version at all"; else echo "    $name $version"; fi
        done <<<"$unserved"
    else
        echo "  could not read $try:"
        sed 's/^/    /' "$scratch/errors"
    fi
done
if [ -z "$found" ]; then
    if ! $despite; then
        echo "No archive tried serves every package at the buildinfo's version: stopping before" >&2
        echo "building anything. --archive URL names another archive; --despite-other-packages" >&2
        echo "builds with the versions Debian's archive serves." >&2
        exit 1
    fi
    found=${tries[0]}
    # shellcheck disable=SC2086
    mapfile -t lines < <(archive_set_lines deb $found)
    resolve_release_root "$scratch/errors" lines >"$scratch/packages" ||
        { cat "$scratch/errors" >&2; echo "apt could not choose the release's packages from $found." >&2; exit 1; }
    echo "Building all the same (--despite-other-packages), with the versions $found serves."
fi
# shellcheck disable=SC2086
mapfile -t -O "${#lines[@]}" lines < <(archive_set_lines deb-src $found)
tarball=$(ensure_root "$scratch/packages" lines)

# The verifier's own checks, not the commit's, run in the root: its signature check and
# keys, its comparison.
checks=$scratch/checks
mkdir -p "$checks/scripts" "$checks/packaging" "$scratch/in/handed"
cp "$repo"/scripts/{lib.sh,buildinfo.sh,compare-release.sh,verify-in-root.sh} "$checks/scripts/"
cp -r "$repo/packaging/sums_signature.sh" "$repo/packaging/keys" "$checks/packaging/"
[ -z "$keyring" ] || cp "$keyring" "$checks/keyring"
cp -r "$handed/." "$scratch/in/handed/"
mv "$checks" "$scratch/in/checks"

echo "Signatures, in the root:"
run_in_root "$tarball" lines \
    "copy-in $(sh_quote "$scratch/in") $root_base" \
    "$(in_root "$root_base/in/checks/scripts/verify-in-root.sh" signatures "$root_base/in")" ||
    { echo "The signatures on SHA256SUMS are not verified (above): stopping." >&2; exit 1; }

commit_repository "$repo" "$commit" "$scratch/repo.git"
echo "Building commit $commit again, in the root"
mkdir -p "$work/rebuilt" "$work/reports"
status=0
build_in_root "$tarball" lines "$scratch/repo.git" "$commit" "$work/rebuilt" \
    "copy-in $(sh_quote "$scratch/in") $root_base" \
    "$(in_root "$root_base/in/checks/scripts/verify-in-root.sh" compare "$root_base/in" "$root_base/dist" "$root_base/reports")" \
    "sync-out $root_base/reports $(sh_quote "$work/reports")" || status=$?
if [ ! -f "$work/reports/outcome" ]; then
    echo "The rebuild failed (mmdebstrap's status $status): nothing to compare." >&2
    exit 1
fi
echo
echo "Every line of SHA256SUMS, against the rebuild:"
sed "s|$root_base/reports|$work/reports|g" "$work/reports/said"
outcome=$(cat "$work/reports/outcome")
if ((outcome == 0)); then
    echo "Verified: every line of SHA256SUMS matches the rebuild of $commit."
fi
exit "$outcome"
