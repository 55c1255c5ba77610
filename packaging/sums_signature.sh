#!/usr/bin/env bash
# Signs a release's SHA256SUMS with OpenPGP, and checks such signatures: the sums name
# every file of dist/, so a good signature over them vouches for every archive.
#   packaging/sums_signature.sh sign KEYID DIR [NAME]
#       writes DIR/SHA256SUMS.asc, an armoured detached signature of DIR/SHA256SUMS by
#       KEYID's secret key, in place of any old one. A second builder who made the same
#       dist/ from the same commit adds their own with a NAME: DIR/SHA256SUMS.NAME.asc.
#   packaging/sums_signature.sh verify DIR
#       checks every DIR/SHA256SUMS*.asc against DIR/SHA256SUMS with the keyring of
#       GNUPGHOME (or ~/.gnupg), and prints each signer's fingerprint and user id.
#       A signature counts only when its key is valid in that keyring, fully or
#       ultimately: a key merely imported is not enough. Once its fingerprint has been
#       checked with the builder, 'gpg --quick-lsign-key FINGERPRINT' makes it valid.
# verify exits 0 when every signature is good and by a valid key; 1 when one is bad,
# by a key not in the keyring or not valid in it; 3 when the sums carry no signature
# at all; 2 on wrong use or a missing SHA256SUMS.
set -euo pipefail

usage() {
    echo "usage: packaging/sums_signature.sh sign KEYID DIR [NAME]" >&2
    echo "       packaging/sums_signature.sh verify DIR" >&2
    exit 2
}

die() {
    echo "sums_signature.sh: $*" >&2
    exit 2
}

temporary=()
trap 'rm -f -- "${temporary[@]}"' EXIT

