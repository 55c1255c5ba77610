#!/usr/bin/env bash
# Checks the build root that releases are made and checked in (scripts/build-root.sh),
# on a small root of its own (Debian's essential packages, apt, git and dpkg-dev, from
# Debian's archive; about two minutes) and throwaway commits whose release-build.sh stands in
# for the real one:
# - a build runs as root under the fixed HOME, path, locale, zone and umask, whatever
#   the caller's, and its release comes out; that root is no one outside, and the build
#   has no network: a source package the commit's scripts list is fetched before it
#   and served to it by apt from the root; where any the archive does not serve whole
#   (a .dsc without its tarball, a version it never had), the run stops before the
#   build, naming each with its snapshot.debian.org page, could not build (4), and
#   --verify of such a commit could not check (4);
# - a check after the build runs with no network, its root no one outside, with a tool
#   the root's own apt installed (install_in_root, in_root --offline);
# - a build that fails still keeps the Windows Qt it built, and not the Qt source, the
#   Wine prefix or a Qt left without its marker, and the failure is the caller's;
# - only the Qt the commit builds with goes into its build, and one it makes anew
#   replaces it;
# - a Qt whose copy out of the root is cut short is not kept, nor one whose marker is
#   a link, and a link the build puts where markers go leads nowhere on the host;
# - a user other than root rebuilds in the root (mmdebstrap's unshare mode), as a
#   throwaway user with subordinate ids made here;
# - a second root for the same packages is the one kept, not made again; two runs
#   making one root at once both get it, whole (with a stand-in for mmdebstrap);
# - the snapshot archive's apt lines take each suite from the right archive, and the
#   apt lines trust Debian's keyring alone;
# - --verify stops on a signature by a key not in packaging/keys before making a root;
#   unsigned, with --unsigned, the commit's own release-build.sh runs in a root made
#   from the buildinfo;
# - --verify stops before making any root or building when the archive does not serve a
#   package at the buildinfo's version, naming the package, the version and the
#   archive, and leaves this machine's packages as they were.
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
reasons=()
outside=$(cat "$work/dist one/outside" 2>/dev/null)
[ -n "$outside" ] && [ "$outside" != 0 ] || reasons+=(" the build's root is user ${outside:-?} outside")
report_case "the build's root is no one outside" "${reasons[@]}"
reasons=()
[ "$(cat "$work/dist one/links" 2>/dev/null)" = 1 ] ||
    reasons+=(" it had $(cat "$work/dist one/links" 2>/dev/null) network links, not loopback alone")
report_case "the build runs with no network" "${reasons[@]}"

# A dist/ whose path holds a backslash before a quote, twice: mmdebstrap splits its own
# hooks with rules of its own, under which the shell's quoting of it names another path.
# The release comes out where it is named, and nowhere else.
hook_links=$(mktemp -d /tmp/porumu-links.XXXXXX)
undo=("rm -rf $(sh_quote "$hook_links")" "${undo[@]}")
odd="$work/odd/out a\\'b\\'c"
mkdir -p "$work/odd"
reasons=()
build_in_root "$tarball" lines "$work/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$odd" >"$work/said" 2>&1 ||
    reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
[ -f "$odd/seen" ] || reasons+=(" the release did not come out in ${odd@Q}")
stray=$(find "$work/odd" -name seen | grep -vxF -- "$odd/seen" | paste -sd' ')
[ -z "$stray" ] || reasons+=(" it came out elsewhere: $stray")
report_case "a release comes out where a path holding \\' twice names it" "${reasons[@]}"

