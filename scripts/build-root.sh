# The Debian 12 root a release is built and checked in, so that what the builder's
# machine has installed never reaches the bytes: made with Debian's mmdebstrap from a
# list of packages at exact versions, kept as a tarball keyed by that list, unpacked
# afresh for every run and thrown away after it. Sourced by release.sh and
# verify-release.sh after lib.sh; defines functions and variables and nothing else.
#
# The host needs mmdebstrap alone (and, for a user other than root, its unshare mode:
# uidmap and subordinate ids in /etc/subuid and /etc/subgid): everything else runs in
# the root.

# Where the roots and the Windows Qt built in them are kept between runs.
release_cache=${PORUMU_RELEASE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/porumu-release}
# Inside the root, the same on every machine: the commit, the build, the Qt cache, HOME.
root_base=/srv/porumu
# Debian's archive and its security archive.
debian_archives=(http://deb.debian.org/debian http://deb.debian.org/debian-security)

# The apt lines that take bookworm from each archive: one whose path has a part named
# debian-security (Debian's, or a snapshot of it: .../debian-security/20261213T000000Z)
# serves bookworm-security, any other bookworm and bookworm-updates.
# With --frozen, apt accepts Release files past their Valid-Until date, as a snapshot
# or a copy of one has.
archive_lines() { # [--frozen] TYPE URL...
    local options="" type url suite
    if [ "$1" = --frozen ]; then
        options="[check-valid-until=no] "
        shift
    fi
    type=$1
    shift
    for url; do
        url=${url%/}
        if [[ $url == */debian-security || $url == */debian-security/* ]]; then
            echo "$type ${options}$url bookworm-security main"
        else
            for suite in bookworm bookworm-updates; do
                echo "$type ${options}$url $suite main"
            done
        fi
    done
}

# archive_lines for a set of archives: as they are for Debian's own, --frozen for any
# other (a snapshot, a mirror or a copy of either).
archive_set_lines() { # TYPE URL...
    local type=$1
    shift
    if [ "$*" = "${debian_archives[*]}" ]; then
        archive_lines "$type" "$@"
    else
        archive_lines --frozen "$type" "$@"
    fi
}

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
    { echo "porumu build root 2: mmdebstrap --variant=custom, amd64, no /dev"; cat "$1"; } | sha256sum | cut -c1-12
}

# Prints the path of the root tarball holding exactly the packages of LIST, from the
# cache, making it first if the cache has none. Its apt lines, resolver and host name
# are left out: each run gets the archives and resolver of its own. So is /dev, which
# each run makes as its host allows (device nodes where it may make them, else bind
# mounts of the host's): unpacked over that, the nodes of another host stop the run.
ensure_root() { # LIST LINES-ARRAY-NAME
    local list=$1 key tarball partial started
    local -n root_lines=$2
    key=$(root_key "$list")
    tarball=$release_cache/roots/root-$key.tar
    if [ ! -f "$tarball" ]; then
        mkdir -p "$release_cache/roots"
        echo "Making the build root $key ($(wc -l <"$list") packages); about 3 minutes here" >&2
        started=$SECONDS
        partial=$tarball.partial
        rm -f "$partial"
        mmdebstrap --quiet --variant=custom --architectures=amd64 --format=tar --skip=output/dev \
            --include="$(paste -sd, "$list")" \
            --customize-hook='rm -f "$1/etc/apt/sources.list" "$1/etc/resolv.conf" "$1/etc/hostname"' \
            bookworm "$partial" "${root_lines[@]}" >&2 || { rm -f "$partial"; return 1; }
        cp "$list" "$release_cache/roots/root-$key.packages"
        mv "$partial" "$tarball"
        echo "Made it in $((SECONDS - started)) s: $tarball" >&2
    fi
    echo "$tarball"
}

# Runs mmdebstrap's customize hooks HOOK... in a fresh copy of the root in TARBALL: apt
# reads the archives of LINES (fresh lists, source packages too), /proc, /dev and /sys
# are mounted, the host's network and resolver are used, and $root_base is there to
# copy into. The copy is thrown away afterwards; hooks such as sync-out bring files out.
run_in_root() { # TARBALL LINES-ARRAY-NAME HOOK...
    local tarball=$1 hooks=() hook
    local -n run_lines=$2
    shift 2
    for hook; do
        hooks+=(--customize-hook="$hook")
    done
    mmdebstrap --quiet --variant=custom --architectures=amd64 \
        --setup-hook="tar-in $(sh_quote "$tarball") /" \
        --setup-hook="mkdir -p \"\$1/dev\" \"\$1$root_base\"" \
        --setup-hook='copy-in /etc/resolv.conf /etc' \
        "${hooks[@]}" bookworm /dev/null "${run_lines[@]}"
}

# The hook that runs COMMAND... in the root as root, with nothing of the host's
# environment: the same PATH, HOME, user, locale, zone and umask on every machine.
in_root() { # COMMAND...
    local word command=""
    for word; do
        command+=" $(sh_quote "$word")"
    done
    echo "chroot \"\$1\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=$root_base/home" \
        "USER=root LOGNAME=root LANG=C.UTF-8 TZ=UTC0 sh -c 'umask 022 && mkdir -p \"\$HOME\" && exec \"\$@\"' sh$command"
}

# A bare repository at DIR holding COMMIT of REPO and its history, for copying into a
# root: the root's own git exports it there.
commit_repository() { # REPO COMMIT DIR
    git init -q --bare "$3" &&
        git -C "$1" push -q "$3" "$2:refs/heads/release"
}

# Builds COMMIT of the bare repository REPO-GIT (commit_repository) in a fresh copy of
# the root in TARBALL: the root's git exports the commit, and that commit's own
# scripts/release-build.sh makes the release, which comes out into DIST. The Windows
# Qt is kept in the cache between runs, the Qt source and the Wine prefix are not.
# Further HOOKs run after the build, in the same root, its release in $root_base/dist.
# Fails when the build fails, after keeping the Qt it built.
build_in_root() { # TARBALL LINES-ARRAY-NAME REPO-GIT COMMIT DIST [HOOK...]
    local tarball=$1 lines_name=$2 repo_git=$3 commit=$4 dist=$5 qt_cache=$release_cache/windows-qt
    shift 5
    local build="mkdir -p $root_base/tree && git -C $root_base/repo.git archive $commit | tar -x -C $root_base/tree"
    build+=" && PORUMU_WIN_CACHE=$root_base/cache $root_base/tree/scripts/release-build.sh"
    build+=" $root_base/repo.git $commit $root_base/dist; echo \$? >$root_base/status"
    mkdir -p "$qt_cache" "$dist"
    run_in_root "$tarball" "$lines_name" \
        "mkdir -p \"\$1$root_base/cache\" \"\$1$root_base/dist\" \"\$1$root_base/repo.git\"" \
        "sync-in $(sh_quote "$repo_git") $root_base/repo.git" \
        "sync-in $(sh_quote "$qt_cache") $root_base/cache" \
        "$(in_root bash -c "$build")" \
        "rm -rf \"\$1$root_base/cache/wine\" \"\$1$root_base/cache/wine.lock\" \"\$1$root_base\"/cache/src-* \"\$1$root_base\"/cache/qt-build-*" \
        "sync-out $root_base/cache $(sh_quote "$qt_cache")" \
        "sync-out $root_base/dist $(sh_quote "$dist")" \
        "exit \"\$(cat \"\$1$root_base/status\" 2>/dev/null || echo 1)\"" \
        "$@"
}
