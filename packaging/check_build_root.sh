#!/usr/bin/env bash
# Checks the build root that releases are made and checked in (scripts/build-root.sh),
# on a small root of its own (Debian's essential packages, apt, git and dpkg-dev, from
# Debian's archive; about two minutes) and throwaway commits whose release-in-root.sh
# stands in for the real one, each in one run (run_commit):
# - a build runs as root under the fixed HOME, path, locale, zone and umask, whatever
#   the caller's, and its release comes out; that root is no one outside; a commit's
#   list, Qt files and build cannot leave the root by a second chroot nor write what
#   their step may not, and the build has no network: a source package the commit's
#   scripts list is fetched before it and handed to it as files; where any the archive
#   does not serve whole (a .dsc without its tarball, a version it never had), the run
#   stops before the build,
#   naming each with its snapshot.debian.org page, could not build (4), and --verify
#   of such a commit could not check (4);
# - the comparison after the build runs offline on the build's files and those handed
#   over, reports a failed build wrote do not come out as its own, and a contained
#   command's /tmp holds no more than its bound;
# - a build that fails still keeps the Windows Qt its Qt files built, and not the Qt
#   source, a Wine prefix or a Qt left without its marker, and the failure is the
#   caller's;
# - the Qt kept for the commit's Qt files goes into its run, and its build cannot change
#   it; one the Qt files make is kept only whole and named as its marker says; a link
#   they leave where a Qt or a
#   marker goes leads nowhere on the host; a Windows build outside the root fetches a
#   source package with apt lists of its own;
# - a user other than root rebuilds in the root (mmdebstrap's unshare mode), and its
#   run fetches a source package the commit lists, as a throwaway user with
#   subordinate ids made here;
# - a second root for the same packages is the one kept, not made again; two runs
#   making one root at once both get it, whole (with a stand-in for mmdebstrap);
# - the snapshot archive's apt lines take each suite from the right archive, and the
#   apt lines trust Debian's keyring alone;
# - --verify stops on a signature by a key not in packaging/keys before making a root;
#   unsigned, with --unsigned, the commit's own release-in-root.sh runs in a root made
#   from the buildinfo;
# - --verify stops before making any root or building when the archive does not serve a
#   package at the buildinfo's version, naming the package, the version and the
#   archive, and leaves this machine's packages as they were; and refuses a buildinfo
#   naming a pattern, or leaving out packages its packages would bring.
# Needs root (mmdebstrap's root mode), uidmap and Debian's archive. Where root has no
# subordinate ids, it gives root a range, and says so.
#   packaging/check_build_root.sh
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/check build root.XXXXXX")
# The throwaway user below reads the root tarball and its own folder in here.
chmod 711 "$work"
user=porumu-check-$$
undo=()
cleanup() {
    local step
    for step in "${undo[@]}"; do eval "$step"; done
    rm -rf "$work"
}
trap cleanup EXIT
export PORUMU_RELEASE_CACHE=$work/cache
source "$repo/scripts/build-root.sh"
# The comparison's bounds, as verify-release.sh has them.
source "$repo/scripts/compare-release.sh"
status=0

# A range of 65536 subordinate ids past every range given out.
free_ids() {
    awk -F: '$2 + $3 > end { end = $2 + $3 } END { if (end < 1879048192) end = 1879048192; print end "-" end + 65535 }' \
        /etc/subuid /etc/subgid
}
# Root builds as its subordinate ids: where it has none, it gets a range, and keeps it,
# as a release made here as root needs it too (one running beside this check would
# stop if it were taken back).
if ! root_subordinate_ids >/dev/null 2>&1; then
    ids=$(free_ids)
    usermod --add-subuids "$ids" --add-subgids "$ids" root || exit 1
    echo "Gave root the subordinate ids $ids (/etc/subuid, /etc/subgid), which a build as root needs"
fi

# The shelf's folder for the Windows Qt of the commit at DIR, built in the small root.
entry_of() { # DIR
    echo "$qt_shelf/qt-$(qt_entry_key "$tarball" "$1.git" "$(git -C "$1" rev-parse HEAD)")"
}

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

# A repository whose one commit's release-in-root.sh builds with BODY, where $1 is the
# repository, $2 the commit, $3 the release's folder and $4 the source packages' folder,
# and lists the source packages SOURCE... (NAME=VERSION words), after running
# on_sources. The files that define its Windows Qt are stand-ins of its own, or those of
# qt_files_of's commit, whose ensure_qt runs qt_body.
commit_with_build() { # DIR BODY [SOURCE...]
    local file
    git init -q "$1"
    for file in "${qt_defined_by[@]}"; do
        mkdir -p "$(dirname "$1/$file")"
        echo "# stand-in of ${qt_files_of:-$1}" >"$1/$file"
    done
    printf 'ensure_qt() {\n%s\n}\n' "${qt_body:-:}" >>"$1/packaging/windows/common.sh"
    mkdir -p "$1/scripts"
    {
        echo '#!/bin/sh'
        echo "if [ \"\$1\" = sources ]; then ${on_sources:-:}"
        echo "printf '%s\n' ${*:3}; exit; fi"
        echo 'shift'
        echo "$2"
    } >"$1/scripts/release-in-root.sh"
    chmod +x "$1/scripts/release-in-root.sh"
    git -C "$1" add -A
    git -C "$1" -c user.name=t -c user.email=t@t commit -q -m build
}