# A build that tries to leave the root: a second chroot from inside, climbing out from
# where the first left it, then a host file read, a file written in the host's /tmp and
# a Unix socket of a host process connected to, each open to anyone. It reaches none,
# as root here and as a user other than root below. What it met goes out through a
# file it opened before it tried.
escape=/tmp/porumu-escape.$$
commit_with_build "$work/escapes" 'dist=$3
mkdir -p "$dist"
exec perl -e '"'"'use IO::Socket::UNIX;
open(my $result, ">", "$ARGV[0]/result") or die;
$result->autoflush(1);
mkdir "/tmp/e"; chroot "/tmp/e" or print $result "no chroot: $!\n"; chdir ".." for 1..64; chroot ".";
my ($in, $out);
print $result "read $_" if open($in, "<", "'"$escape.secret"'") and $_ = <$in>;
print $result "wrote\n" if open($out, ">", "'"$escape.marker"'") and print $out "from the build\n";
print $result "connected\n" if IO::Socket::UNIX->new(Type => SOCK_STREAM(), Peer => "'"$escape.sock"'");
print $result "done\n";'"'"' "$dist"'
commit_repository "$work/escapes" HEAD "$work/escapes.git"
# Runs COMMAND..., which builds that commit into DIST, with the host's file, /tmp and
# socket there to reach, and adds to reasons what it reached.
try_escape() { # DIST COMMAND...
    local dist=$1 listener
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
    # A file of that name in the root's own /tmp is the root's: the host's is what counts.
    grep -qx done "$dist/result" 2>/dev/null || reasons+=(" the build did not try")
    ! grep -q "^read host secret" "$dist/result" 2>/dev/null || reasons+=(" it read $escape.secret")
    [ ! -e "$escape.marker" ] || reasons+=(" it wrote $escape.marker on the host")
    [ ! -e "$work/connected" ] || reasons+=(" it connected to the host's socket")
    kill "$listener" 2>/dev/null
    wait "$listener" 2>/dev/null
    rm -f "$escape.secret" "$escape.marker" "$escape.sock"
}
reasons=()
try_escape "$work/dist escapes" \
    build_in_root "$tarball" lines "$work/escapes.git" "$(git -C "$work/escapes" rev-parse HEAD)" "$work/dist escapes"
report_case "a build that tries a second chroot reaches no host file or socket" "${reasons[@]}"

# A commit whose scripts list a source package its build fetches: fetched before the
# build, and served to it offline by apt, whole, as a file.
commit_with_build "$work/fetches" 'set -e
dist=$3
mkdir -p "$dist/sources"
cd "$dist/sources"
apt-get source --download-only -q hello=2.10-3 >/dev/null
for f in *; do [ -f "$f" ] && [ ! -L "$f" ]; done
sha256sum hello_2.10-3.dsc >"$dist/dsc"'
mkdir -p "$work/fetches/packaging/windows"
echo 'qt_source_version() { :; }' >"$work/fetches/packaging/windows/common.sh"
echo 'gpl_sources() { echo hello=2.10-3; }' >"$work/fetches/packaging/windows/licenses.sh"
git -C "$work/fetches" add -A
git -C "$work/fetches" -c user.name=t -c user.email=t@t commit -q -m lists
commit_repository "$work/fetches" HEAD "$work/fetches.git"
reasons=()
src_lines=("${lines[@]}")
mapfile -t -O "${#src_lines[@]}" src_lines < <(archive_lines deb-src "${debian_archives[@]}")
build_in_root "$tarball" src_lines "$work/fetches.git" "$(git -C "$work/fetches" rev-parse HEAD)" "$work/dist fetched" \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
# hello 2.10-3's .dsc, as Debian's archive holds it.
[ "$(cut -d' ' -f1 "$work/dist fetched/dsc" 2>/dev/null)" = 75296f5ef618ae2f1849e22b142a2b5ab52c452ebefa4e7b0564c44617db3790 ] ||
    reasons+=(" the .dsc it was served is not Debian's: $(cat "$work/dist fetched/dsc" 2>/dev/null)")
report_case "a source package the commit lists is fetched first and served to the offline build" "${reasons[@]}"

