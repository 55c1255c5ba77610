#!/usr/bin/env bash
# Runs a command of the commit checked out here in a fresh minimal Debian 12 root, to
# show that the project's scripts install every package they call: the root starts
# with apt and Debian's required packages only, and the commit cloned into
# /checkout/porumu-fresh: a path no file of the release holds, as the checks that look
# for build paths in the archives require.
#   scripts/fresh-root.sh [COMMAND [ARG...]]     (default: env CI=true scripts/test.sh --deep)
# Needs root, mmdebstrap and bubblewrap (apt-get install mmdebstrap bubblewrap). The
# root is made with mmdebstrap from Debian's mirror and thrown away afterwards; the
# command runs in it under bwrap, from that checkout, as root, with the host's network.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
(($#)) || set -- env CI=true scripts/test.sh --deep
[ "$(id -u)" -eq 0 ] || { echo "fresh-root.sh runs as root (mmdebstrap's root mode, bwrap's mounts)" >&2; exit 1; }
for tool in mmdebstrap bwrap git; do
    command -v "$tool" >/dev/null ||
        { echo "fresh-root.sh needs $tool (apt-get install mmdebstrap bubblewrap git)" >&2; exit 1; }
done

source "$repo/scripts/lib.sh"
work=$(mktemp -d /var/tmp/porumu-fresh-root.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
echo "Making a minimal Debian 12 root in $root"
mapfile -t lines < <(archive_lines deb "${debian_archives[@]}")
mmdebstrap --quiet --variant=apt --architectures=amd64 bookworm "$root" "${lines[@]}"
checkout=/checkout/porumu-fresh
git clone -q --no-hardlinks "$repo" "$root$checkout"
echo "In the root, from $checkout at $(git -C "$root$checkout" rev-parse --short HEAD): $*"
started=$SECONDS
status=0
bwrap --bind "$root" / --dev /dev --perms 1777 --tmpfs /dev/shm --proc /proc --perms 1777 --tmpfs /tmp --tmpfs /run \
    --ro-bind /etc/resolv.conf /etc/resolv.conf --unshare-pid --unshare-ipc --die-with-parent \
    --chdir "$checkout" --clearenv --setenv HOME /root --setenv PATH "$root_path" \
    --setenv LANG C.UTF-8 -- "$@" </dev/null || status=$?
echo "The command ended with status $status after $((SECONDS - started)) s"
exit "$status"
