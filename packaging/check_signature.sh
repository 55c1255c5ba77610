#!/usr/bin/env bash
# Checks packaging/sums_signature.sh with throwaway keys, each in a throwaway GnuPG home,
# on a dist/ whose path has spaces and Japanese in it. The key folder is a temporary one
# (PORUMU_KEYS_DIR), and verify runs with a GNUPGHOME that holds and trusts the
# stranger's key, which must count for nothing.
# One line a case; exits 1 if any fails. Needs gpg, gpgv and gpg-agent, and no terminal.
#   packaging/check_signature.sh
set -euo pipefail
script=$(cd "$(dirname "$0")" && pwd)/sums_signature.sh
source "$(dirname "$script")/../scripts/lib.sh"

# Under /tmp rather than TMPDIR: gpg-agent's socket goes in the home, and a socket's
# path must be short.
base=$(mktemp -d "/tmp/ぽるむ 署名.XXXXXX")
trap 'remove_gpg_scratch "$base"' EXIT
# Nothing here may reach the caller's ~/.gnupg.
mkdir "$base/home"
export HOME=$base/home
unset GNUPGHOME

# Makes a home with a key of its own, without a passphrase so that nothing asks for one,
# and prints the key's fingerprint.
make_key() {
    local home=$1 uid=$2
    mkdir -m 700 "$home"
    GNUPGHOME=$home gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key "$uid" ed25519 sign never 2>"$base/keygen.log" ||
        { cat "$base/keygen.log" >&2; exit 1; }
    GNUPGHOME=$home gpg --batch --with-colons --list-secret-keys -- "$uid" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}
publisher_home=$base/home-publisher
second_home=$base/home-second
stranger_home=$base/home-stranger
publisher=$(make_key "$publisher_home" 'ぽるむ publisher <publisher@example.invalid>')
second=$(make_key "$second_home" 'ぽるむ second builder <second@example.invalid>')
stranger=$(make_key "$stranger_home" 'stranger <stranger@example.invalid>')