# Commits whose lists name source packages the archive does not serve whole: every one
# is tried, and the run stops before the build (whose stand-in would say it ran),
# naming each that could not be fetched with the snapshot.debian.org page that keeps
# it; build_in_root returns 4, could not build. The first is a mirror that served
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
    # case                                            |apt lines  |the commit's lists           |its Qt     |named, each with its page              |fetched, so not named
    "a .dsc served without its tarball, as a mirror did|here_lines|gcc-mingw-w64=25.2            |           |gcc-mingw-w64 25.2                     |"
    "versions the archive lacks, beside one it serves  |src_lines |hello=0.0-porumu1 hello=2.10-3|0.0-porumu2|hello 0.0-porumu1,qt6-base 0.0-porumu2|hello 2.10-3"
)
number=0
for row in "${unserved_cases[@]}"; do
    IFS='|' read -r name row_lines listed qt named fetched <<<"$row"
    name=${name%"${name##*[! ]}"} qt=${qt// /}
    number=$((number + 1))
    dir=$work/unserved-$number
    commit_with_build "$dir" 'echo "the stand-in build ran"; mkdir -p "$3"'
    mkdir -p "$dir/packaging/windows"
    echo "qt_source_version() { echo $qt; }" >"$dir/packaging/windows/common.sh"
    echo "gpl_sources() { printf '%s\n' $listed; }" >"$dir/packaging/windows/licenses.sh"
    git -C "$dir" add -A && git -C "$dir" -c user.name=t -c user.email=t@t commit -q -m lists
    commit_repository "$dir" HEAD "$dir.git"
    reasons=()
    rc=0
    build_in_root "$tarball" "${row_lines// /}" "$dir.git" "$(git -C "$dir" rev-parse HEAD)" "$work/dist unserved" \
        >"$work/said" 2>&1 || rc=$?
    ((rc == 4)) || reasons+=(" build_in_root returned $rc, not 4 (could not build)")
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

# The build asks apt, under pipefail, whether it knows qt6-base's source before it adds
# apt sources of its own (ensure_deb_src), which it may not do in the root. Here
# apt-cache names it first and goes on writing after a pause, by when a grep that
# stops at its first match has gone: its next write kills it, and the pipe fails.
mkdir -p "$work/apt-cache-bin"
printf '%s\n' '#!/bin/sh' "echo 'Package: qt6-base'" 'sleep 0.5' 'seq 100000' >"$work/apt-cache-bin/apt-cache"
chmod +x "$work/apt-cache-bin/apt-cache"
reasons=()
(set -o pipefail
 PATH=$work/apt-cache-bin:$PATH
 source "$repo/packaging/windows/common.sh"
 as_root() { echo "$*" >>"$work/as-root"; }
 ensure_deb_src) >"$work/said" 2>&1 || reasons+=(" ensure_deb_src failed: $(tail -n 3 "$work/said" | paste -sd'|')")
[ ! -e "$work/as-root" ] || reasons+=(" it did not see the source, and went on to run: $(head -n 1 "$work/as-root")")
report_case "apt's qt6-base source is seen, whatever apt-cache does after its line" "${reasons[@]}"

# A check after the build, as --verify's comparison: its tool installed by the root's
# own apt, then run on the build's files with no network, its root no one outside.
reasons=()
build_in_root "$tarball" lines "$work/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$work/dist checked" \
    "mkdir -p \"\$1$root_base/checked\"" \
    "$(install_in_root hello)" \
    "$(in_root --offline sh -c "cd $root_base/checked && hello >said && grep -c : /proc/net/dev >links &&
        read -r inside outside count </proc/self/uid_map && echo \$outside >outside && cat $root_base/dist/seen >seen")" \
    "sync-out $root_base/checked $(sh_quote "$work/checked")" >"$work/said" 2>&1 ||
    reasons+=(" it failed: $(tail -n 3 "$work/said" | paste -sd'|')")
[ "$(cat "$work/checked/said" 2>/dev/null)" = "Hello, world!" ] || reasons+=(" the installed tool did not run")
[ "$(cat "$work/checked/links" 2>/dev/null)" = 1 ] || reasons+=(" it had $(cat "$work/checked/links" 2>/dev/null) network links, not loopback alone")
outside=$(cat "$work/checked/outside" 2>/dev/null)
[ -n "$outside" ] && [ "$outside" != 0 ] || reasons+=(" its root is user ${outside:-?} outside")
[ "$(cat "$work/checked/seen" 2>/dev/null)" = "$expected" ] || reasons+=(" it did not see the build's files")
report_case "a check after the build runs offline, as no one, with tools the root's apt installed" "${reasons[@]}"

# A build that fails after building Qt, and after starting another one it did not
# finish: ensure_qt writes a Qt's marker last.
commit_with_build "$work/fails" 'mkdir -p "$PORUMU_WIN_CACHE/qt-1-abc" "$PORUMU_WIN_CACHE/src-1" "$PORUMU_WIN_CACHE/wine" "$PORUMU_WIN_CACHE/qt-2-unfinished"
echo dll >"$PORUMU_WIN_CACHE/qt-1-abc/Qt6Core.dll"
echo "1 patched" >"$PORUMU_WIN_CACHE/qt-1-abc/.porumu-built"
echo dll >"$PORUMU_WIN_CACHE/qt-2-unfinished/Qt6Core.dll"
echo s >"$PORUMU_WIN_CACHE/src-1/x"; echo w >"$PORUMU_WIN_CACHE/wine/x"
exit 1'
commit_repository "$work/fails" HEAD "$work/fails.git"
reasons=()
if build_in_root "$tarball" lines "$work/fails.git" "$(git -C "$work/fails" rev-parse HEAD)" "$work/dist two" \
    >"$work/said" 2>&1; then
    reasons+=(" build_in_root succeeded")
fi
[ "$(cat "$PORUMU_RELEASE_CACHE/windows-qt/qt-1-abc/Qt6Core.dll" 2>/dev/null)" = dll ] &&
    [ "$(cat "$PORUMU_RELEASE_CACHE/windows-qt/qt-1-abc/.porumu-built" 2>/dev/null)" = "1 patched" ] ||
    reasons+=(" the Qt it built is not kept, marker and all")
[ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/src-1" ] && [ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/wine" ] ||
    reasons+=(" the Qt source or the Wine prefix is kept")
[ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/qt-2-unfinished" ] || reasons+=(" the Qt without its marker is kept")
report_case "a failed build keeps the Qt it built" "${reasons[@]}"

# A commit whose packaging/windows/common.sh names its Qt qt-1-abc, as the real one
# does from the root's packages: of the Qts kept, only that one goes in.
commit_with_build "$work/uses" 'mkdir -p "$3" && ls -A "$PORUMU_WIN_CACHE" >"$3/qts"'
mkdir -p "$work/uses/packaging/windows"
printf '%s\n' 'qt_source_version() { echo 1; }' 'qt_cache_key() { echo abc; }' >"$work/uses/packaging/windows/common.sh"
git -C "$work/uses" add -A && git -C "$work/uses" -c user.name=t -c user.email=t@t commit -q -m qt
commit_repository "$work/uses" HEAD "$work/uses.git"
mkdir -p "$PORUMU_RELEASE_CACHE/windows-qt/qt-0-old"
echo "0 patched" >"$PORUMU_RELEASE_CACHE/windows-qt/qt-0-old/.porumu-built"
reasons=()
build_in_root "$tarball" lines "$work/uses.git" "$(git -C "$work/uses" rev-parse HEAD)" "$work/dist uses" \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said")")
[ "$(cat "$work/dist uses/qts" 2>/dev/null)" = qt-1-abc ] ||
    reasons+=(" the build had: $(paste -sd' ' "$work/dist uses/qts" 2>/dev/null)")
report_case "only the Qt the commit builds with goes in" "${reasons[@]}"

# A build that makes the Qt it was given anew, as ensure_qt does when its patch has
# changed: the new one takes the old one's place in the cache.
commit_with_build "$work/anew" 'mkdir -p "$3" && echo dll2 >"$PORUMU_WIN_CACHE/qt-1-abc/Qt6Core.dll" &&
echo "1 repatched" >"$PORUMU_WIN_CACHE/qt-1-abc/.porumu-built"'
cp -r "$work/uses/packaging" "$work/anew/"
git -C "$work/anew" add -A && git -C "$work/anew" -c user.name=t -c user.email=t@t commit -q -m qt
commit_repository "$work/anew" HEAD "$work/anew.git"
reasons=()
build_in_root "$tarball" lines "$work/anew.git" "$(git -C "$work/anew" rev-parse HEAD)" "$work/dist anew" \
    >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said")")
