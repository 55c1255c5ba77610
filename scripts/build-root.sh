# The Debian 12 root a release is built and checked in, so that what the builder's
# machine has installed never reaches the bytes: made with Debian's mmdebstrap from a
# list of packages at exact versions, kept as a tarball keyed by that list, unpacked
# afresh for every run and thrown away after it. Sourced by release.sh and
# verify-release.sh after lib.sh; defines functions and variables and nothing else.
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
# Inside the root, the same on every machine: the commit, the build, the Qt cache, HOME.
root_base=/srv/porumu
# Debian's archive and its security archive.
debian_archives=(http://deb.debian.org/debian http://deb.debian.org/debian-security)
# The keys apt trusts the archives by, and no other key the host's apt may trust: the
# same path on the host (where mmdebstrap's own apt reads the lines) and in the root
# (where the root's apt, which depends on Debian's keyring package, reads them).
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# The apt lines that take bookworm from each archive, trusting Debian's keyring alone:
# one whose path has a part named debian-security (Debian's, or a snapshot of it:
# .../debian-security/20261213T000000Z) serves bookworm-security, any other bookworm
# and bookworm-updates. --frozen, which the caller gives for a snapshot or an archive
# named by hand, has apt accept Release files past their Valid-Until date, as a
# snapshot or a copy of one has.
archive_lines() { # [--frozen] TYPE URL...
    local options="signed-by=$debian_keyring" type url suite
    if [ "$1" = --frozen ]; then
        options+=" check-valid-until=no"
        shift
    fi
    type=$1
    shift
    for url; do
        url=${url%/}
        if [[ $url == */debian-security || $url == */debian-security/* ]]; then
            echo "$type [$options] $url bookworm-security main"
        else
            for suite in bookworm bookworm-updates; do
                echo "$type [$options] $url $suite main"
            done
        fi
    done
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

# A path of this machine as a word of one of mmdebstrap's own hooks (tar-in, sync-in,
# sync-out, copy-in, download). mmdebstrap splits those with rules of its own, under
# which a backslash inside quotes escapes the next character, so a path holding one
# would name another: that path is named through a link with a plain name, in the
# caller's folder of links under /tmp ($hook_links, which the caller removes).
hook_word() { # PATH
    local link
    if [[ $1 != *\\* ]]; then
        sh_quote "$1"
        return
    fi
    [ -d "${hook_links:-}" ] || { echo "no folder of links for the path ${1@Q}" >&2; return 1; }
    link=$(mktemp -u "$hook_links/XXXXXXXX") && ln -s -- "$1" "$link" && echo "$link"
}

# Runs mmdebstrap's customize hooks HOOK... in a fresh copy of the root in TARBALL: apt
# reads the archives of LINES (fresh lists, source packages too), /proc, /dev and /sys
# are mounted, the host's network and resolver (mmdebstrap's copy of resolv.conf, its
# content whatever the host links it to) are there for the hooks, and $root_base is
# there to copy into. The copy is thrown away afterwards; hooks such as sync-out bring
# files out. Commands go in through in_root.
run_in_root() { # TARBALL LINES-ARRAY-NAME HOOK...
    local tarball=$1 hooks=() hook
    local -n run_lines=$2
    shift 2
    if [ "$(id -u)" = 0 ]; then
        root_subordinate_ids >/dev/null || return
    fi
    for hook; do
        hooks+=(--customize-hook="$hook")
    done
    mmdebstrap --quiet --mode="$(mmdebstrap_mode)" --variant=custom --architectures=amd64 \
        --setup-hook="tar-in $(hook_word "$tarball") /" \
        --setup-hook="mkdir -p \"\$1/dev\" \"\$1$root_base\"" \
        "${hooks[@]}" bookworm /dev/null "${run_lines[@]}" 8>&- 9>&-
}

# The hook that runs COMMAND... in the root with no power over the host: bubblewrap
# makes the root's tree the root of a mount namespace of its own (pivot_root, the old
# root unmounted, so no second chroot leads out of it and no socket on the host's
# filesystem is there to reach), with a /proc and a /dev of its own, in pid, ipc and
# uts namespaces of its own, and with --offline a network namespace holding loopback
# alone. Its root is no one outside: as a user other than root, mmdebstrap's unshare
# mode has already mapped the root's ids to that user's subordinate ids; as root, a
# user namespace maps them to root's (root_subordinate_ids), and $root_base, the one
# folder the command writes besides /tmp, is handed to the mapped root for the
# command and back to the root's root after it. Nothing of the host's environment gets
# in: the same PATH, HOME, user, locale, zone and umask on every machine.
in_root() { # [--offline] COMMAND...
    local word command="" net="" unshare="unshare --pid --fork --mount --mount-proc" owner=0:0 uid gid count
    if [ "${1:-}" = --offline ]; then
        net=" --unshare-net"
        shift
    fi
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
    echo "chown -R $owner \"\$1$root_base\" && { $unshare bwrap --bind \"\$1\" / --proc /proc --dev /dev" \
        "--unshare-pid --unshare-ipc --unshare-uts$net --die-with-parent --new-session --clearenv" \
        "--setenv PATH /usr/sbin:/usr/bin:/sbin:/bin --setenv HOME $root_base/home --setenv USER root" \
        "--setenv LOGNAME root --setenv LANG C.UTF-8 --setenv TZ UTC0" \
        "sh -c 'umask 022 && mkdir -p \"\$HOME\" && exec \"\$@\"' sh$command;" \
        "status=\$?; chown -R 0:0 \"\$1$root_base\" && exit \$status; }"
}

# The hook that installs PACKAGE... with the root's apt, from the archives of the run
# (Debian's keyring alone vouching for them), as the root's own root with the host's
# network: for tools a check runs after the build, through in_root, on files it does
# not trust. Debian's packages are the only code it runs, as when the root was made.
install_in_root() { # PACKAGE...
    local word command=""
    for word; do
        command+=" $(sh_quote "$word")"
    done
    echo "chroot \"\$1\" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive" \
        "apt-get install -q -y --no-install-recommends$command"
}

# A bare repository at DIR holding COMMIT of REPO and its history, for copying into a
# root: the root's own git exports it there.
commit_repository() { # REPO COMMIT DIR
    git init -q --bare "$3" &&
        git -C "$1" push -q "$3" "$2:refs/heads/release"
}

# The name of the Windows Qt (qt-VERSION-KEY) that COMMIT of REPO-GIT builds with in
# the root in TARBALL, as that commit's own packaging/windows/common.sh computes it
# there, offline; nothing where the commit's scripts name none. Only that Qt goes into
# its build.
qt_for_commit() { # TARBALL LINES-ARRAY-NAME REPO-GIT COMMIT
    local tarball=$1 lines_name=$2 repo_git=$3 commit=$4 out name script
    out=$(mktemp -d) || return
    # The folder that comes out is made in the root, not by the host after this ran.
    script="mkdir -p $root_base/tree $root_base/out && git -C $root_base/repo.git archive $commit | tar -x -C $root_base/tree"
    # A commit whose scripts cannot name its Qt here gets none: its build says why.
    script+=" && { . $root_base/tree/packaging/windows/common.sh && version=\$(qt_source_version) && key=\$(qt_cache_key)"
    script+=" && echo \"qt-\$version-\$key\" >$root_base/out/qt; } 2>/dev/null; true"
    run_in_root "$tarball" "$lines_name" \
        "mkdir -p \"\$1$root_base/repo.git\"" \
        "sync-in $(hook_word "$repo_git") $root_base/repo.git" \
        "$(in_root --offline bash -c "$script")" \
        "sync-out $root_base/out $(hook_word "$out")" >&2 ||
        { rm -rf "$out"; echo "Could not tell which Windows Qt commit $commit builds with (above)." >&2; return 1; }
    name=$(cat "$out/qt" 2>/dev/null) || true
    rm -rf "$out"
    if [ -n "$name" ] && [[ ! $name =~ ^qt-[A-Za-z0-9.+~:-]+-[0-9a-f]+$ ]]; then
        echo "Commit $commit names its Windows Qt '$name', which is no Qt's name here." >&2
        return 1
    fi
    echo "$name"
}

# build_in_root's status when not every source package the commit lists could be
# fetched before the build: it could not build, and did not start to.
sources_unfetched=4

# Names each source package of FILE ("NAME=VERSION" lines: those the fetch before the
# build of COMMIT could not fetch) and the page of Debian's snapshot archive that keeps it.
report_unfetched() { # COMMIT FILE
    local source
    echo "Not every source package that commit $1 lists could be fetched from Debian's archive"
    echo "(apt's errors above). snapshot.debian.org keeps every version Debian published:"
    awk '!seen[$0]++' "$2" | while IFS= read -r source; do
        if [[ $source =~ ^([a-z0-9][a-z0-9+.-]+)=([0-9][A-Za-z0-9.+~:-]*)$ ]]; then
            echo "  ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}  $(snapshot_page "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}")"
        else
            echo "  ${source@Q}, which is no NAME=VERSION"
        fi
    done
    echo "Stopped before building: the release carries these sources, and cannot be built without them."
}

# The hook that stops the run unless TEST holds of $f, the file NAME of $root_base, read
# by the host as a file of the root's tree, never through a link the commit's code left
# there and without running any program of the root.
file_in_root() { # NAME TEST
    echo "f=\"\$1$root_base/$1\" && [ -f \"\$f\" ] && [ ! -L \"\$f\" ] && $2"
}

# Builds COMMIT of the bare repository REPO-GIT (commit_repository) in a fresh copy of
# the root in TARBALL: the root's git exports the commit, and that commit's own
# scripts/release-build.sh makes the release, which comes out into DIST. The build has
# no network: the source packages the commit's scripts fetch as they go (the ones its
# gpl_sources lists, and its Qt's) are fetched before it, with the network, and apt
# serves them to the build from a folder of the root.
# The Windows Qt is kept in the cache between runs, the Qt source and the Wine prefix
# are not: only the Qt the commit builds with goes in (qt_for_commit), and a Qt the
# build made comes out into a folder of its own, its marker (.porumu-built) held back
# until the whole folder is out, then written, and the folder renamed into place; one
# build at a time per cache (flock), so no run copies a Qt in while another brings it
# out. Further HOOKs run after the build, in the same root, its release in
# $root_base/dist. Fails (1) when the build fails, after keeping the Qt it built; when
# a source package the commit lists cannot be fetched, it names each one and where it
# is kept, builds nothing and returns $sources_unfetched.
build_in_root() { # TARBALL LINES-ARRAY-NAME REPO-GIT COMMIT DIST [HOOK...]
    local tarball=$1 lines_name=$2 repo_git=$3 commit=$4 dist=$5 qt_cache=$release_cache/windows-qt
    local used used_marker="" incoming status=0 marker name
    shift 5
    mkdir -p "$qt_cache" "$dist" || return
    {
        if ! flock -n 8; then
            echo "Another run is building with $qt_cache; waiting for it" >&2
            flock 8 || return
        fi
        # What a run cut short left: never a Qt, as no marker was written there.
        rm -rf "$qt_cache"/.incoming.*
        used=""
        if compgen -G "$qt_cache/qt-*/.porumu-built" >/dev/null; then
            used=$(qt_for_commit "$tarball" "$lines_name" "$repo_git" "$commit") || return
            used_marker=$(cat "$qt_cache/$used/.porumu-built" 2>/dev/null) || used=""
        fi
        incoming=$(mktemp -d "$qt_cache/.incoming.XXXXXX") || return
        # The source packages the commit's build fetches are fetched first, with the
        # network, by the commit's own lists, into a folder of the root that apt then
        # reads them from (apt's copy method, so files come out as files); the build
        # itself runs with no network. A commit without those lists fetches nothing.
        # Every one is tried, and each that cannot be fetched is written down in the
        # root and brought out (mmdebstrap's download, which, as sync-out, follows no
        # link out of the root): the run stops there, before the build, which could
        # only fail for want of it. Lists that cannot be read fetch nothing, and the
        # build says in its own words what it lacks.
        local export_tree="mkdir -p $root_base/tree && git -C $root_base/repo.git archive $commit | tar -x -C $root_base/tree"
        local prefetch="$export_tree && mkdir -p $root_base/sources && cd $root_base/sources && : >Sources"
        prefetch+=" && tree=$root_base/tree && unfetched=$root_base/unfetched && : >\$unfetched || exit"$'\n'
        prefetch+=$(cat <<'EOF'
if [ -f "$tree/packaging/windows/licenses.sh" ]; then
    if list=$(. "$tree/packaging/windows/common.sh" >&2 && . "$tree/packaging/windows/licenses.sh" >&2 &&
            gpl_sources && { version=$(qt_source_version 2>/dev/null) || true; } && echo "${version:+qt6-base=$version}"); then
        for source in $list; do
            apt-get source --download-only -q "$source" >/dev/null || echo "$source" >>"$unfetched"
        done
        [ -s "$unfetched" ] || dpkg-scansources . /dev/null >Sources 2>/dev/null ||
            { : >Sources; echo "apt could not index the source packages fetched first; the build goes on without them." >&2; }
    else
        echo "The commit's lists of source packages could not be read (above): none was fetched first." >&2
    fi
fi
EOF
)
        local local_sources="deb-src [trusted=yes] copy:$root_base/sources ./"
        local switch="printf '%s\\n' $(sh_quote "$local_sources") >\"\$1/etc/apt/porumu-sources.list\""
        switch+=" && chroot \"\$1\" apt-get update -q -o Dir::Etc::SourceList=/etc/apt/porumu-sources.list"
        switch+=" -o Dir::Etc::SourceParts=/nonexistent -o APT::Get::List-Cleanup=false >/dev/null"
        switch+=" && sed -i '/^deb-src /d' \"\$1/etc/apt/sources.list\""
        switch+=" && cat \"\$1/etc/apt/porumu-sources.list\" >>\"\$1/etc/apt/sources.list\""
        local build="$export_tree && PORUMU_WIN_CACHE=$root_base/cache $root_base/tree/scripts/release-build.sh"
        build+=" $root_base/repo.git $commit $root_base/dist; echo \$? >$root_base/status"
        # After the build, in the root, where its links lead nowhere outside: what is
        # not kept goes, and so does the Qt copied in unless the build made it anew (a
        # changed patch), and each Qt left hands its marker over.
        local keep="cd $root_base/cache && rm -rf wine wine.lock src-* qt-build-*"
        [ -z "$used" ] || keep+=" && if [ \"\$(cat $used/.porumu-built 2>/dev/null)\" = $(sh_quote "$used_marker") ]; then rm -rf $used; fi"
        keep+=" && for qt in qt-*; do"
        keep+=" [ -d \"\$qt\" ] && [ ! -L \"\$qt\" ] || continue; marker=\$qt/.porumu-built;"
        keep+=" if [ -f \"\$marker\" ] && [ ! -L \"\$marker\" ]; then mv \"\$marker\" $root_base/markers/\"\$qt\"; else rm -rf \"\$qt\"; fi; done"
        local qt_in=() cache=\"\$1$root_base/cache\"
        [ -z "$used" ] || qt_in=("mkdir -p $cache/$used" "sync-in $(hook_word "$qt_cache/$used") $root_base/cache/$used")
        run_in_root "$tarball" "$lines_name" \
            "mkdir -p $cache \"\$1$root_base/dist\" \"\$1$root_base/repo.git\" \"\$1$root_base/markers\"" \
            "sync-in $(hook_word "$repo_git") $root_base/repo.git" \
            "${qt_in[@]}" \
            "$(in_root bash -c "$prefetch")" \
            "download $root_base/unfetched $(hook_word "$incoming/unfetched")" \
            "$(file_in_root unfetched '[ ! -s "$f" ]')" \
            "$switch" \
            "$(in_root --offline bash -c "$build")" \
            "$(in_root --offline sh -c "$keep")" \
            "sync-out $root_base/cache $(hook_word "$incoming/qt")" \
            "sync-out $root_base/markers $(hook_word "$incoming/markers")" \
            "sync-out $root_base/dist $(hook_word "$dist")" \
            "$(file_in_root status '[ "$(head -c 8 "$f")" = 0 ]')" \
            "$@" || status=1
        if [ -s "$incoming/unfetched" ] && [ ! -L "$incoming/unfetched" ]; then
            report_unfetched "$commit" "$incoming/unfetched" >&2
            status=$sources_unfetched
        fi
        # The markers came out after the whole of the Qt: each Qt they name is whole.
        # One the build made anew in place of the one copied in takes its place.
        for marker in "$incoming"/markers/qt-*; do
            [ -f "$marker" ] && [ ! -L "$marker" ] || continue
            name=${marker##*/}
            [ -d "$incoming/qt/$name" ] && [ ! -L "$incoming/qt/$name" ] || continue
            cp --remove-destination "$marker" "$incoming/qt/$name/.porumu-built" &&
                { [ ! -e "$qt_cache/$name" ] || mv -T "$qt_cache/$name" "$incoming/replaced-$name"; } &&
                mv -T "$incoming/qt/$name" "$qt_cache/$name" ||
                { echo "Could not keep the Windows Qt $name in $qt_cache." >&2; status=1; }
        done
        rm -rf "$incoming"
        return "$status"
    } 8>"$qt_cache/.lock"
}
