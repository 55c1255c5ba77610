#!/usr/bin/env bash
# Checks, with what CI has (no Windows Qt), that a release comes out the same from the
# same commit, whatever the folder, the clock, the files' times and the umask:
# - the Linux folder of BUILD_DIR is installed twice, into folders at two paths, the
#   second with other file times and modes, and each is packed as the release packs
#   it, as tar.gz and as zip, a second apart: the two must be identical, and carry
#   the commit's time, sorted entries, fixed owners and modes, and no path of the
#   build (check_archive.py);
# - a PE file, MinGW's C++ runtime DLL that the zip ships, stripped as build.sh strips
#   the zip's programs, must carry the commit's time in its header.
# packaging/windows/test.sh checks the real zip the same way.
#   packaging/check_reproducible.sh BUILD_DIR      (a Release build of ぽるむ)
set -euo pipefail
# strip_pe_files, and through it lib.sh's source_date_epoch.
source "$(dirname "$0")/windows/common.sh"
(($# == 1)) || { echo "usage: packaging/check_reproducible.sh BUILD_DIR" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
pack=$repo_root/packaging/pack_archive.py
check=$repo_root/packaging/check_archive.py

SOURCE_DATE_EPOCH=$(source_date_epoch "$repo_root")
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

first=$work/first/porumu
second=$work/second/at/another/path/porumu
cmake --install "$build_dir" --strip --prefix "$first" >/dev/null
(umask 027 && cmake --install "$build_dir" --strip --prefix "$second" >/dev/null)
find "$second" -exec touch -h -d '2001-02-03 04:05:06' {} +
chmod -R g+w "$second"

for kind in tar.gz zip; do
    "$pack" "$kind" "$first" "$work/first.$kind"
    sleep 1
    "$pack" "$kind" "$second" "$work/second.$kind"
    if cmp -s "$work/first.$kind" "$work/second.$kind"; then
        echo "The Linux folder packed twice as $kind: the same bytes"
    else
        echo "The Linux folder packed twice as $kind gave two different archives" >&2
        status=1
    fi
    "$check" "$work/first.$kind" --forbid "$build_dir" --forbid "$repo_root" || status=1
done

runtime_dll=$(dpkg -L gcc-mingw-w64-x86-64-posix-runtime | grep -m1 '/libstdc++-6\.dll$') || {
    echo "MinGW's C++ runtime is not installed (scripts/install-packages.sh release-check)" >&2
    exit 1
}
mkdir -p "$work/pe/porumu"
cp "$runtime_dll" "$work/pe/porumu/"
strip_pe_files "$work/pe/porumu"
"$pack" zip "$work/pe/porumu" "$work/pe.zip"
if "$check" "$work/pe.zip"; then
    echo "A DLL stripped as for the zip: its header carries the commit's time"
else
    status=1
fi

exit "$status"
