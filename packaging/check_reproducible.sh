#!/usr/bin/env bash
# Checks, with what CI has (no Windows Qt), that the commit checked out here builds the
# same release wherever, whenever and by whomever it is built:
# - the commit is exported twice, the second time with git settings that would change a
#   plain git archive (tar.umask=user, core.autocrlf=true) and another umask: the two
#   must be the same bytes;
# - each is unpacked into a folder of its own and the Linux folder built and installed
#   from each, in Release as the release builds it. The second folder's path has
#   another length, a space and Japanese characters, and its files carry other times;
#   its build runs in another time zone and locale, with another umask, HOME and user
#   name (as another user, nobody, when this runs as root) and another number of jobs.
#   The two installed folders must hold the same bytes, and each packed as the release
#   packs it, as tar.gz and as zip, a second apart, must give identical archives that
#   carry the commit's time, sorted entries, fixed owners and modes, and no path of
#   either build (check_archive.py);
# - a PE file, MinGW's C++ runtime DLL that the zip ships, stripped as build.sh strips
#   the zip's programs, must carry the commit's time in its header.
# The order in which the file system lists a folder is not varied (that needs a FUSE
# file system), nor the host or domain name. packaging/windows/test.sh checks the real
# zip's times and paths; only a second release run builds the zip twice.
#   packaging/check_reproducible.sh
set -euo pipefail
# strip_pe_files and check_release_archive, and through it lib.sh's source_date_epoch
# and git_export.
source "$(dirname "$0")/windows/common.sh"
(($# == 0)) || { echo "usage: packaging/check_reproducible.sh" >&2; exit 2; }
pack=$repo_root/packaging/pack_archive.py
check=$repo_root/packaging/check_archive.py

SOURCE_DATE_EPOCH=$(source_date_epoch "$repo_root")
export SOURCE_DATE_EPOCH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
status=0

# The second build's locale: a Japanese one, made if this machine has none.
other_locale=ja_JP.UTF-8
locale -a 2>/dev/null | grep -qix 'ja_JP.utf8' || as_root localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8

first=$work/a
second="$work/別の 場所/もう少し長い名前の ぽるむ"
mkdir -p "$first/src" "$first/home" "$second/src" "$second/home"
# The second export by a user whose git settings would change a plain git archive.
printf '[tar]\n\tumask = user\n[core]\n\tautocrlf = true\n' >"$second/home/.gitconfig"
git_export "$repo_root" --format=tar HEAD >"$first/source.tar"
(umask 077 && HOME=$second/home git_export "$repo_root" --format=tar HEAD >"$second/source.tar")
if cmp -s "$first/source.tar" "$second/source.tar"; then
    echo "The commit exported twice, the second with tar.umask=user and core.autocrlf=true: the same bytes"
else
    echo "The commit exported twice gave two different archives: git's settings reach them" >&2
    status=1
fi
for tree in "$first" "$second"; do
    tar -x -C "$tree/src" -f "$tree/source.tar"
done
find "$second/src" -exec touch -h -d '2001-02-03 04:05:06' {} +

# Builds TREE/src into TREE/build and installs it into TREE/stage/porumu. The caller
# sets the environment it varies.
build_tree() { # TREE JOBS
    cmake -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DPORUMU_BUILD_TESTS=OFF >/dev/null &&
        cmake --build "$1/build" -j"$2" >"$1/build.log" 2>&1 &&
        cmake --install "$1/build" --strip --prefix "$1/stage/porumu" >/dev/null ||
        { tail -n 30 "$1/build.log" >&2; echo "the build in $1 failed" >&2; return 1; }
}

echo "Building the commit twice: in $first, and in $second"
(
    export TZ=UTC LC_ALL=C.UTF-8 HOME=$first/home USER=porumu LOGNAME=porumu
    umask 022
    build_tree "$first" "$(nproc)"
)
second_env=(TZ=Pacific/Kiritimati LC_ALL=$other_locale "HOME=$second/home" USER=nobody LOGNAME=nobody)
if [ "$(id -u)" -eq 0 ]; then
    # Another user for real: the files it writes are its own.
    chown -R nobody:nogroup "$work/別の 場所"
    as_other=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
else
    as_other=()
fi
(
    umask 077
    export -f build_tree
    "${as_other[@]}" env "${second_env[@]}" bash -c 'build_tree "$1" 1' - "$second"
)

if diff -r "$first/stage/porumu" "$second/stage/porumu" >"$work/folders.diff"; then
    echo "The Linux folder built twice: the same files, the same bytes"
else
    echo "The Linux folder built twice differs:" >&2
    head -n 20 "$work/folders.diff" >&2
    status=1
fi

for kind in tar.gz zip; do
    "$pack" "$kind" "$first/stage/porumu" "$work/first.$kind"
    sleep 1
    "$pack" "$kind" "$second/stage/porumu" "$work/second.$kind"
    if cmp -s "$work/first.$kind" "$work/second.$kind"; then
        echo "The Linux folder packed twice as $kind: the same bytes"
    else
        echo "The Linux folder packed twice as $kind gave two different archives" >&2
        echo "  first file inside that differs: $("$repo_root/packaging/first_difference.py" "$work/first.$kind" "$work/second.$kind")" >&2
        status=1
    fi
    check_release_archive "$work/first.$kind" "$first" "$second" || status=1
    check_release_archive "$work/second.$kind" "$first" "$second" || status=1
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
