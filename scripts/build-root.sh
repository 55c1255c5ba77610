# The Debian 12 root a release is built and checked in, so that what the builder's
# machine has installed never reaches the bytes: made with Debian's mmdebstrap from a
# list of packages at exact versions, kept as a tarball keyed by that list, unpacked
# afresh for every run and thrown away after it. Sourced by release.sh,
# verify-release.sh and root-steps.sh after lib.sh; defines functions and variables
# and nothing else.
#
# The host needs mmdebstrap, bubblewrap, Debian's archive keyring, uidmap and subordinate ids for
# the user who runs it in /etc/subuid and /etc/subgid: everything else runs in the root,
# where root is no one outside (in_root).

# mmdebstrap's mode: root's own, or for any other user unshare, which maps the root's
# ids to that user's subordinate ids (never its fakechroot mode, which contains nothing).
mmdebstrap_mode() {
    if [ "$(id -u)" = 0 ]; then echo root; else echo unshare; fi
}

# Where the roots and the Windows Qt built in them are kept between runs.
release_cache=${PORUMU_RELEASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/porumu-release}
# The archives of Debian's snapshot archive as it stood at EPOCH (seconds).
snapshot_archives() { # EPOCH
    local stamp
    stamp=$(date -u -d "@$1" +%Y%m%dT%H%M%SZ) || return
    echo "http://snapshot.debian.org/archive/debian/$stamp"
    echo "http://snapshot.debian.org/archive/debian-security/$stamp"
}

# What a root would hold, as apt chooses it from the archives of LINES (apt lines, one
# an element): with VARIANT apt, Debian's essential packages, apt and PACKAGE...; with
# custom, PACKAGE... alone (each may be NAME=VERSION). Prints "NAME=VERSION" lines,
# sorted. On failure apt's errors are in the file ERRORS.
resolve_root() { # ERRORS VARIANT LINES-ARRAY-NAME PACKAGE...
    local errors=$1 variant=$2 out status=0
    local -n lines_ref=$3
    shift 3
    if [ ! -f "$debian_keyring" ]; then
        echo "E: this machine has no $debian_keyring (Debian: apt-get install debian-archive-keyring)" >"$errors"
        return 1
    fi
    out=$(mmdebstrap --verbose --simulate --variant="$variant" --architectures=amd64 \
        --include="$(printf '%s\n' "$@" | paste -sd,)" bookworm /dev/null "${lines_ref[@]}" 2>&1) || status=$?
    if ((status != 0)); then
        grep '^E: ' <<<"$out" >"$errors" || echo "$out" | tail -n 20 >"$errors"
        return 1
    fi
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1=\2/p' <<<"$out" | LC_ALL=C sort -u
}

# The packages and versions apt's ERRORS say an archive does not serve, one
# "NAME VERSION" a line ("NAME -" for a name it does not know at all).
unserved_versions() { # ERRORS
    sed -n -e "s/^E: Version '\([^']*\)' for '\([^']*\)' was not found\$/\2 \1/p" \
        -e "s/^E: Unable to locate package \(.*\)\$/\1 -/p" "$1"
}

# What the release's root would hold: Debian's essential packages, apt,
# build-essential and the release's package groups (resolve_root).
resolve_release_root() { # ERRORS LINES-ARRAY-NAME
    local packages
    packages=$(for group in "${release_groups[@]}"; do packages_for "$group"; done) || return
    # shellcheck disable=SC2086 # the names are words
    resolve_root "$1" apt "$2" build-essential $packages
}

# Twelve hex digits naming the root that holds the packages of LIST ("NAME=VERSION"
# lines) and how it is made.
root_key() { # LIST
    { echo "porumu build root 3: mmdebstrap --variant=custom, amd64, no /dev, from archives signed by $debian_keyring alone"
      cat "$1"; } | sha256sum | cut -c1-12
}

