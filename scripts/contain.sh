#!/usr/bin/env bash
# Runs COMMAND... in the root whose tree is ROOT with no power over the host: one of
# mmdebstrap's hooks runs it (scripts/build-root.sh's in_root).
#   contain.sh ROOT [--offline] [MODE DEST HOST]... -- COMMAND...
# bubblewrap makes ROOT the root of a mount namespace of its own (pivot_root, the old
# root unmounted, so no second chroot leads out of it and no socket on the host's
# filesystem is there to reach), with a /proc and a /dev of its own, in pid, ipc and
# uts namespaces of its own, and with --offline a network namespace holding loopback
# alone. Each HOST folder is mounted at DEST first (MODE ro: read-only; rw), in a mount
# namespace of this run's own, so the root's root need not reach HOST by its path.
# That root is no one outside: as a user other than root, mmdebstrap's unshare mode has
# already mapped the root's ids to that user's subordinate ids; as root, a user
# namespace maps them to root's (root_subordinate_ids), and $root_base and every rw
# folder are handed to the mapped root for the command and back to root after it.
# Nothing of the host's environment gets in: the same PATH, HOME, user, locale, zone
# and umask on every machine.
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
source "$scripts/lib.sh"
source "$scripts/build-root.sh"

# Inside the mount namespace of the run: the mounts, then the command.
if [ "$1" = --mounted ]; then
    root=$2
    shift 2
    while [ "$1" != -- ]; do
        mount --bind -- "$3" "$root$2"
        [ "$1" = rw ] || mount -o remount,bind,ro -- "$root$2"
        shift 3
    done
    shift
    exec "$@"
fi

root=$1
shift
net=()
if [ "${1:-}" = --offline ]; then
    net=(--unshare-net)
    shift
fi
binds=() writable=()
while [ "$1" != -- ]; do
    [[ $1 == r[ow] && $2 == "$root_base"/* ]] || { echo "contain.sh: no mount ${1@Q} ${2@Q}" >&2; exit 2; }
    mkdir -p "$root$2"
    binds+=("$1" "$2" "$3")
    [ "$1" = ro ] || writable+=("$3")
    shift 3
done
shift
map=() owner=0:0
if [ "$(id -u)" = 0 ]; then
    read -r uid gid count < <(root_subordinate_ids)
    map=(--map-users="$uid,0,$count" --map-groups="$gid,0,$count" --setuid=0 --setgid=0)
    owner=$uid:$gid
fi
chown -R "$owner" "$root$root_base" "${writable[@]}"
status=0
# bubblewrap reads its own namespaces in /proc: the /proc of a pid namespace of its own,
# which mmdebstrap's unshare mode does not give its hooks.
unshare --mount --propagation private "$0" --mounted "$root" "${binds[@]}" -- \
    unshare --pid --fork --mount --mount-proc "${map[@]}" \
    bwrap --bind "$root" / --proc /proc --dev /dev --unshare-pid --unshare-ipc --unshare-uts "${net[@]}" \
    --die-with-parent --new-session --clearenv --setenv PATH /usr/sbin:/usr/bin:/sbin:/bin \
    --setenv HOME "$root_base/home" --setenv USER root --setenv LOGNAME root --setenv LANG C.UTF-8 --setenv TZ UTC0 \
    sh -c 'umask 022 && mkdir -p "$HOME" && exec "$@"' sh "$@" || status=$?
chown -R 0:0 "$root$root_base" "${writable[@]}"
exit "$status"
