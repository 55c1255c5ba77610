#!/usr/bin/env bash
# Checks, with what CI has (no Windows Qt), that the commit checked out here builds the
# same release wherever, whenever and by whomever it is built:
# - the commit is exported twice, the second time from a clone whose .git/info/attributes
#   marks README.md export-ignore, under a HOME whose .gitconfig sets tar.umask=user:
#   the two must be the same bytes;
# - reprotest builds the Linux folder from the export twice, in Release, installs it and
#   packs it as tar.gz and zip (pack_archive.sh), and requires the same archives. It
#   varies the environment, build path, kernel name and version (setarch), ASLR, number
#   of CPUs (and so of jobs), clock (faketime), user (nobody, through sudo), host and
#   domain names, HOME, locale (ja_JP.UTF-8), PATH, time zone and umask. This script
#   adds: both builds run under a folder named with a space and Japanese characters, and
#   the second build's source files carry times of 2001. The archives, packed minutes
#   apart, must also carry the commit's time, sorted entries, fixed owners and modes, and
#   no path of either build (check_archive.py);
# - a PE file, MinGW's C++ runtime DLL that the zip ships, stripped as build.sh strips
#   the zip's programs, must carry the commit's time in its header.
# Not varied: the order in which the file system lists a folder (reprotest's
# fileordering needs FUSE). packaging/windows/test.sh checks the real zip's times and
# paths; only a second release run builds the zip twice.
#   packaging/check_reproducible.sh
set -euo pipefail
# strip_pe_files, check_release_archive and sh_quote, and through it lib.sh's
# source_date_epoch, git_export and first_difference.
source "$(dirname "$0")/windows/common.sh"
(($# == 0)) || { echo "usage: packaging/check_reproducible.sh" >&2; exit 2; }

SOURCE_DATE_EPOCH=$(source_date_epoch "$repo_root")
export SOURCE_DATE_EPOCH
commit=$(git -C "$repo_root" rev-parse --verify HEAD)
work=$(mktemp -d)
store=
keep_store=false
trap 'rm -rf "$work"; $keep_store || rm -rf "$store"' EXIT
chmod 755 "$work"
status=0

# The second export by a caller whose settings would change a plain git archive. The
# umask is what tar.umask=user hands git, so it must differ from git's own 0002.
mkdir "$work/home"
printf '[tar]\n\tumask = user\n' >"$work/home/.gitconfig"
git clone -q --shared --no-checkout "$repo_root" "$work/clone"
echo 'README.md export-ignore' >"$work/clone/.git/info/attributes"
git_export "$repo_root" "$commit" --format=tar >"$work/source.tar"
(umask 077 && HOME=$work/home git_export "$work/clone" "$commit" --format=tar >"$work/other.tar")
if cmp -s "$work/source.tar" "$work/other.tar"; then
    echo "The commit exported twice, the second with tar.umask=user and an export-ignore attribute: the same bytes"
else
    echo "The commit exported twice gave two different archives: the caller's git settings reach them" >&2
    status=1
fi
# reprotest copies this folder for each build, and both build from the export in it:
# so both paths hold a space and Japanese characters, and build_path still names them
# apart (const_build_path and build-experiment-1). reprotest's own folders must have
# no space: its protocol splits their paths at spaces.
place="別の 場所"
mkdir -p "$work/source/$place"
tar -x -C "$work/source/$place" -f "$work/source.tar"
# reprotest's TMPDIR, that holds both builds: open to all, as /tmp is, for the build
# as nobody.
build_root=$work/builds
mkdir -m 1777 "$build_root"
# Where nobody can run it: a checkout may sit in a folder only its owner can enter.
pack=$work/pack_archive.sh
install -m 755 "$repo_root/packaging/pack_archive.sh" "$pack"
locale -a 2>/dev/null | grep -ix 'ja_JP.utf8' >/dev/null || as_root localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8

# Run by sh in each build's copy. Only the second build has PORUMU_SOURCE_TIME:
# reprotest's environment variation sets it there.
build_command='cd '"$(sh_quote "$place")"'
if [ -n "${PORUMU_SOURCE_TIME:-}" ]; then find . -exec touch -h -d "$PORUMU_SOURCE_TIME" {} +; fi
{ cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPORUMU_BUILD_TESTS=OFF &&
    cmake --build build -j"$(nproc)" &&
    cmake --install build --strip --prefix stage/porumu; } >build.log 2>&1 ||
    { tail -n 30 build.log >&2; echo "the build in $PWD failed" >&2; exit 1; }
for kind in tar.gz zip; do '"$(sh_quote "$pack")"' "$kind" stage/porumu "../porumu.$kind"; done'
# All of reprotest's variations but fileordering. user_group needs a user to become;
# with one, domain_host must go through sudo too.
variations=(
    --vary=-fileordering
    --vary=user_group.available+=nobody:nogroup
    --vary=domain_host.use_sudo=1
    --vary=locales.locale=ja_JP.UTF-8
    "--vary=environment.variables+=PORUMU_SOURCE_TIME=2001-02-03 04:05:06"
)
# Kept when the builds differ, for diffoscope's report and both builds' archives.
store=$(mktemp -d)
echo "reprotest builds the commit twice, each in a folder $place of its own"
# Debian 12's sudo refuses the "-h localhost" that reprotest 0.7.23 hands it for
# user_group and domain_host ("a remote host may only be specified when listing
# privileges"), so reprotest runs with a plain sudo.
reprotest=(/usr/bin/python3 -c 'import sys, reprotest, reprotest.build; reprotest.build.SUDO[:] = ["sudo"]; sys.exit(reprotest.main())')
if TMPDIR=$build_root "${reprotest[@]}" --verbosity=1 --min-cpus=1 --store-dir="$store" "${variations[@]}" \
    -s "$work/source" "$build_command" 'porumu.tar.gz porumu.zip' -- null >"$work/reprotest.log" 2>&1; then
    echo "The Linux folder built twice and packed as tar.gz and zip: the same bytes"
    sed -n 's/^INFO:reprotest:build "experiment-1": /  reprotest: /p' "$work/reprotest.log"
elif [ -f "$store/experiment-1.diffoscope.out" ]; then
    echo "The Linux folder built twice gave different archives; diffoscope's report: $store/experiment-1.diffoscope.out" >&2
    echo "  first file inside that differs: $(first_difference "$store/experiment-1.diffoscope.out")" >&2
    keep_store=true
    status=1
else
    # What the build and reprotest said before the traceback; not reprotest's own notes.
    sed '/^Traceback/,$d' "$work/reprotest.log" | grep -v '^INFO:' | tail -n 40 >&2 || true
    echo "reprotest could not build the commit twice" >&2
    exit 1
fi
for kind in tar.gz zip; do
    check_release_archive "$store/control/source-root/porumu.$kind" "$build_root" "$place" || status=1
done

runtime_dll=$(dpkg -L gcc-mingw-w64-x86-64-posix-runtime | grep -m1 '/libstdc++-6\.dll$') || {
    echo "MinGW's C++ runtime is not installed (scripts/install-packages.sh release-check)" >&2
    exit 1
}
mkdir -p "$work/pe/porumu"
cp "$runtime_dll" "$work/pe/porumu/"
strip_pe_files "$work/pe/porumu"
"$pack" zip "$work/pe/porumu" "$work/pe.zip"
if "$repo_root/packaging/check_archive.py" "$work/pe.zip"; then
    echo "A DLL stripped as for the zip: its header carries the commit's time"
else
    status=1
fi

exit "$status"