mapfile -t lines < <(archive_lines deb "${debian_archives[@]}")
resolve_root "$work/errors" apt lines git dpkg-dev >"$work/packages" || { cat "$work/errors"; exit 1; }
tarball=$(ensure_root "$work/packages" lines) || exit 1

# What a build sees, whatever the caller's environment.
commit_with_build "$work/sees" 'dist=$3
mkdir -p "$dist"
{ echo "HOME=$HOME"; echo "USER=$USER"; echo "LANG=$LANG"; echo "TZ=$TZ"; echo "umask=$(umask)"; echo "id=$(id -u)"
  echo "tree=$(cd "$(dirname "$0")/.." && pwd)"; echo "git=$(git -C "$1" rev-parse "$2")"; echo "CALLER=${CALLER:-}"; } >"$dist/seen"
# Whom the root stands for outside: the first line of the map from inside to outside.
read -r inside outside count </proc/self/uid_map; echo "$outside" >"$dist/outside"
# The network links it has (its own /proc shows its own network namespace).
grep -c : /proc/net/dev >"$dist/links"'
commit_repository "$work/sees" HEAD "$work/sees.git"
reasons=()
(umask 077 && CALLER=here HOME="$work/home b" TZ=Asia/Tokyo LANG=ja_JP.UTF-8 \
    run_commit "$tarball" lines "$work/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$work/out one") \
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
[ "$(cat "$work/out one/dist/seen" 2>/dev/null)" = "$expected" ] ||
    reasons+=(" it saw: $(paste -sd' ' "$work/out one/dist/seen" 2>/dev/null)")
report_case "a build sees the root's own settings" "${reasons[@]}"
reasons=()
outside=$(cat "$work/out one/dist/outside" 2>/dev/null)
[ -n "$outside" ] && [ "$outside" != 0 ] || reasons+=(" the build's root is user ${outside:-?} outside")
report_case "the build's root is no one outside" "${reasons[@]}"
reasons=()
[ "$(cat "$work/out one/dist/links" 2>/dev/null)" = 1 ] ||
    reasons+=(" it had $(cat "$work/out one/dist/links" 2>/dev/null) network links, not loopback alone")
report_case "the build runs with no network" "${reasons[@]}"

# A folder whose path holds a backslash before a quote, twice: mmdebstrap splits its own
# hooks with rules of its own, under which the shell's quoting of it names another path.
# The release comes out where it is named, and nowhere else.
odd="$work/odd/out a\\'b\\'c"
mkdir -p "$work/odd"
reasons=()
run_commit "$tarball" lines "$work/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$odd" >"$work/said" 2>&1 ||
    reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
[ -f "$odd/dist/seen" ] || reasons+=(" the release did not come out in ${odd@Q}")
stray=$(find "$work/odd" -name seen | grep -vxF -- "$odd/dist/seen" | paste -sd' ')
[ -z "$stray" ] || reasons+=(" it came out elsewhere: $stray")
report_case "a release comes out where a path holding \\' twice names it" "${reasons[@]}"

# A commit whose code tries, in each step it runs in (its list, its Qt files, its
# build), to leave the root: a second chroot from inside, climbing out from where the
# first left it, then a host file read, a file written in the host's /tmp and a Unix
# socket of a host process connected to, each open to anyone; and to plant a file
# where that step may not write: the root's tools, the steps, the commit, the Qt cache
# (but in the Qt step), the sources (but in the fetch, which runs none of its code).
# It reaches none, as root here and as a user other than root below. What it met goes
# out through out/escaped-STEP, opened before it tried.
escape=/tmp/porumu-escape.$$
escape_perl='use IO::Socket::UNIX;
my $step = shift;
open(my $result, ">", "'"$root_base/out/escaped-"'$step") or die;
$result->autoflush(1);
mkdir "/tmp/e"; chroot "/tmp/e" or print $result "no chroot: $!\n"; chdir ".." for 1..64; chroot ".";
my ($in, $out);
print $result "read $_" if open($in, "<", "'"$escape.secret"'") and $_ = <$in>;
print $result "wrote\n" if open($out, ">", "'"$escape.marker"'") and print $out "from the build\n";
print $result "connected\n" if IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => "'"$escape.sock"'");
for my $folder (@ARGV) { print $result "planted in $folder\n" if open($out, ">", "$folder/planted") }
print $result "done\n";'
# The folders no step of a commit may write, and those only some may.
planted="/usr/bin $root_base-steps $root_base/commit.git $root_base/sources"
on_sources="perl -e $(sh_quote "$escape_perl") list $planted $root_base/cache" \
qt_body="perl -e $(sh_quote "$escape_perl") qt $planted $root_base/tree" \
    commit_with_build "$work/escapes" "mkdir -p \"\$3\"; perl -e $(sh_quote "$escape_perl") build $planted $root_base/cache"
