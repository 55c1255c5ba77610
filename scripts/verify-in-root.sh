#!/usr/bin/env bash
# The check of scripts/verify-release.sh that needs tools the host need not have, run in
# the build root after the rebuild, where they are installed first:
#   verify-in-root.sh compare IN REBUILT REPORTS
#       every line of IN/handed/SHA256SUMS against the release in REBUILT, diffoscope's
#       reports into REPORTS; what it said into REPORTS/said, its status (0, 3 or 1,
#       compare_release) into REPORTS/outcome
# The packages it installs come after the rebuild's buildinfo is written, so they never
# reach the release. IN/handed holds the files handed over, as verify-release.sh checked
# them on the host.
set -euo pipefail
checks=$(cd "$(dirname "$0")/.." && pwd)
source "$checks/scripts/lib.sh"
source "$checks/scripts/buildinfo.sh"
source "$checks/scripts/compare-release.sh"

install_packages release-verify >/dev/null
case ${1:-} in
    compare)
        in=$2 rebuilt=$3 reports=$4
        mkdir -p "$reports"
        buildinfo=$(cd "$in/handed" && ls porumu-*.buildinfo)
        status=0
        compare_release "$in/handed/SHA256SUMS" "$in/handed" "$rebuilt" "$reports" "$buildinfo" \
            >"$reports/said" 2>&1 || status=$?
        echo "$status" >"$reports/outcome" ;;
    *) echo "usage: verify-in-root.sh compare IN REBUILT REPORTS" >&2; exit 2 ;;
esac