[ "$(cat "$PORUMU_RELEASE_CACHE/windows-qt/qt-1-abc/.porumu-built" "$PORUMU_RELEASE_CACHE/windows-qt/qt-1-abc/Qt6Core.dll" 2>/dev/null)" = "1 repatched
dll2" ] || reasons+=(" the cache holds: $(cat "$PORUMU_RELEASE_CACHE/windows-qt/qt-1-abc/"{.porumu-built,Qt6Core.dll} 2>/dev/null | paste -sd' ')")
report_case "a Qt the build makes anew replaces the one it was given" "${reasons[@]}"

# A Qt built, whose copy out of the root stops short of one DLL, as on a disk that
# fills up: tar as the host runs it, for that copy alone (what it unpacks in the cache).
mkdir -p "$work/cut-tar"
cat >"$work/cut-tar/tar" <<EOF
#!/bin/sh
previous= directory= extract=
for argument; do
    [ "\$previous" = --directory ] && directory=\$argument
    [ "\$argument" = --extract ] && extract=yes
    previous=\$argument
done
case \$extract\$directory in
    yes$(sh_quote "$PORUMU_RELEASE_CACHE/windows-qt")*)
        /usr/bin/tar "\$@" --exclude=Qt6Core.dll
        echo "tar: Qt6Core.dll: Cannot write: No space left on device" >&2
        exit 2 ;;