# Prints the path of the root tarball holding exactly the packages of LIST, from the
# cache, making it first if the cache has none; fails, saying why, on any failure. Its
# apt lines, resolver and host name are left out: each run gets the archives and
# resolver of its own. So is /dev, which each run makes as its host allows (device
# nodes where it may make them, else bind mounts of the host's): unpacked over that,
# the nodes of another host stop the run. Runs making the same root take turns (flock):
# the second finds the first's. The tarball is written under a name of its own and
# renamed into place when whole, so no run ever finds a part of one.
ensure_root() { # LIST LINES-ARRAY-NAME
    local list=$1 roots=$release_cache/roots key tarball partial started
    local -n root_lines=$2
    # Before minutes of making a root that root could not then build in.
    if [ "$(id -u)" = 0 ]; then
        root_subordinate_ids >/dev/null || return
    fi
    key=$(root_key "$list") || return
    tarball=$roots/root-$key.tar
    mkdir -p "$roots" || return
    {
        if ! flock -n 9; then
            echo "Another run is making the build root $key; waiting for it" >&2
            flock 9 || return
        fi
        if [ ! -f "$tarball" ]; then
            echo "Making the build root $key ($(wc -l <"$list") packages); about 3 minutes here" >&2
            started=$SECONDS
            partial=$(mktemp "$roots/root-$key.XXXXXX.partial") || return
            mmdebstrap --quiet --mode="$(mmdebstrap_mode)" --variant=custom --architectures=amd64 --format=tar --skip=output/dev \
                --include="$(paste -sd, "$list")" \
                --customize-hook='rm -f "$1/etc/apt/sources.list" "$1/etc/resolv.conf" "$1/etc/hostname"' \
                bookworm "$partial" "${root_lines[@]}" >&2 9>&- || { rm -f "$partial"; return 1; }
            chmod 644 "$partial" && cp "$list" "$partial.packages" &&
                mv "$partial.packages" "$roots/root-$key.packages" && mv "$partial" "$tarball" ||
                { rm -f "$partial" "$partial.packages"; return 1; }
            echo "Made it in $((SECONDS - started)) s: $tarball" >&2
        fi
    } 9>"$roots/root-$key.lock" || return
    echo "$tarball"
}

# The subordinate ids the root's root is mapped to when root runs the build: root's
# first range in /etc/subuid and /etc/subgid, as "UID-START GID-START COUNT". Fails,
# saying what to add, where root has none of 65536 ids at least (root, _apt and nobody
# of the root must all be someone), or no newuidmap to map them with.
root_subordinate_ids() {
    local uid gid count
    if ! command -v newuidmap >/dev/null || ! command -v newgidmap >/dev/null; then
        echo "Root builds in a user namespace, which needs newuidmap and newgidmap (Debian: apt-get install uidmap)." >&2
        return 1
    fi
    read -r uid count < <(awk -F: '($1 == "root" || $1 == "0") && $3 >= 65536 { print $2, 65536; exit }' /etc/subuid 2>/dev/null)
    read -r gid _ < <(awk -F: '($1 == "root" || $1 == "0") && $3 >= 65536 { print $2, 65536; exit }' /etc/subgid 2>/dev/null)
    if [ -z "$uid" ] || [ -z "$gid" ]; then
        echo "Root builds in a user namespace, mapped to subordinate ids that no one else has, and" >&2
        echo "/etc/subuid and /etc/subgid give root none: add a range of 65536, for instance" >&2
        echo "  usermod --add-subuids 1879048192-1879113727 --add-subgids 1879048192-1879113727 root" >&2
        echo "(any range that no other user's overlaps), and run it again." >&2
        return 1
    fi
    echo "$uid $gid $count"
}

# The folder of this script and the steps it runs in the root (scripts/root-steps.sh).
build_root_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The Windows Qts that builds in the root made, kept between runs: qt-KEY/ holds the
# Qt (qt-VERSION-KEY/, as the commit's packaging/windows/common.sh names it) that the
# root RKEY (root_key) builds from the commit's files that define it (qt_entry_key).
qt_shelf=$release_cache/windows-qt
qt_defined_by=(packaging/windows/common.sh packaging/windows/mingw-w64.cmake
    packaging/windows/qt-directwrite-needs-direct2d.patch scripts/lib.sh)