commit_repository "$work/escapes" HEAD "$work/escapes.git"
# Runs COMMAND..., which runs that commit with OUT as its folder, with the host's file,
# /tmp and socket there to reach, and adds to reasons what it reached.
try_escape() { # OUT COMMAND...
    local out=$1 listener step folder
    shift
    printf 'host secret\n' >"$escape.secret"
    chmod 644 "$escape.secret"
    rm -f "$escape.marker" "$escape.sock" "$work/connected"
    python3 -c 'import os, socket, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); os.chmod(sys.argv[1], 0o777); s.listen(1); s.settimeout(600)
s.accept(); open(sys.argv[2], "w").write("connected\n")' "$escape.sock" "$work/connected" &
    listener=$!
    "$@" >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
    sleep 1
    for step in list qt build; do
        # A file of that name in the root's own /tmp is the root's: the host's is what counts.
        grep -qx done "$out/escaped-$step" 2>/dev/null || reasons+=(" its $step did not try")
        ! grep -q "^read host secret" "$out/escaped-$step" 2>/dev/null || reasons+=(" its $step read $escape.secret")
        while IFS= read -r folder; do
            reasons+=(" its $step planted a file in $folder")
        done < <(sed -n 's/^planted in //p' "$out/escaped-$step" 2>/dev/null)
    done
    [ ! -e "$escape.marker" ] || reasons+=(" it wrote $escape.marker on the host")
    [ ! -e "$work/connected" ] || reasons+=(" it connected to the host's socket")
    kill "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null
    rm -f "$escape.secret" "$escape.marker" "$escape.sock"
}
reasons=()
try_escape "$work/out escapes" \
    run_commit "$tarball" lines "$work/escapes.git" "$(git -C "$work/escapes" rev-parse HEAD)" "$work/out escapes"
report_case "a commit that tries a second chroot reaches no host file or socket, nor what its step may not write" "${reasons[@]}"

# A commit whose scripts list a source package its build needs: fetched before the
# build, and handed to it offline, whole, as files.
commit_with_build "$work/fetches" 'set -e
dist=$3
mkdir -p "$dist"
cd "$4"
for f in *; do [ -f "$f" ] && [ ! -L "$f" ]; done
sha256sum hello_2.10-3.dsc >"$dist/dsc"' hello=2.10-3
commit_repository "$work/fetches" HEAD "$work/fetches.git"
reasons=()
src_lines=("${lines[@]}")
mapfile -t -O "${#src_lines[@]}" src_lines < <(archive_lines deb-src "${debian_archives[@]}")
run_commit "$tarball" src_lines "$work/fetches.git" "$(git -C "$work/fetches" rev-parse HEAD)" "$work/out fetched" \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
# hello 2.10-3's .dsc, as Debian's archive holds it.
[ "$(cut -d' ' -f1 "$work/out fetched/dist/dsc" 2>/dev/null)" = 75296f5ef618ae2f1849e22b142a2b5ab52c452ebefa4e7b0564c44617db3790 ] ||
    reasons+=(" the .dsc it was handed is not Debian's: $(cat "$work/out fetched/dist/dsc" 2>/dev/null)")
report_case "a source package the commit lists is fetched first and handed to the offline build" "${reasons[@]}"

