#!/usr/bin/env bash
# Signs a release's SHA256SUMS, and checks such signatures: the sums name every file of
# dist/, so a good signature over them vouches for every archive.
#   packaging/sums_signature.sh sign KEYID DIR [NAME]
#       writes DIR/SHA256SUMS.asc with gpg, by KEYID's secret key. A second builder who
#       made the same dist/ from the same commit adds DIR/SHA256SUMS.NAME.asc.
#   packaging/sums_signature.sh verify DIR [KEYRING]
#       checks every DIR/SHA256SUMS*.asc with gpgv against the public keys of
#       packaging/keys/ (PORUMU_KEYS_DIR names another folder), or against KEYRING:
#       an armoured key or a keyring as 'gpg --export' writes it.
# verify exits 0 when there is a signature and every one is good; 1 when one is not;
# 3 when there is no signature at all; 2 on wrong use or a missing SHA256SUMS.
set -euo pipefail

usage() {
    echo "usage: packaging/sums_signature.sh sign KEYID DIR [NAME]" >&2
    echo "       packaging/sums_signature.sh verify DIR [KEYRING]" >&2
    exit 2
}
die() {
    echo "sums_signature.sh: $*" >&2
    exit 2
}

sign() {
    local keyid=$1 sums=$2/SHA256SUMS name=${3-}
    [[ -f $sums ]] || die "there is no $sums to sign"
    [[ $name != */* && $name != .* ]] || die "NAME '$name' must be a plain name, without '/' or a leading '.'"
    local asc=$sums${name:+.$name}.asc
    # Renamed over the old signature only once whole; the leading dot keeps it out of
    # verify's SHA256SUMS*.asc should this script be killed first.
    partial=$2/.SHA256SUMS.asc.partial.$$
    trap 'rm -f -- "$partial"' EXIT
    gpg --batch --armor --detach-sign --local-user "$keyid" --output - -- "$sums" >"$partial" ||
        { echo "sums_signature.sh: gpg could not sign $sums as '$keyid'; $asc is unchanged" >&2; exit 1; }
    mv -f -- "$partial" "$asc"
    echo "Signed $sums as '$keyid': $asc"
}

verify() {
    local dir=$1 sums=$1/SHA256SUMS
    [[ -f $sums ]] || die "there is no $sums to verify"
    local signatures=()
    shopt -s nullglob
    signatures=("$dir"/SHA256SUMS*.asc)
    shopt -u nullglob
    if ((${#signatures[@]} == 0)); then
        echo "$sums is unsigned: there is no SHA256SUMS*.asc beside it"
        exit 3
    fi

    # gpgv reads binary keys only; they are dearmoured into a keyring of their own, in a
    # GnuPG home of its own, so that no key the caller's gpg holds counts.
    work=$(mktemp -d)
    trap 'rm -rf -- "$work"' EXIT
    export GNUPGHOME=$work
    local keyring=$work/keyring.gpg key
    local keys=(${2+"$2"})
    if ((${#keys[@]} == 0)); then
        local folder=${PORUMU_KEYS_DIR:-$(dirname -- "$0")/keys}
        shopt -s nullglob
        keys=("$folder"/*.asc)
        shopt -u nullglob
        ((${#keys[@]} > 0)) || echo "$folder holds no key: no signature can verify (see its README)" >&2
    fi
    : >"$keyring"
    for key in "${keys[@]}"; do
        gpg --batch --dearmor <"$key" >>"$keyring" || die "cannot read the key(s) in $key"
    done

    local asc bad=0
    for asc in "${signatures[@]}"; do
        # gpgv's exit status is the verdict: non-zero unless every signature in the
        # file is good and by a key of the keyring. The status lines only name signers.
        # A signature may come from anyone: gpgv gets a minute and a gibibyte, and one
        # that needs more fails.
        if timeout 60 prlimit --as=$((1024 * 1024 * 1024)) -- \
            gpgv --keyring "$keyring" --status-fd 3 -- "$asc" "$sums" 3>"$work/status" 2>"$work/log"; then
            echo "$(basename -- "$asc"): good, by $(awk '$2 == "VALIDSIG" { print $12 }' "$work/status" | paste -sd ' ')"
        else
            echo "$(basename -- "$asc"): FAILED" >&2
            sed 's/^/    /' "$work/log" >&2
            bad=1
        fi
    done
    if ((bad)); then
        echo "$sums: NOT verified: every signature beside it must be good and by a key of the keyring" >&2
        exit 1
    fi
    echo "$sums: verified, ${#signatures[@]} signature file(s), all good"
}

(($# >= 1)) || usage
case $1 in
sign) (($# == 3 || $# == 4)) || usage; sign "${@:2}" ;;
verify) (($# == 2 || $# == 3)) || usage; verify "${@:2}" ;;
*) usage ;;
esac
