#!/usr/bin/env bash
# Checks packaging/sums_signature.sh with throwaway keys, in throwaway GnuPG homes, on a
# dist/ whose path has spaces and Japanese in it: that signed sums verify and name their
# signer, and that changed sums, a missing signature, a key the keyring does not hold
# or does not trust, and a second builder's signature each give the answer they should.
# Prints one line a case; exits 1 if any fails. Needs gpg, and no terminal.
#   packaging/check_signature.sh
set -euo pipefail
sums_signature=$(cd "$(dirname "$0")" && pwd)/sums_signature.sh

# Under /tmp rather than TMPDIR: gpg-agent's socket goes in the home, and a socket's
# path must be short.
base=$(mktemp -d "/tmp/ぽるむ 署名.XXXXXX")
cleanup() {
    local home
    for home in "$base"/home-*; do
        if [[ -d $home ]]; then GNUPGHOME=$home gpgconf --kill all || true; fi
    done
    rm -rf "$base"
}
trap cleanup EXIT

# Makes a home with a key of its own, without a passphrase so that nothing asks for one,
# and prints the key's fingerprint.
make_key() {
    local home=$1 uid=$2
    mkdir -m 700 "$home"
    if ! GNUPGHOME=$home gpg --batch --pinentry-mode loopback --passphrase '' \
        --quick-gen-key "$uid" ed25519 sign never 2>"$base/keygen.log"; then
        cat "$base/keygen.log" >&2
        exit 1
    fi
    GNUPGHOME=$home gpg --batch --with-colons --list-secret-keys -- "$uid" 2>/dev/null |
        awk -F: '$1 == "fpr" { print $10; exit }'
}

builder_uid='ぽるむ test <test@example.invalid>'
second_uid='ぽるむ second builder <second@example.invalid>'
stranger_uid='stranger <stranger@example.invalid>'
builder_home=$base/home-builder
second_home=$base/home-second
stranger_home=$base/home-stranger
builder_fpr=$(make_key "$builder_home" "$builder_uid")
second_fpr=$(make_key "$second_home" "$second_uid")
stranger_fpr=$(make_key "$stranger_home" "$stranger_uid")
# The builder's keyring is the one that verifies: its own key is ultimately trusted,
# as gpg makes a key it generates.
export GNUPGHOME=$builder_home

# A dist/ as scripts/release.sh leaves it, signed by the builder.
dist="$base/リリース 置き場/ぽるむ 1.0"
mkdir -p "$dist"
printf 'zip\n' >"$dist/porumu-1.0-win64.zip"
printf 'source\n' >"$dist/porumu 1.0 ソース.tar.gz"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
"$sums_signature" sign "$builder_fpr" "$dist" >/dev/null

status=0
output=""
code=0
# Runs a command, keeping what it printed (both streams) and its exit status.
run() {
    code=0
    output=$("$@" 2>&1) || code=$?
}
says() {
    grep -qF -- "$1" <<<"$output"
}
# A copy of the signed dist/ for one case to change.
copy_dist() {
    local copy="$base/case $1/ぽるむ 1.0"
    mkdir -p "$(dirname "$copy")"
    cp -a "$dist" "$copy"
    printf '%s\n' "$copy"
}
# Writes a different byte over the first one of FILE, and nothing else.
change_first_byte() {
    local first replacement=0
    first=$(head -c 1 "$1")
    [[ $first != 0 ]] || replacement=1
    printf '%s' "$replacement" | dd of="$1" bs=1 count=1 conv=notrunc status=none
}
listing() {
    (cd "$1" && LC_ALL=C ls -A)
}
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what (the last run of sums_signature.sh exited with $code)"
        if [[ -n $output ]]; then sed 's/^/    /' <<<"$output"; fi
        status=1
    fi
}

signed_sums_verify() {
    head -n 1 "$dist/SHA256SUMS.asc" | grep -qxF -- '-----BEGIN PGP SIGNATURE-----' || return 1
    run "$sums_signature" verify "$dist"
    ((code == 0)) && says "good signature by $builder_fpr \"$builder_uid\""
}
check "verify passes on the signed sums and names the builder" signed_sums_verify