# Commits whose lists name source packages the archive does not serve whole: every one
# is tried, and the run stops before the build (whose stand-in would say it ran),
# naming each that could not be fetched with the snapshot.debian.org page that keeps
# it; run_commit returns 4, could not build. The first is a mirror that served
# gcc-mingw-w64 25.2's .dsc and answered 404 for its tarball: here a flat archive of
# that .dsc alone, on loopback, which the fetch reaches as it reaches Debian's.
archive=$work/archive
mkdir -p "$archive"
printf '%s\n' "Format: 3.0 (quilt)" "Source: gcc-mingw-w64" "Version: 25.2" >"$archive/gcc-mingw-w64_25.2.dsc"
echo gone >"$work/gone.tar.xz"
index_line() { # SUM-COMMAND FILE NAME
    echo " $($1 <"$2" | cut -d' ' -f1) $(stat -c %s "$2") $3"
}
{
    printf '%s\n' "Package: gcc-mingw-w64" "Binary: gcc-mingw-w64" "Version: 25.2" "Maintainer: t <t@t>" \
        "Architecture: all" "Format: 3.0 (quilt)" "Directory: ." "Files:"
    index_line md5sum "$archive/gcc-mingw-w64_25.2.dsc" gcc-mingw-w64_25.2.dsc
    index_line md5sum "$work/gone.tar.xz" gcc-mingw-w64_25.2.tar.xz
    echo "Checksums-Sha256:"
    index_line sha256sum "$archive/gcc-mingw-w64_25.2.dsc" gcc-mingw-w64_25.2.dsc
    index_line sha256sum "$work/gone.tar.xz" gcc-mingw-w64_25.2.tar.xz
} >"$archive/Sources"
# Started from a subshell, so that it is none of the jobs the race below waits for.
(python3 -c 'import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$archive" >"$work/archive.port" 2>"$work/archive.log" & echo $! >"$work/archive.pid")
undo=("kill $(cat "$work/archive.pid")" "${undo[@]}")
for try in $(seq 50); do [ -s "$work/archive.port" ] && break; sleep 0.1; done
here_lines=("${lines[@]}" "deb-src [trusted=yes] http://127.0.0.1:$(cat "$work/archive.port") ./")
unserved_cases=(
    # case                                            |apt lines  |the commit's list                                     |named, each with its page              |fetched, so not named
    "a .dsc served without its tarball, as a mirror did|here_lines|gcc-mingw-w64=25.2                                    |gcc-mingw-w64 25.2                     |"
    "versions the archive lacks, beside one it serves  |src_lines |hello=0.0-porumu1 hello=2.10-3 qt6-base=0.0-porumu2|hello 0.0-porumu1,qt6-base 0.0-porumu2|hello 2.10-3"
)
number=0
for row in "${unserved_cases[@]}"; do
    IFS='|' read -r name row_lines listed named fetched <<<"$row"
    name=${name%"${name##*[! ]}"}
    number=$((number + 1))
    dir=$work/unserved-$number
    # shellcheck disable=SC2086 # the list is words
    commit_with_build "$dir" 'echo "the stand-in build ran"; mkdir -p "$3"' $listed
    commit_repository "$dir" HEAD "$dir.git"
    reasons=()
    rc=0
    run_commit "$tarball" "${row_lines// /}" "$dir.git" "$(git -C "$dir" rev-parse HEAD)" "$work/out unserved-$number" \
        >"$work/said" 2>&1 || rc=$?
    ((rc == 4)) || reasons+=(" run_commit returned $rc, not 4 (could not build)")
    ! grep -qF "the stand-in build ran" "$work/said" || reasons+=(" the build ran")
    IFS=, read -r -a sources <<<"$named"
    for source in "${sources[@]}"; do
        read -r package version <<<"$source"
        grep -qxF "  $package $version  https://snapshot.debian.org/package/$package/$version/" "$work/said" ||
            reasons+=(" it does not name $package $version and its page")
    done
    IFS=, read -r -a sources <<<"$fetched"
    for source in "${sources[@]}"; do
        read -r package version <<<"$source"
        ! grep -qF "https://snapshot.debian.org/package/$package/$version/" "$work/said" ||
            reasons+=(" it names $package $version, which it fetched")
    done
    grep -qF "Stopped before building" "$work/said" || reasons+=(" it does not say it stopped before building")
    ((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 8 "$work/said" | paste -sd'|')")
    report_case "$name" "${reasons[@]}"
done

# A Windows build outside a release's root fetches Qt's source with apt lists of its
# own, from Debian's archive, whatever the machine's apt sources name, and leaves them
# as they were.
reasons=()
apt_sources=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null | sha256sum)
mkdir -p "$work/qt-source"
(PORUMU_WIN_CACHE=$work/win-cache
 source "$repo/packaging/windows/common.sh"
 source_apt update -q >/dev/null && cd "$work/qt-source" && source_apt source --download-only -q hello=2.10-3 >/dev/null) \
    >"$work/said" 2>&1 || reasons+=(" it failed: $(tail -n 3 "$work/said" | paste -sd'|')")
[ "$(sha256sum <"$work/qt-source/hello_2.10-3.dsc" 2>/dev/null | cut -d' ' -f1)" = 75296f5ef618ae2f1849e22b142a2b5ab52c452ebefa4e7b0564c44617db3790 ] ||
    reasons+=(" it did not fetch Debian's hello 2.10-3")
[ "$(cat /etc/apt/sources.list /etc/apt/sources.list.d/* 2>/dev/null | sha256sum)" = "$apt_sources" ] ||
    reasons+=(" the machine's apt sources changed")
report_case "a Windows build outside the root fetches a source package with apt lists of its own" "${reasons[@]}"

# A contained command given a /tmp of a bound (the comparison's, where diffoscope
# unpacks what it reads) cannot write past it: here 1 MiB, and 2 MiB written.
reasons=()
mkdir -p "$work/tmp-bound"
mmdebstrap --quiet --mode="$(mmdebstrap_mode)" --variant=custom --architectures=amd64 \
    --setup-hook="tar-in $(sh_quote "$tarball") /" --setup-hook='mkdir -p "$1/dev" "$1'"$root_base"'/home"' \
    --customize-hook="$(in_root --offline --tmp $((1024 * 1024)) --write "$root_base" sh -c "head -c 2097152 /dev/zero >/tmp/big;
        echo \$? >$root_base/status; stat -c %s /tmp/big >$root_base/size")" \
    --customize-hook="sync-out $root_base $(sh_quote "$work/tmp-bound")" bookworm /dev/null "${lines[@]}" \
    >"$work/said" 2>&1 || reasons+=(" it failed: $(tail -n 3 "$work/said" | paste -sd'|')")
[ "$(cat "$work/tmp-bound/status" 2>/dev/null)" = 1 ] || reasons+=(" writing 2 MiB ended with $(cat "$work/tmp-bound/status" 2>/dev/null)")
(($(cat "$work/tmp-bound/size" 2>/dev/null || echo 0) <= 1024 * 1024)) ||
    reasons+=(" /tmp held $(cat "$work/tmp-bound/size") bytes")
report_case "a contained command's /tmp holds no more than its bound" "${reasons[@]}"

# The comparison after the build, as --verify runs it: offline, in the same run, on the
# build's files and a folder handed over, whose SHA256SUMS lists one file the build
# makes and one it does not.
handed_sums() { # DIR
    mkdir -p "$1"
    : >"$1/porumu-9.buildinfo"
    printf '%s  seen\n%s  absent\n' "$(printf '%s\n' "$expected" | sha256sum | cut -d' ' -f1)" \
        "$(sha256sum <"$1/porumu-9.buildinfo" | cut -d' ' -f1)" >"$1/SHA256SUMS"
}
# Adds to reasons what the comparison in OUT did not say.
check_compared() { # OUT
    [ "$(cat "$1/reports/outcome" 2>/dev/null)" = 1 ] ||
        reasons+=(" the comparison's outcome is $(cat "$1/reports/outcome" 2>/dev/null), not 1")
    grep -qxF "  seen: the same" "$1/reports/said" 2>/dev/null || reasons+=(" it did not find seen the same")
    grep -qxF "  absent: the rebuild has no such file" "$1/reports/said" 2>/dev/null ||
        reasons+=(" it did not find absent missing")
}
handed_sums "$work/handed sums"
reasons=()
run_commit "$tarball" lines "$work/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$work/out compared" "$work/handed sums" \
    >"$work/said" 2>&1 || reasons+=(" it failed: $(tail -n 3 "$work/said" | paste -sd'|')")
check_compared "$work/out compared"
report_case "the comparison runs after the build, in the same run, on its files and those handed over" "${reasons[@]}"

# A build that fails after writing the comparison's reports itself, saying all matched:
# no comparison ran, and nothing of what it wrote comes out as the comparison's.
commit_with_build "$work/forges" "mkdir -p $root_base/out/reports
echo 0 >$root_base/out/reports/outcome
echo 'Verified: every line matches.' >$root_base/out/reports/said
exit 1"
commit_repository "$work/forges" HEAD "$work/forges.git"
reasons=()
run_commit "$tarball" lines "$work/forges.git" "$(git -C "$work/forges" rev-parse HEAD)" "$work/out forges" "$work/handed sums" \
    >"$work/said" 2>&1 && reasons+=(" run_commit succeeded")
[ ! -e "$work/out forges/reports" ] ||
    reasons+=(" reports came out: $(cat "$work/out forges/reports/outcome" "$work/out forges/reports/said" 2>/dev/null | paste -sd'|')")
report_case "reports a failed build wrote do not come out as the comparison's" "${reasons[@]}"

# A commit whose Qt files make a Qt, and start another they do not finish (ensure_qt
# writes a Qt's marker last), and whose build then fails.
fails_qt='[ -f "$PORUMU_WIN_CACHE/qt-1-abc/.porumu-built" ] && return
mkdir -p "$PORUMU_WIN_CACHE/qt-1-abc" "$PORUMU_WIN_CACHE/src-1" "$PORUMU_WIN_CACHE/wine" "$PORUMU_WIN_CACHE/qt-2-unfinished"
echo dll >"$PORUMU_WIN_CACHE/qt-1-abc/Qt6Core.dll"
echo "1 patched" >"$PORUMU_WIN_CACHE/qt-1-abc/.porumu-built"
echo dll >"$PORUMU_WIN_CACHE/qt-2-unfinished/Qt6Core.dll"
echo s >"$PORUMU_WIN_CACHE/src-1/x"; echo w >"$PORUMU_WIN_CACHE/wine/x"'
qt_body=$fails_qt commit_with_build "$work/fails" 'exit 1'
commit_repository "$work/fails" HEAD "$work/fails.git"
reasons=()
if run_commit "$tarball" lines "$work/fails.git" "$(git -C "$work/fails" rev-parse HEAD)" "$work/out two" \
    >"$work/said" 2>&1; then
    reasons+=(" run_commit succeeded")
fi
entry=$(entry_of "$work/fails")
[ "$(cat "$entry/qt-1-abc/Qt6Core.dll" 2>/dev/null)" = dll ] &&
    [ "$(cat "$entry/qt-1-abc/.porumu-built" 2>/dev/null)" = "1 patched" ] ||
    reasons+=(" the Qt it built is not kept, marker and all: $(find "$qt_shelf" | paste -sd' ')")
[ "$(ls -A "$entry" 2>/dev/null)" = qt-1-abc ] || reasons+=(" the Qt source, the Wine prefix or the Qt without its marker is kept")
report_case "a failed build keeps the Qt its Qt files made" "${reasons[@]}"

# The Qt kept for the files that define it goes into the run of a commit with the same
# files, where its scripts look for it, and its build cannot change it.
qt_files_of=$work/fails qt_body=$fails_qt commit_with_build "$work/uses" 'mkdir -p "$3" && ls -A "$PORUMU_WIN_CACHE" >"$3/qts"
echo dll2 >"$PORUMU_WIN_CACHE/qt-1-abc/Qt6Core.dll" && echo changed >"$3/changed"
exit 0'
commit_repository "$work/uses" HEAD "$work/uses.git"
reasons=()
run_commit "$tarball" lines "$work/uses.git" "$(git -C "$work/uses" rev-parse HEAD)" "$work/out uses" \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said")")
[ "$(paste -sd' ' "$work/out uses/dist/qts" 2>/dev/null)" = qt-1-abc ] ||
    reasons+=(" the build had: $(paste -sd' ' "$work/out uses/dist/qts" 2>/dev/null)")