# Twelve hex digits naming the Windows Qt that COMMIT of REPO-GIT builds in the root in
# TARBALL (root-KEY.tar), from git's names for the files that define it: known before
# the run, without running any of the commit's code. Nothing for a commit without them.
qt_entry_key() { # TARBALL REPO-GIT COMMIT
    local root=${1##*/root-} ids
    ids=$(cd "$2" && git rev-parse "${qt_defined_by[@]/#/$3:}" 2>/dev/null) || return 0
    printf '%s\n' "${root%.tar}" "$ids" | sha256sum | cut -c1-12
}

# The hook that runs COMMAND... in the root with no power over the host: bubblewrap
# makes the root's tree, read-only, the root of a mount namespace of its own
# (pivot_root, the old root unmounted, so no second chroot leads out of it and no
# socket on the host's filesystem is there to reach), with a /proc and a /dev of its
# own, in pid, ipc and uts namespaces of its own, and with --offline a network
# namespace holding loopback alone. It writes only each folder --write names and a
# fresh /tmp and HOME in memory, /tmp of BYTES with --tmp: so no step changes the
# root's tools, the steps or what another step alone may write. Its root is no one
# outside: as a user other than root, mmdebstrap's unshare mode has already mapped the
# root's ids to that user's subordinate ids; as root, a user namespace maps them to
# root's (root_subordinate_ids), and $root_base is handed to the mapped root for the
# command and back to the root's root after it. Nothing of the host's environment gets
# in: the same PATH, HOME, user, locale, zone and umask on every machine.
in_root() { # [--offline] [--tmp BYTES] [--write FOLDER]... COMMAND...
    local word command="" options="" size="" unshare="unshare --pid --fork --mount --mount-proc" owner=0:0 uid gid count
    if [ "${1:-}" = --offline ]; then
        options=" --unshare-net"
        shift
    fi
    if [ "${1:-}" = --tmp ]; then
        size=" --size $2"
        shift 2
    fi
    while [ "${1:-}" = --write ]; do
        options+=" --bind \"\$1\"$(sh_quote "$2") $(sh_quote "$2")"
        shift 2
    done
    options+=" --perms 1777$size --tmpfs /tmp --tmpfs $root_base/home"
    if [ "$(id -u)" = 0 ]; then
        read -r uid gid count < <(root_subordinate_ids 2>/dev/null)
        unshare+=" --map-users=$uid,0,$count --map-groups=$gid,0,$count --setuid=0 --setgid=0"
        owner=$uid:$gid
    fi
    for word; do
        command+=" $(sh_quote "$word")"
    done
    # bubblewrap reads its own namespaces in /proc: the /proc of a pid namespace of
    # its own, which mmdebstrap's unshare mode does not give its hooks.
    echo "chown -R $owner \"\$1$root_base\" && { $unshare bwrap --ro-bind \"\$1\" / --proc /proc --dev /dev" \
        "--unshare-pid --unshare-ipc --unshare-uts$options --die-with-parent --new-session --clearenv" \
        "--setenv PATH $root_path --setenv HOME $root_base/home --setenv USER root" \
        "--setenv LOGNAME root --setenv LANG C.UTF-8 --setenv TZ UTC0" \
        "sh -c 'umask 022 && exec \"\$@\"' sh$command;" \
        "status=\$?; chown -R 0:0 \"\$1$root_base\" && exit \$status; }"
}

# A bare repository at DIR holding COMMIT of REPO and its history, for the root: the
# root's own git exports it there.
commit_repository() { # REPO COMMIT DIR
    git init -q --bare "$3" &&
        git -C "$1" push -q "$3" "$2:refs/heads/release"
}

# A source package a commit lists: NAME=VERSION, as Debian's policy spells each.
source_package_re='^([a-z0-9][a-z0-9+.-]+)=([0-9][A-Za-z0-9.+~:-]*)$'
# The most of a commit's list of source packages that is read: a release lists a few
# dozen, and the commit's code writes the list.
source_list_bytes=65536

# run_commit's status when not every source package the commit lists could be
# fetched before the build: it could not build, and did not start to.
sources_unfetched=4

# Names each source package of FILE ("NAME=VERSION" lines: those the fetch before the
# build of COMMIT could not fetch) and the page of Debian's snapshot archive that keeps it.
report_unfetched() { # COMMIT FILE
    local source
    echo "Not every source package that commit $1 lists could be fetched from Debian's archive"
    echo "(apt's errors above). snapshot.debian.org keeps every version Debian published:"
    head -c "$source_list_bytes" "$2" | awk '!seen[$0]++' | while IFS= read -r source; do
        if [[ $source =~ $source_package_re ]]; then
            echo "  ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}  $(snapshot_page "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")"
        else
            echo "  ${source@Q}, which is no NAME=VERSION"
        fi
    done
    echo "Stopped before building: the release carries these sources, and cannot be built without them."
}

# Whether FILE, which came out of a run in the root, is a regular file and no link.
plain_file() { # FILE
    [ -f "$1" ] && [ ! -L "$1" ]
}

# One run of COMMIT of the bare repository REPO-GIT (commit_repository) in a fresh copy
# of the root in TARBALL. mmdebstrap unpacks it and fetches apt's lists; then nothing
# acts in it but the steps of this checkout's scripts/root-steps.sh, each contained
# (in_root) and writing only its own folders: list, offline, the commit's list of
# source packages; fetch, with the network and none of the commit's code, those
# packages; qt, offline, for a commit with the files that define its Windows Qt
# (qt_entry_key), the Qt from those files alone; build, offline, with that Qt
# read-only; and, given IN (the files handed over), compare, offline. Each step records
# how it ended, so that what the run made always comes out: into OUT, dist/ (the
# release), status, unfetched and reports/. The steps, the commit, IN and the Qt kept
# on the shelf for that key are copied in; a Qt the qt step made comes out into a
# folder of its own on the shelf's disk, and once it is all out, takes its place on the
# shelf by one rename, unless another run's came first. Host paths reach mmdebstrap's
# own hooks, which split them by rules of their own, only as links with plain names in
# a folder under /tmp. The comparison's /tmp is bounded (compare-release.sh's
# diffoscope_disk). Returns 0 when the build did; $sources_unfetched, naming each,
# when a source package could not be fetched; else 1.
run_commit() { # TARBALL LINES-ARRAY-NAME REPO-GIT COMMIT OUT [IN]
    local tarball=$1 repo_git=$3 commit=$4 out=$5 in=${6:-} key links incoming status=0 qt=() compare=()
    local -n run_lines=$2
    local steps=$root_base-steps/root-steps.sh cache=$root_base/cache
    local folders=("$root_base"/{commit.git,tree,work,sources,out,qt-out,cache,home} "$root_base-steps" "$root_base-in")
    if [ "$(id -u)" = 0 ]; then
        root_subordinate_ids >/dev/null || return
    fi
    key=$(qt_entry_key "$tarball" "$repo_git" "$commit") && mkdir -p "$qt_shelf" "$out" || return
    links=$(mktemp -d /tmp/porumu-run.XXXXXX) || return
    ln -s -- "$tarball" "$links/root.tar" && ln -s -- "$build_root_scripts" "$links/steps" &&
        ln -s -- "$repo_git" "$links/commit.git" && ln -s -- "$out" "$links/out" &&
        incoming=$(mktemp -d "$qt_shelf/.incoming.XXXXXX") && ln -s -- "$incoming" "$links/incoming" ||
        { rm -rf "$links"; return 1; }
    if [ -n "$key" ]; then
        qt=(--customize-hook="$(in_root --offline --write "$cache" --write "$root_base/qt-out" --write "$root_base/out" \
            "$steps" qt "$commit")")
        if [ -d "$qt_shelf/qt-$key" ]; then
            ln -s -- "$qt_shelf/qt-$key" "$links/qt"
            qt=(--customize-hook="sync-in $links/qt $cache" "${qt[@]}")
        else
            echo "No Windows Qt is kept in $qt_shelf for this commit's Qt files (qt-$key):"
            echo "this run cross-builds it in the root first, about 45 minutes on 2 cores here."
        fi
    fi
    if [ -n "$in" ]; then
        : "${diffoscope_disk:?run_commit compares with the bounds of compare-release.sh, which is not sourced}"
        ln -s -- "$in" "$links/in"
        compare=(--customize-hook="sync-in $links/in $root_base-in"
                 --customize-hook="$(in_root --offline --tmp "$diffoscope_disk" --write "$root_base/out" "$steps" compare)")
    fi
    mmdebstrap --quiet --mode="$(mmdebstrap_mode)" --variant=custom --architectures=amd64 \
        --setup-hook="tar-in $links/root.tar /" \
        --setup-hook="mkdir -p \"\$1/dev\"$(printf ' "$1%s"' "${folders[@]}")" \
        --customize-hook="sync-in $links/steps $root_base-steps" \
        --customize-hook="sync-in $links/commit.git $root_base/commit.git" \
        --customize-hook="$(in_root --offline --write "$root_base/tree" --write "$root_base/out" "$steps" list "$commit")" \
        --customize-hook="$(in_root --write "$root_base/sources" --write "$root_base/out" "$steps" fetch)" "${qt[@]}" \
        --customize-hook="$(in_root --offline --write "$root_base/tree" --write "$root_base/work" --write "$root_base/out" \
            "$steps" build "$commit")" "${compare[@]}" \
        --customize-hook="sync-out $root_base/out $links/out" \
        --customize-hook="sync-out $root_base/qt-out $links/incoming" \
        bookworm /dev/null "${run_lines[@]}" || status=1
    # Once everything came out whole: a Qt named as its marker says.
    if ((status == 0)) && [ -n "$key" ] && qt_made "$incoming"; then
        mv -T "$incoming" "$qt_shelf/qt-$key" 2>/dev/null || echo "Another run kept the Windows Qt qt-$key first." >&2
    fi
    rm -rf "$links" "$incoming"
    if plain_file "$out/unfetched" && [ -s "$out/unfetched" ]; then
        report_unfetched "$commit" "$out/unfetched" >&2
        return "$sources_unfetched"
    fi
    plain_file "$out/status" && [ "$(head -c 8 "$out/status")" = 0 ] && ((status == 0))
}

# Whether FOLDER holds one Windows Qt, a folder qt-VERSION-KEY whose marker, a file,
# names that VERSION.
qt_made() { # FOLDER
    local qts=("$1"/qt-*)
    [[ ${#qts[@]} == 1 && ${qts[0]##*/} =~ ^qt-([A-Za-z0-9.+~:-]+)-[0-9a-f]+$ ]] &&
        [ -d "${qts[0]}" ] && [ ! -L "${qts[0]}" ] && plain_file "${qts[0]}/.porumu-built" &&
        [ "$(head -c 256 "${qts[0]}/.porumu-built" | cut -d' ' -f1)" = "${BASH_REMATCH[1]}" ]
}