changed_sums_fail() {
    local copy
    copy=$(copy_dist changed)
    change_first_byte "$copy/SHA256SUMS"
    cmp -s "$dist/SHA256SUMS" "$copy/SHA256SUMS" && return 1
    run "$sums_signature" verify "$copy"
    ((code == 1)) && says "SHA256SUMS.asc: FAILED: BAD signature"
}
check "verify fails once one byte of SHA256SUMS has changed" changed_sums_fail

unsigned_sums() {
    local copy
    copy=$(copy_dist unsigned)
    rm "$copy/SHA256SUMS.asc"
    run "$sums_signature" verify "$copy"
    ((code == 3)) && says "unsigned"
}
check "verify says the sums are unsigned, exit 3, with the signature removed" unsigned_sums

# The inline-signed message is by the trusted builder, but over other text: read as a
# signature of that text instead of SHA256SUMS, it would pass.
not_detached_fails() {
    local copy
    copy=$(copy_dist inline)
    printf 'other sums\n' | gpg --batch --armor --sign >"$copy/SHA256SUMS.asc" 2>/dev/null
    run "$sums_signature" verify "$copy"
    ((code == 1))
}
check "verify fails on a signed message that is not a detached signature of the sums" not_detached_fails

stranger_signs() {
    GNUPGHOME=$stranger_home "$sums_signature" sign "$stranger_fpr" "$1" stranger >/dev/null
}

unknown_key_fails() {
    local copy
    copy=$(copy_dist unknown-key)
    stranger_signs "$copy"
    run "$sums_signature" verify "$copy"
    ((code == 1)) && says "SHA256SUMS.stranger.asc: FAILED: signed by key $stranger_fpr, which is not in this keyring" &&
        says "good signature by $builder_fpr"
}
check "a signature by a key not in the keyring fails, beside a good one" unknown_key_fails

# From here on the builder's keyring holds the stranger's public key, certified by nobody.
GNUPGHOME=$stranger_home gpg --batch --export "$stranger_fpr" | gpg --batch --import 2>/dev/null

untrusted_key_fails() {
    local copy
    copy=$(copy_dist untrusted-key)
    stranger_signs "$copy"
    run "$sums_signature" verify "$copy"
    ((code == 1)) && says "signed by $stranger_fpr \"$stranger_uid\", which this keyring does not trust"
}
check "a good signature by an imported but untrusted key fails" untrusted_key_fails

# trust-model 'always' gives no validity for any key; that must not let the stranger in.
trust_always_untrusted_fails() {
    local copy
    copy=$(copy_dist trust-always)
    stranger_signs "$copy"
    printf 'trust-model always\n' >"$GNUPGHOME/gpg.conf"
    run "$sums_signature" verify "$copy"
    rm "$GNUPGHOME/gpg.conf"
    ((code == 1)) && says "signed by $stranger_fpr \"$stranger_uid\", which this keyring does not trust"
}
check "with trust-model always, an uncertified key's signature still fails" trust_always_untrusted_fails

# One file holding two signatures, the builder's and the stranger's, in the order given
# (builder-first or stranger-first): each must count, wherever it comes.
mixed_file_fails() {
    local copy
    copy=$(copy_dist "mixed $1")
    GNUPGHOME=$stranger_home gpg --batch --detach-sign --output "$base/stranger.sig" -- "$copy/SHA256SUMS" 2>/dev/null
    gpg --batch --dearmor <"$copy/SHA256SUMS.asc" >"$base/builder.sig"
    if [[ $1 == builder-first ]]; then
        cat "$base/builder.sig" "$base/stranger.sig" >"$copy/SHA256SUMS.asc"
    else
        cat "$base/stranger.sig" "$base/builder.sig" >"$copy/SHA256SUMS.asc"
    fi
    rm "$base/builder.sig" "$base/stranger.sig"
    run "$sums_signature" verify "$copy"
    ((code == 1)) && says "signed by $stranger_fpr \"$stranger_uid\", which this keyring does not trust" &&
        says "good signature by $builder_fpr"
}
check "a signature file holding a trusted then an untrusted signature fails" mixed_file_fails builder-first
check "a signature file holding an untrusted then a trusted signature fails" mixed_file_fails stranger-first