[ ! -e "$work/out uses/dist/changed" ] || reasons+=(" the build changed the Qt it was given")
[ "$(cat "$entry/qt-1-abc/Qt6Core.dll")" = dll ] || reasons+=(" the Qt kept changed")
report_case "the Qt kept goes into the run of the same Qt files, and the build cannot change it" "${reasons[@]}"

# A Qt whose marker names another version than its name is not kept.
qt_body='mkdir -p "$PORUMU_WIN_CACHE/qt-5-def"
echo "6 patched" >"$PORUMU_WIN_CACHE/qt-5-def/.porumu-built"' commit_with_build "$work/misnamed" 'mkdir -p "$3"'
commit_repository "$work/misnamed" HEAD "$work/misnamed.git"
reasons=()
run_commit "$tarball" lines "$work/misnamed.git" "$(git -C "$work/misnamed" rev-parse HEAD)" "$work/out misnamed" \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said")")
[ ! -e "$(entry_of "$work/misnamed")" ] || reasons+=(" it is kept")
report_case "a Qt named otherwise than its marker is not kept" "${reasons[@]}"

# A Qt built, whose copy out of the root stops short of one DLL, as on a disk that
# fills up: tar as the host runs it, for that copy alone (what it unpacks where the
# Qts come out).
mkdir -p "$work/cut-tar"
cat >"$work/cut-tar/tar" <<'EOF'
#!/bin/sh
previous= directory= extract=
for argument; do
    [ "$previous" = --directory ] && directory=$argument
    [ "$argument" = --extract ] && extract=yes
    previous=$argument