sign() {
    local keyid=$1 dir=$2 name=${3-}
    local sums=$dir/SHA256SUMS
    [[ -f $sums ]] || die "there is no $sums to sign"
    [[ $name != */* && $name != .* ]] || die "NAME '$name' must be a plain name, without '/' or a leading '.'"
    local asc=$dir/SHA256SUMS${name:+.$name}.asc
    # Written beside the .asc and renamed over it, so that a failed signing leaves the
    # old signature or none, never half of one. The leading dot keeps it out of verify's
    # SHA256SUMS*.asc should this script be killed before it can remove it.
    local partial=$dir/.SHA256SUMS.asc.partial.$$
    temporary+=("$partial")
    if ! gpg --batch --armor --local-user "$keyid" --detach-sign --output - -- "$sums" >"$partial"; then
        echo "sums_signature.sh: gpg could not sign $sums as '$keyid' (is its secret key in this keyring?); $asc is unchanged" >&2
        exit 1
    fi
    mv -f -- "$partial" "$asc"
    echo "Signed $sums as '$keyid': $asc"
}

# gpg's status lines %-escape the user id; '%b' turns the escapes back into bytes.
unescape() {
    local text=${1//\\/\\\\}
    printf '%b' "${text//%/\\x}"
}

# Checks ASC against SUMS; prints one line for each signature in it, and returns
# non-zero unless every one is good and by a valid key.
verify_one() {
    local asc=$1 sums=$2
    local label status log gpg_status=0
    label=$(basename -- "$asc")
    log=$(mktemp)
    temporary+=("$log")
    # The exit status of gpg says nothing of whom it trusts and, with several signatures
    # in one file, not which failed: the status lines say both, one signature at a time.
    # No keyserver is asked for a missing key: verifying is no reason to change the keyring.
    status=$(gpg --batch --no-auto-key-retrieve --status-fd 1 --verify -- "$asc" "$sums" 2>"$log") ||
        gpg_status=$?

    local signatures=0 failed=0
    local result keyid uid fingerprint validity code
    begin() { result="" keyid="" uid="" fingerprint="" validity="" code=""; }
    finish() {
        local who="${fingerprint:-key $keyid} \"$uid\""
        signatures=$((signatures + 1))
        case $result in
        GOODSIG)
            if [[ -z $fingerprint ]]; then
                echo "$label: FAILED: gpg called the signature by key $keyid good but did not say it was valid" >&2
                failed=1
            elif [[ $validity == FULLY ]]; then
                echo "$label: good signature by $who (valid in this keyring: full)"
            elif [[ $validity == ULTIMATE ]]; then
                echo "$label: good signature by $who (valid in this keyring: ultimate)"
            else
                # With trust-model 'always' gpg gives no validity at all: that is no
                # statement about this key, so it does not count either.
                local why="its validity here is ${validity,,}"
                [[ -n $validity ]] || why="gpg gave no validity for it, as with trust-model 'always'"
                echo "$label: FAILED: signed by $who, which this keyring does not trust ($why; once the fingerprint is checked with its owner, 'gpg --quick-lsign-key $fingerprint' makes it valid)" >&2
                failed=1
            fi
            ;;
        BADSIG)
            echo "$label: FAILED: BAD signature: SHA256SUMS is not what $who signed" >&2
            failed=1
            ;;
        EXPKEYSIG)
            echo "$label: FAILED: signed by $who, whose key has expired" >&2
            failed=1
            ;;
        REVKEYSIG)
            echo "$label: FAILED: signed by $who, whose key has been revoked" >&2
            failed=1
            ;;
        EXPSIG)
            echo "$label: FAILED: the signature by $who has expired" >&2
            failed=1
            ;;
        ERRSIG)
            if [[ $code == 9 ]]; then
                echo "$label: FAILED: signed by key ${fingerprint:-$keyid}, which is not in this keyring" >&2
            else
                echo "$label: FAILED: the signature by key ${fingerprint:-$keyid} could not be checked (gpg error $code)" >&2
            fi
            failed=1
            ;;
        *)
            echo "$label: FAILED: gpg gave no verdict on a signature in it" >&2
            failed=1
            ;;
        esac
    }

    local line word rest started=false
    local -a fields
    while IFS= read -r line; do
        [[ $line == "[GNUPG:] "* ]] || continue
        line=${line#"[GNUPG:] "}
        word=${line%% *}
        rest=""
        if [[ $line == *" "* ]]; then rest=${line#* }; fi
        case $word in
        NEWSIG)
            if $started; then finish; fi
            started=true
            begin
            ;;
        GOODSIG | BADSIG | EXPSIG | EXPKEYSIG | REVKEYSIG)
            result=$word
            keyid=${rest%% *}
            if [[ $rest == *" "* ]]; then uid=$(unescape "${rest#* }"); fi
            ;;
        ERRSIG)
            result=$word
            read -r -a fields <<<"$rest"
            keyid=${fields[0]} code=${fields[5]:-} fingerprint=${fields[6]:-}
            ;;
        VALIDSIG)
            read -r -a fields <<<"$rest"
            # The tenth field is the primary key's, the first the (sub)key that signed.
            fingerprint=${fields[9]:-${fields[0]}}
            ;;
        TRUST_*)
            validity=${word#TRUST_}
            ;;
        esac
    done <<<"$status"
    if $started; then finish; fi

    if ((signatures == 0)); then
        echo "$label: FAILED: it holds no signature gpg could read" >&2
        failed=1
    elif ((failed == 0 && gpg_status != 0)); then
        echo "$label: FAILED: gpg exited with $gpg_status" >&2
        failed=1
    fi
    if ((failed)); then
        sed 's/^/    /' "$log" >&2
        return 1
    fi
}

verify() {
    local dir=$1
    local sums=$dir/SHA256SUMS
    [[ -f $sums ]] || die "there is no $sums to verify"
    local -a signatures=()
    local asc
    shopt -s nullglob
    for asc in "$dir"/SHA256SUMS*.asc; do
        if [[ -f $asc ]]; then signatures+=("$asc"); fi
    done
    shopt -u nullglob
    if ((${#signatures[@]} == 0)); then
        echo "$sums is unsigned: there is no SHA256SUMS*.asc beside it"
        exit 3
    fi
    local bad=0
    for asc in "${signatures[@]}"; do
        verify_one "$asc" "$sums" || bad=1
    done
    if ((bad)); then
        echo "$sums: NOT verified: every signature beside it must be good and by a key valid in this keyring" >&2
        exit 1
    fi
    echo "$sums: verified, ${#signatures[@]} signature file(s), all good"
}

(($# >= 1)) || usage
case $1 in
sign) (($# == 3 || $# == 4)) || usage; sign "${@:2}" ;;
verify) (($# == 2)) || usage; verify "$2" ;;
*) usage ;;
esac