# From here on the second builder's key is valid here: the builder certified it locally.
GNUPGHOME=$second_home gpg --batch --export "$second_fpr" | gpg --batch --import 2>/dev/null
gpg --batch --quick-lsign-key "$second_fpr" >/dev/null 2>&1

second_builder_verifies() {
    local copy
    copy=$(copy_dist second-builder)
    GNUPGHOME=$second_home "$sums_signature" sign "$second_fpr" "$copy" second >/dev/null
    [[ -f $copy/SHA256SUMS.second.asc ]] || return 1
    cmp -s "$dist/SHA256SUMS.asc" "$copy/SHA256SUMS.asc" || return 1
    run "$sums_signature" verify "$copy"
    ((code == 0)) && says "SHA256SUMS.asc: good signature by $builder_fpr \"$builder_uid\"" &&
        says "SHA256SUMS.second.asc: good signature by $second_fpr \"$second_uid\" (valid in this keyring: full)"
}
check "a second builder's SHA256SUMS.second.asc verifies alongside the first" second_builder_verifies

second_alone_verifies() {
    local copy
    copy=$(copy_dist second-alone)
    GNUPGHOME=$second_home "$sums_signature" sign "$second_fpr" "$copy" second >/dev/null
    rm "$copy/SHA256SUMS.asc"
    run "$sums_signature" verify "$copy"
    ((code == 0)) && says "good signature by $second_fpr"
}
check "the second builder's signature alone counts as signed" second_alone_verifies

# The second builder's build came out different: their signature is over other sums.
second_other_sums_fails() {
    local copy other
    copy=$(copy_dist second-other)
    other="$base/case second-other/their ビルド"
    cp -a "$copy" "$other"
    change_first_byte "$other/SHA256SUMS"
    GNUPGHOME=$second_home "$sums_signature" sign "$second_fpr" "$other" second >/dev/null
    cp "$other/SHA256SUMS.second.asc" "$copy/"
    run "$sums_signature" verify "$copy"
    ((code == 1)) && says "good signature by $builder_fpr" && says "SHA256SUMS.second.asc: FAILED: BAD signature"
}
check "a second signature over other sums fails though the first is good" second_other_sums_fails

resign_replaces() {
    local copy
    copy=$(copy_dist resign)
    change_first_byte "$copy/SHA256SUMS"
    run "$sums_signature" sign "$builder_fpr" "$copy"
    ((code == 0)) || return 1
    [[ $(listing "$copy") == "$(listing "$dist")" ]] || return 1
    run "$sums_signature" verify "$copy"
    ((code == 0)) && says "good signature by $builder_fpr"
}
check "signing again replaces the old signature, and leaves no other file" resign_replaces

no_secret_key_fails() {
    local copy before
    copy=$(copy_dist no-secret)
    before=$(listing "$copy")
    run "$sums_signature" sign "$stranger_fpr" "$copy"
    ((code != 0)) && [[ $(listing "$copy") == "$before" ]] &&
        cmp -s "$dist/SHA256SUMS.asc" "$copy/SHA256SUMS.asc" || return 1
    rm "$copy/SHA256SUMS.asc"
    run "$sums_signature" sign "$stranger_fpr" "$copy"
    ((code != 0)) && [[ $(listing "$copy") == "$(listing "$dist" | grep -vxF SHA256SUMS.asc)" ]]
}
check "signing without the secret key fails and leaves the old signature, or none" no_secret_key_fails

missing_sums_fail() {
    local copy
    copy=$(copy_dist missing)
    rm "$copy/SHA256SUMS" "$copy/SHA256SUMS.asc"
    run "$sums_signature" sign "$builder_fpr" "$copy"
    ((code != 0)) && says "no $copy/SHA256SUMS" || return 1
    [[ -z $(find "$copy" -name '*.asc*') ]] || return 1
    run "$sums_signature" verify "$copy"
    ((code == 2)) && says "no $copy/SHA256SUMS"
}
check "signing or verifying without SHA256SUMS fails" missing_sums_fail

if ((status == 0)); then
    echo "sums_signature.sh: every case passed"
else
    echo "sums_signature.sh: some cases FAILED" >&2
fi
exit "$status"