done
case $extract$directory in
    yes/tmp/porumu-run.*/incoming*)
        /usr/bin/tar "$@" --exclude=Qt6Core.dll
        echo "tar: Qt6Core.dll: Cannot write: No space left on device" >&2
        exit 2 ;;
esac
exec /usr/bin/tar "$@"
EOF
chmod +x "$work/cut-tar/tar"
qt_body='mkdir -p "$PORUMU_WIN_CACHE/qt-3-cut"
echo dll >"$PORUMU_WIN_CACHE/qt-3-cut/Qt6Core.dll"
echo "3 patched" >"$PORUMU_WIN_CACHE/qt-3-cut/.porumu-built"' commit_with_build "$work/cut" 'mkdir -p "$3"'
commit_repository "$work/cut" HEAD "$work/cut.git"
reasons=()
(PATH=$work/cut-tar:$PATH run_commit "$tarball" lines "$work/cut.git" "$(git -C "$work/cut" rev-parse HEAD)" "$work/out cut") \
    >"$work/said" 2>&1 && reasons+=(" run_commit succeeded")
grep -qF "No space left on device" "$work/said" || reasons+=(" the copy out was not cut short")
[ ! -e "$(entry_of "$work/cut")" ] || reasons+=(" it is kept: $(find "$(entry_of "$work/cut")" | paste -sd' ')")
report_case "a Qt whose copy out is cut short is not kept" "${reasons[@]}"

# Qt files that leave links to the host where Qts come out: a marker that is a link to
# a host file, and in the folder the Qt comes out of, a link to a host folder.
mkdir -p "$work/host folder"
echo "the host's own" >"$work/host file"
qt_body="mkdir -p \"\$PORUMU_WIN_CACHE/qt-4-link\"
echo dll >\"\$PORUMU_WIN_CACHE/qt-4-link/Qt6Core.dll\"
ln -s $(sh_quote "$work/host file") \"\$PORUMU_WIN_CACHE/qt-4-link/.porumu-built\"
ln -s $(sh_quote "$work/host folder") $root_base/qt-out/qt-6-link" commit_with_build "$work/links" 'mkdir -p "$3"'
commit_repository "$work/links" HEAD "$work/links.git"
reasons=()
run_commit "$tarball" lines "$work/links.git" "$(git -C "$work/links" rev-parse HEAD)" "$work/out links" \
    >"$work/said" 2>&1
[ -z "$(ls -A "$work/host folder")" ] || reasons+=(" the host's folder got: $(ls -A "$work/host folder" | paste -sd' ')")
[ "$(cat "$work/host file")" = "the host's own" ] || reasons+=(" the host's file changed")
[ ! -e "$(entry_of "$work/links")" ] || reasons+=(" a Qt is kept: $(find "$(entry_of "$work/links")" | paste -sd' ')")
report_case "links a commit's Qt files leave lead nowhere outside the root" "${reasons[@]}"

# run_commit as the throwaway user below, with its own cache, Debian's archive and its
# source lines, and the comparison's bounds.
run_as_user() { # REPO-GIT COMMIT OUT [IN]
    runuser -u "$user" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/user" \
        PORUMU_RELEASE_CACHE="$work/user/cache" bash -c '
            source "$1/scripts/lib.sh" && source "$1/scripts/build-root.sh" && source "$1/scripts/compare-release.sh" &&
            mapfile -t lines < <(archive_lines deb "${debian_archives[@]}"; archive_lines deb-src "${debian_archives[@]}") &&
            run_commit "$2" lines "${@:3}"' sh "$repo" "$tarball" "$@"
}
# The same build as a user who is not root, through mmdebstrap's unshare mode: a
# throwaway user with subordinate ids of its own, its own cache, the same root tarball,
# and the comparison after it.
reasons=()
if useradd --create-home --home-dir "$work/user" --shell /bin/bash "$user"; then
    # Once the last process of its builds has ended.
    undo=("for try in 1 2 3 4 5; do userdel --remove $(sh_quote "$user") 2>/dev/null && break; sleep 1; done" "${undo[@]}")
    ids=$(free_ids)
    usermod --add-subuids "$ids" --add-subgids "$ids" "$user" || reasons+=(" could not give $user subordinate ids")
    commit_repository "$work/sees" HEAD "$work/user/sees.git" && handed_sums "$work/user/handed" &&
        chown -R "$user:" "$work/user/sees.git" "$work/user/handed"
    run_as_user "$work/user/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$work/user/out" "$work/user/handed" \
        >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
    [ "$(cat "$work/user/out/dist/seen" 2>/dev/null)" = "$expected" ] ||
        reasons+=(" it saw: $(paste -sd' ' "$work/user/out/dist/seen" 2>/dev/null)")
    [ "$(stat -c %U "$work/user/out/dist/seen" 2>/dev/null)" = "$user" ] || reasons+=(" the release is not the user's")
    outside=$(cat "$work/user/out/dist/outside" 2>/dev/null)
    [ -n "$outside" ] && [ "$outside" != 0 ] && [ "$outside" != "$(id -u "$user")" ] ||
        reasons+=(" the build's root is user ${outside:-?} outside")
    check_compared "$work/user/out"