keys=$base/keys
mkdir "$keys" "$base/no-keys"
GNUPGHOME=$publisher_home gpg --batch --armor --export "$publisher" >"$keys/publisher.asc"
GNUPGHOME=$second_home gpg --batch --armor --export "$second" >"$keys/second.asc"
GNUPGHOME=$stranger_home gpg --batch --armor --export "$stranger" >"$base/stranger.asc"
cat "$keys"/*.asc | GNUPGHOME=$stranger_home gpg --batch --dearmor >"$base/both.gpg"

# A dist/ as scripts/release.sh leaves it, signed by the publisher.
dist="$base/リリース 置き場/ぽるむ 1.0"
mkdir -p "$dist"
printf 'zip\n' >"$dist/porumu-1.0-win64.zip"
printf 'source\n' >"$dist/porumu 1.0 ソース.tar.gz"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
GNUPGHOME=$publisher_home "$script" sign "$publisher" "$dist" >/dev/null

# Writes a different byte over the first one of FILE, and nothing else.
change_first_byte() {
    local replacement=0
    [[ $(head -c 1 "$1") != 0 ]] || replacement=1
    printf '%s' "$replacement" | dd of="$1" bs=1 count=1 conv=notrunc status=none
}
# An armoured detached signature of FILE by the key of HOME, on stdout.
signature() { # HOME FILE
    GNUPGHOME=$1 gpg --batch --armor --detach-sign --output - -- "$2"
}
listing() {
    (cd "$1" && LC_ALL=C ls -A)
}

# What makes each case, in DIR, a copy of the signed dist/. Each may set: command (the
# arguments for sums_signature.sh), home (its GNUPGHOME), keys (its PORUMU_KEYS_DIR),
# want (lines its output must hold) and after (a function that checks DIR afterwards,
# setting why when it fails).
publisher_only() {
    want=("SHA256SUMS.asc: good, by $publisher")
}
stranger_only() {
    signature "$stranger_home" "$1/SHA256SUMS" >"$1/SHA256SUMS.asc"
}
publisher_then_stranger() {
    signature "$stranger_home" "$1/SHA256SUMS" >>"$1/SHA256SUMS.asc"
}
stranger_then_publisher() {
    { signature "$stranger_home" "$1/SHA256SUMS" && cat "$dist/SHA256SUMS.asc"; } >"$1/SHA256SUMS.asc"
}
changed_byte() {
    change_first_byte "$1/SHA256SUMS"
}
second_signs() {
    GNUPGHOME=$second_home "$script" sign "$second" "$1" second >/dev/null
}
two_builders() {
    second_signs "$1"
    want=("SHA256SUMS.asc: good, by $publisher" "SHA256SUMS.second.asc: good, by $second")
}
second_alone() {
    second_signs "$1"
    rm "$1/SHA256SUMS.asc"
    want=("SHA256SUMS.second.asc: good, by $second")
}
# The second builder's build came out different: their signature is over other sums.
second_over_other_sums() {
    local other=$base/other-sums
    cp "$1/SHA256SUMS" "$other"
    change_first_byte "$other"
    signature "$second_home" "$other" >"$1/SHA256SUMS.second.asc"
    want=("SHA256SUMS.asc: good, by $publisher" "SHA256SUMS.second.asc: FAILED")
}
unreadable() {
    printf 'not a signature\n' >"$1/SHA256SUMS.asc"
}
# Signed by the publisher, but over other text: read as a signature of that text rather
# than of SHA256SUMS, it would pass.
inline_signed() {
    printf 'other sums\n' | GNUPGHOME=$publisher_home gpg --batch --armor --sign >"$1/SHA256SUMS.asc"
}
unsigned() {
    rm "$1/SHA256SUMS.asc"
    want=("unsigned")
}
empty_key_folder() {
    keys=$base/no-keys
}
armoured_keyring() {
    command+=("$keys/publisher.asc")
    keys=$base/no-keys
    want=("SHA256SUMS.asc: good, by $publisher")
}
binary_keyring() {
    second_signs "$1"
    command+=("$base/both.gpg")
    keys=$base/no-keys
    want=("SHA256SUMS.asc: good, by $publisher" "SHA256SUMS.second.asc: good, by $second")
}
# The key folder holds the publisher's key, but a KEYRING given is the only one.
keyring_replaces_folder() {
    command+=("$base/stranger.asc")
}
no_sums() {
    rm "$1/SHA256SUMS"
}
resign() {
    change_first_byte "$1/SHA256SUMS"
    command=(sign "$publisher" "$1")
    home=$publisher_home
    after=resigned
}
resigned() {
    local code=0
    [[ $(listing "$1") == "$(listing "$dist")" ]] || { why="it left: $(listing "$1" | paste -sd ' ')"; return; }
    [[ $(head -n 1 "$1/SHA256SUMS.asc") == '-----BEGIN PGP SIGNATURE-----' ]] || { why="SHA256SUMS.asc is not armoured"; return; }
    PORUMU_KEYS_DIR=$keys "$script" verify "$1" >/dev/null 2>&1 || code=$?
    ((code == 0)) || why="the new signature does not verify (exit $code)"
}
sign_without_secret_key() {
    command=(sign "$stranger" "$1")
    home=$publisher_home
    after=old_signature_kept
}
bad_name() {
    command=(sign "$publisher" "$1" ../elsewhere)
    home=$publisher_home
    after=old_signature_kept
}
old_signature_kept() {
    [[ $(listing "$1") == "$(listing "$dist")" ]] || { why="it left: $(listing "$1" | paste -sd ' ')"; return; }
    cmp -s "$dist/SHA256SUMS.asc" "$1/SHA256SUMS.asc" || why="SHA256SUMS.asc changed"
}

# NAME | the exit status sums_signature.sh must give | what makes the case
cases=(
    "the publisher's signature verifies and names its key|0|publisher_only"
    "a signature by a key not in the key folder fails|1|stranger_only"
    "one file, the publisher's then an unknown key's signature: fails|1|publisher_then_stranger"
    "one file, an unknown key's then the publisher's signature: fails|1|stranger_then_publisher"
    "one changed byte of SHA256SUMS fails|1|changed_byte"
    "the publisher's and a second builder's signature files verify|0|two_builders"
    "a second builder's signature file alone verifies|0|second_alone"
    "a good signature file beside one over other sums fails|1|second_over_other_sums"
    "a signature file gpgv cannot read fails|1|unreadable"
    "a signed message that is not a detached signature fails|1|inline_signed"
    "no signature file at all gives 3|3|unsigned"
    "an empty key folder verifies nothing|1|empty_key_folder"
    "an armoured key given as KEYRING verifies, the key folder empty|0|armoured_keyring"
    "a binary keyring of two keys given as KEYRING verifies both|0|binary_keyring"
    "a KEYRING given replaces the key folder|1|keyring_replaces_folder"
    "verify without SHA256SUMS gives 2|2|no_sums"
    "signing again replaces the signature, armoured, and leaves no other file|0|resign"
    "signing without the secret key fails and keeps the old signature|1|sign_without_secret_key"
    "a NAME with a slash is refused|2|bad_name"
)

status=0
number=0
for row in "${cases[@]}"; do
    IFS='|' read -r name expect make <<<"$row"
    number=$((number + 1))
    dir="$base/case $number/ぽるむ 1.0"
    mkdir -p "$dir"
    cp -a "$dist/." "$dir"
    command=(verify "$dir")
    home=$stranger_home
    keys=$base/keys
    want=()
    after=
    why=
    "$make" "$dir"
    code=0
    output=$(GNUPGHOME=$home PORUMU_KEYS_DIR=$keys "$script" "${command[@]}" 2>&1) || code=$?
    if ((code != expect)); then
        why="exit $code, expected $expect"
    else
        for line in "${want[@]}"; do
            grep -qF -- "$line" <<<"$output" || { why="its output lacks '$line'"; break; }
        done
    fi
    if [[ -z $why && -n $after ]]; then "$after" "$dir"; fi
    if [[ -z $why ]]; then
        echo "ok    $name"
    else
        echo "FAIL  $name: $why; it said: $(paste -sd '|' <<<"$output")"
        status=1
    fi
done
exit "$status"
