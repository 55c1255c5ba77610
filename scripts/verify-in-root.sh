#!/usr/bin/env bash
# The checks of scripts/verify-release.sh that need tools the host need not have, run in
# a throwaway copy of the build root, where they are installed first:
#   verify-in-root.sh signatures IN
#       every IN/handed/SHA256SUMS*.asc against the keys beside this script (or
#       IN/checks/keyring); fails on any that does not verify
#   verify-in-root.sh compare IN REBUILT REPORTS
#       every line of IN/handed/SHA256SUMS against the release in REBUILT, diffoscope's
#       reports into REPORTS; what it said into REPORTS/said, its status (0, 3 or 1,
#       compare_release) into REPORTS/outcome
# The packages they install come after the rebuild's buildinfo is written, or in a copy
# of the root that builds nothing, so they never reach the release.
set -euo pipefail
checks=$(cd "$(dirname "$0")/.." && pwd)
source "$checks/scripts/lib.sh"
source "$checks/scripts/buildinfo.sh"
source "$checks/scripts/compare-release.sh"

install_packages release-verify >/dev/null
case ${1:-} in
    signatures)
        in=$2 keyring=()
        [ ! -f "$in/checks/keyring" ] || keyring=("$in/checks/keyring")
        status=0
        "$checks/packaging/sums_signature.sh" verify "$in/handed" "${keyring[@]}" || status=$?
        case $status in
            0) ;;
            3) echo "  (anyone could have written these sums: the bytes are checked, not who made them)" ;;
            *) exit 1 ;;
        esac ;;
    compare)
        in=$2 rebuilt=$3 reports=$4
        mkdir -p "$reports"
        buildinfo=$(cd "$in/handed" && ls porumu-*.buildinfo)
        status=0
        compare_release "$in/handed/SHA256SUMS" "$in/handed" "$rebuilt" "$reports" "$buildinfo" \
            >"$reports/said" 2>&1 || status=$?
        echo "$status" >"$reports/outcome" ;;
    *) echo "usage: verify-in-root.sh signatures IN | compare IN REBUILT REPORTS" >&2; exit 2 ;;
esac