else
    reasons+=(" could not make the user $user")
fi
report_case "a user other than root rebuilds in the root" "${reasons[@]}"
reasons=()
if id "$user" >/dev/null 2>&1; then
    commit_repository "$work/fetches" HEAD "$work/user/fetches.git" && chown -R "$user:" "$work/user/fetches.git"
    run_as_user "$work/user/fetches.git" "$(git -C "$work/fetches" rev-parse HEAD)" "$work/user/fetched" \
        >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
    [ "$(cut -d' ' -f1 "$work/user/fetched/dist/dsc" 2>/dev/null)" = 75296f5ef618ae2f1849e22b142a2b5ab52c452ebefa4e7b0564c44617db3790 ] ||
        reasons+=(" the .dsc it was handed is not Debian's: $(cat "$work/user/fetched/dist/dsc" 2>/dev/null)")
else
    reasons+=(" there is no user $user")
fi
report_case "a user's run fetches the source package its commit lists and hands it to the offline build" "${reasons[@]}"
reasons=()
if id "$user" >/dev/null 2>&1; then
    commit_repository "$work/escapes" HEAD "$work/user/escapes.git" && chown -R "$user:" "$work/user/escapes.git"
    try_escape "$work/user/escapes" \
        run_as_user "$work/user/escapes.git" "$(git -C "$work/escapes" rev-parse HEAD)" "$work/user/escapes"
else
    reasons+=(" there is no user $user")
fi
report_case "a user's commit that tries a second chroot reaches no host file or socket, nor what its step may not write" "${reasons[@]}"

reasons=()
before=$(stat -c %Y "$tarball")
again=$(ensure_root "$work/packages" lines 2>"$work/said") || reasons+=(" ensure_root failed")
[ "$again" = "$tarball" ] && [ "$(stat -c %Y "$tarball")" = "$before" ] && [ ! -s "$work/said" ] ||
    reasons+=(" it made the root again: $(cat "$work/said")")
report_case "the same packages reuse the root" "${reasons[@]}"

# Two runs making one root at once, with a stand-in for mmdebstrap that opens its
# output twice, as mmdebstrap does: once when it starts, to see that it can write it,
# and again, without truncating it, to write the tarball. Each run writes lines of a
# length of its own, so a tarball written by both shows it.
mkdir -p "$work/race-bin" "$work/race"
cat >"$work/race-bin/mmdebstrap" <<'EOF'
#!/bin/bash
while [ "$1" != bookworm ]; do shift; done
out=$2
: >"$out"
sleep 1
if mkdir "$RACE/first" 2>/dev/null; then line="the first run's root, a longer line"; else line="the second's"; fi
exec 3<>"$out"
for part in 1 2 3 4 5; do echo "$line $part" >&3; sleep 0.2; done
EOF
chmod +x "$work/race-bin/mmdebstrap"
printf '%s\n' base-files=12 apt=2 >"$work/race/packages"
reasons=()
for run in 1 2; do
    (export PATH=$work/race-bin:$PATH RACE=$work/race PORUMU_RELEASE_CACHE=$work/race/cache
     source "$repo/scripts/build-root.sh"
     ensure_root "$work/race/packages" lines >"$work/race/out-$run" 2>"$work/race/said-$run"
     echo $? >"$work/race/status-$run") &
done
wait
race_tarball=
for run in 1 2; do
    [ "$(cat "$work/race/status-$run")" = 0 ] || reasons+=(" run $run failed: $(paste -sd'|' "$work/race/said-$run")")
    got=$(cat "$work/race/out-$run")
    [ -z "$race_tarball" ] || [ "$got" = "$race_tarball" ] || reasons+=(" the runs name two tarballs")
    race_tarball=$got
done
whole=false
for line in "the first run's root, a longer line" "the second's"; do
    [ "$(cat "$race_tarball" 2>/dev/null)" = "$(printf "$line %s\n" 1 2 3 4 5)" ] && whole=true
done
$whole || reasons+=(" the tarball is not one run's: $(paste -sd'|' "$race_tarball" 2>/dev/null)")
leftover=$(find "$work/race/cache/roots" -name '*partial*' -printf '%f ')
[ -z "$leftover" ] || reasons+=(" left: $leftover")
report_case "two runs making one root at once both get it, whole" "${reasons[@]}"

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
    "unsigned, the commit's own scripts run in the root |no    |4   |The commit's list of source packages could not be read"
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