esac
exec /usr/bin/tar "\$@"
EOF
chmod +x "$work/cut-tar/tar"
commit_with_build "$work/cut" 'mkdir -p "$3" "$PORUMU_WIN_CACHE/qt-3-cut"
echo dll >"$PORUMU_WIN_CACHE/qt-3-cut/Qt6Core.dll"
echo "3 patched" >"$PORUMU_WIN_CACHE/qt-3-cut/.porumu-built"'
commit_repository "$work/cut" HEAD "$work/cut.git"
reasons=()
(PATH=$work/cut-tar:$PATH build_in_root "$tarball" lines "$work/cut.git" "$(git -C "$work/cut" rev-parse HEAD)" "$work/dist cut") \
    >"$work/said" 2>&1 && reasons+=(" build_in_root succeeded")
[ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/qt-3-cut/.porumu-built" ] ||
    reasons+=(" a Qt with its marker is kept, holding: $(ls -A "$PORUMU_RELEASE_CACHE/windows-qt/qt-3-cut" | paste -sd' ')")
report_case "a Qt whose copy out is cut short is not kept" "${reasons[@]}"

# A build that leaves links to the host where the Qt's markers are handed over: its
# marker a link to a host file, and the folder the markers go to a link to a host folder.
mkdir -p "$work/host folder"
echo "the host's own" >"$work/host file"
commit_with_build "$work/links" "mkdir -p \"\$3\" \"\$PORUMU_WIN_CACHE/qt-4-link\"
echo dll >\"\$PORUMU_WIN_CACHE/qt-4-link/Qt6Core.dll\"
ln -s $(sh_quote "$work/host file") \"\$PORUMU_WIN_CACHE/qt-4-link/.porumu-built\"
rm -rf $root_base/markers && ln -s $(sh_quote "$work/host folder") $root_base/markers"
commit_repository "$work/links" HEAD "$work/links.git"
reasons=()
build_in_root "$tarball" lines "$work/links.git" "$(git -C "$work/links" rev-parse HEAD)" "$work/dist links" \
    >"$work/said" 2>&1
[ -z "$(ls -A "$work/host folder")" ] || reasons+=(" the host's folder got: $(ls -A "$work/host folder" | paste -sd' ')")
[ "$(cat "$work/host file")" = "the host's own" ] || reasons+=(" the host's file changed")
[ ! -e "$PORUMU_RELEASE_CACHE/windows-qt/qt-4-link/.porumu-built" ] && [ ! -L "$PORUMU_RELEASE_CACHE/windows-qt/qt-4-link/.porumu-built" ] ||
    reasons+=(" the Qt is kept, its marker $(ls -l "$PORUMU_RELEASE_CACHE/windows-qt/qt-4-link/.porumu-built")")
report_case "links a build leaves lead nowhere outside the root" "${reasons[@]}"

# The same build as a user who is not root, through mmdebstrap's unshare mode: a
# throwaway user with subordinate ids of its own, its own cache, the same root tarball;
# then a check as --verify's comparison runs, offline, with a tool the root's apt installed.
reasons=()
if useradd --create-home --home-dir "$work/user" --shell /bin/bash "$user"; then
    # Once the last process of its builds has ended.
    undo=("for try in 1 2 3 4 5; do userdel --remove $(sh_quote "$user") 2>/dev/null && break; sleep 1; done" "${undo[@]}")
    ids=$(free_ids)
    usermod --add-subuids "$ids" --add-subgids "$ids" "$user" || reasons+=(" could not give $user subordinate ids")
    commit_repository "$work/sees" HEAD "$work/user/sees.git" && chown -R "$user:" "$work/user/sees.git"
    runuser -u "$user" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/user" \
        PORUMU_RELEASE_CACHE="$work/user/cache" bash -c '
            source "$1/scripts/lib.sh" && source "$1/scripts/build-root.sh" &&
            mapfile -t lines < <(archive_lines deb "${debian_archives[@]}") &&
            build_in_root "$2" lines "$3" "$4" "$5" "mkdir -p \"\$1$root_base/checked\"" "$(install_in_root hello)" \
                "$(in_root --offline sh -c "cd $root_base/checked && hello >said && grep -c : /proc/net/dev >links")" \
                "sync-out $root_base/checked $(sh_quote "$6")"' sh \
        "$repo" "$tarball" "$work/user/sees.git" "$(git -C "$work/sees" rev-parse HEAD)" "$work/user/dist" "$work/user/checked" \
        >"$work/said" 2>&1 || reasons+=(" the build failed: $(tail -n 3 "$work/said" | paste -sd'|')")
    [ "$(cat "$work/user/dist/seen" 2>/dev/null)" = "$expected" ] ||
        reasons+=(" it saw: $(paste -sd' ' "$work/user/dist/seen" 2>/dev/null)")
    [ "$(stat -c %U "$work/user/dist/seen" 2>/dev/null)" = "$user" ] || reasons+=(" the release is not the user's")
    outside=$(cat "$work/user/dist/outside" 2>/dev/null)
    [ -n "$outside" ] && [ "$outside" != 0 ] && [ "$outside" != "$(id -u "$user")" ] ||
        reasons+=(" the build's root is user ${outside:-?} outside")
    [ "$(cat "$work/user/checked/said" "$work/user/checked/links" 2>/dev/null)" = "Hello, world!
1" ] || reasons+=(" the check after the build, offline with a tool the root's apt installed, did not run")
else
    reasons+=(" could not make the user $user")
fi
report_case "a user other than root rebuilds in the root" "${reasons[@]}"
reasons=()
if id "$user" >/dev/null 2>&1; then
    commit_repository "$work/escapes" HEAD "$work/user/escapes.git" && chown -R "$user:" "$work/user/escapes.git"
    try_escape "$work/user/escapes" runuser -u "$user" -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$work/user" \
        PORUMU_RELEASE_CACHE="$work/user/cache" bash -c '
            source "$1/scripts/lib.sh" && source "$1/scripts/build-root.sh" &&
            mapfile -t lines < <(archive_lines deb "${debian_archives[@]}") &&
            build_in_root "$2" lines "$3" "$4" "$5"' sh \
        "$repo" "$tarball" "$work/user/escapes.git" "$(git -C "$work/escapes" rev-parse HEAD)" "$work/user/escapes"
else
    reasons+=(" there is no user $user")
fi
report_case "a user's build that tries a second chroot reaches no host file or socket" "${reasons[@]}"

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

# --verify of a commit whose lists name a source package the archive does not serve: it
# could not check, naming the package and its page, and the commit's own
# release-build.sh never starts (in this small root it would stop at once, saying the
# root lacks the release's packages). The commit is this checkout's, scripts and all,
# in a clone of its own, with a licenses.sh that lists hello at a version Debian never
# had.
reasons=()
clone=$work/clone
git -c advice.detachedHead=false clone -q "$repo" "$clone"
cp "$repo"/scripts/*.sh "$clone/scripts/"
cp "$repo/packaging/windows/common.sh" "$clone/packaging/windows/"
echo 'gpl_sources() { echo hello=0.0-porumu1; }' >"$clone/packaging/windows/licenses.sh"
git -C "$clone" add -A && git -C "$clone" -c user.name=t -c user.email=t@t commit -q -m unserved
sed 's/^\([^=]*\)=\(.*\)$/\1 (= \2)/' "$work/packages" | (repo=$clone; handed_release "$work/handed unserved")
rc=0
"$clone/scripts/verify-release.sh" "$work/handed unserved" --unsigned >"$work/said" 2>&1 || rc=$?
((rc == 4)) || reasons+=(" exit $rc, not 4")
grep -qF "Could not check the release." "$work/said" || reasons+=(" it does not say it could not check")
grep -qxF "  hello 0.0-porumu1  https://snapshot.debian.org/package/hello/0.0-porumu1/" "$work/said" ||
    reasons+=(" it does not name hello 0.0-porumu1 and its page")
grep -qF "Building commit" "$work/said" || reasons+=(" it stopped before the rebuild's root")
! grep -qF "The build root lacks" "$work/said" || reasons+=(" the commit's release-build.sh ran")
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

# --verify on a buildinfo naming a package as apt would read a pattern: apt finds no
# package hell.+ and takes the name as a regular expression, which matches hello. The
# root would hold what no line names; it is refused before any root is made.
reasons=()
rm -rf "$PORUMU_RELEASE_CACHE/roots" "$repo/build-verify"
printf '%s\n' "hell.+ (= 2.10-3)" | handed_release "$work/handed pattern"
rc=0
"$repo/scripts/verify-release.sh" "$work/handed pattern" --unsigned --archive http://deb.debian.org/debian \
    --archive http://deb.debian.org/debian-security >"$work/said" 2>&1 || rc=$?
((rc == 1)) || reasons+=(" exit $rc, not 1")
for text in "would not install by exactly that name and version" "  hell.+=2.10-3"; do
    grep -qF -- "$text" "$work/said" || reasons+=(" it does not say '$text'")
done
[ ! -e "$PORUMU_RELEASE_CACHE/roots" ] || reasons+=(" it made a root")
[ ! -e "$repo/build-verify/rebuilt" ] || reasons+=(" it started a rebuild")
((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 8 "$work/said" | paste -sd'|')")
report_case "--verify refuses a package name apt would read as a pattern" "${reasons[@]}"
exit "$status"