# --verify of a commit whose lists name a source package the archive does not serve: it
# could not check, naming the package and its page, and the commit's build never starts
# (in this small root it would stop at once, saying the root lacks the release's
# packages). The commit is this checkout's, scripts and all, in a clone of its own,
# with a licenses.sh that lists hello at a version Debian never had, and a Qt no more.
reasons=()
clone=$work/clone
git -c advice.detachedHead=false clone -q "$repo" "$clone"
cp "$repo"/scripts/*.sh "$clone/scripts/"
cp "$repo/packaging/windows/common.sh" "$clone/packaging/windows/"
printf '%s\n' 'gpl_sources() { echo hello=0.0-porumu1; }' 'qt_source_version() { echo 0.0-porumu2; }' \
    >"$clone/packaging/windows/licenses.sh"
git -C "$clone" add -A && git -C "$clone" -c user.name=t -c user.email=t@t commit -q -m unserved
sed 's/^\([^=]*\)=\(.*\)$/\1 (= \2)/' "$work/packages" | (repo=$clone; handed_release "$work/handed unserved")
rc=0
"$clone/scripts/verify-release.sh" "$work/handed unserved" --unsigned >"$work/said" 2>&1 || rc=$?
((rc == 4)) || reasons+=(" exit $rc, not 4")
grep -qF "Could not check the release." "$work/said" || reasons+=(" it does not say it could not check")
grep -qxF "  hello 0.0-porumu1  https://snapshot.debian.org/package/hello/0.0-porumu1/" "$work/said" ||
    reasons+=(" it does not name hello 0.0-porumu1 and its page")
grep -qF "Building commit" "$work/said" || reasons+=(" it stopped before the rebuild's root")
! grep -qF "The build root lacks" "$work/said" || reasons+=(" the commit's build ran")
((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 8 "$work/said" | paste -sd'|')")
report_case "--verify could not check a commit whose source package the archive does not serve" "${reasons[@]}"

# Which suites each archive serves: a snapshot's security archive is one too.
reasons=()
options="signed-by=/usr/share/keyrings/debian-archive-keyring.gpg check-valid-until=no"
want="deb [$options] http://snapshot.debian.org/archive/debian/20261213T000000Z bookworm main
deb [$options] http://snapshot.debian.org/archive/debian/20261213T000000Z bookworm-updates main
deb [$options] http://snapshot.debian.org/archive/debian-security/20261213T000000Z bookworm-security main"
got=$(archive_lines --frozen deb $(snapshot_archives "$(date -u -d 2026-12-13T00:00:00Z +%s)"))
[ "$got" = "$want" ] || reasons+=(" the snapshot's apt lines are: $(paste -sd'|' <<<"$got")")
report_case "the snapshot's two archives at the commit's time" "${reasons[@]}"

# The apt lines trust the keyring they name alone: one holding only keys Debian has
# retired (from the same package as its keyring) has apt refuse Debian's archive, though
# this machine's apt trusts Debian's keys.
reasons=()
(debian_keyring=/usr/share/keyrings/debian-archive-removed-keys.gpg
 mapfile -t keyed < <(archive_lines deb "${debian_archives[@]}")
 resolve_root "$work/errors" apt keyed git >/dev/null) && reasons+=(" apt read Debian's archive all the same")
grep -q "is not signed\|NO_PUBKEY" "$work/errors" || reasons+=(" apt said: $(paste -sd'|' "$work/errors")")
report_case "the apt lines trust the keyring they name alone" "${reasons[@]}"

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

# --verify on buildinfos listing what the root should not hold, each refused (exit 1)
# before any root is made: a name apt would read as a pattern (it finds no package
# hell.+ and takes the name as a regular expression, which matches hello), and git
# alone, which would bring git-man, perl and more that the buildinfo does not list.
git_line=$(sed -n 's/^git=\(.*\)$/git (= \1)/p' "$work/packages")
refused_cases=(
    # case                                                                  |its one package  |said, each
    "--verify refuses a package name apt would read as a pattern            |hell.+ (= 2.10-3)|would not install by exactly that name and version;  hell.+=2.10-3"
    "--verify refuses a buildinfo whose packages would bring others it does not list|$git_line|leaves out packages that its packages would bring into the root;  git-man"
)
for row in "${refused_cases[@]}"; do
    IFS='|' read -r name package said <<<"$row"
    name=${name%"${name##*[! ]}"} package=${package%"${package##*[! ]}"}
    reasons=()
    rm -rf "$PORUMU_RELEASE_CACHE/roots" "$repo/build-verify" "$work/handed refused"
    printf '%s\n' "$package" | handed_release "$work/handed refused"
    rc=0
    "$repo/scripts/verify-release.sh" "$work/handed refused" --unsigned --archive http://deb.debian.org/debian \
        --archive http://deb.debian.org/debian-security >"$work/said" 2>&1 || rc=$?
    ((rc == 1)) || reasons+=(" exit $rc, not 1")
    IFS=';' read -r -a texts <<<"$said"
    for text in "${texts[@]}"; do
        grep -qF -- "$text" "$work/said" || reasons+=(" it does not say '$text'")
    done
    [ ! -e "$PORUMU_RELEASE_CACHE/roots" ] || reasons+=(" it made a root")
    [ ! -e "$repo/build-verify/rebuilt" ] || reasons+=(" it started a rebuild")
    ((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 8 "$work/said" | paste -sd'|')")
    report_case "$name" "${reasons[@]}"
done
exit "$status"
