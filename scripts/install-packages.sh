#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs, skipping those already there.
#   scripts/install-packages.sh GROUP...
# Groups (scripts/lib.sh lists what each holds): build (compile and run ぽるむ), test
# (the whole suite), fuzz (libFuzzer), bench (the benchmarks), windows-qt (what builds
# the Windows Qt), windows-build and windows-test (the Windows zip and its tests),
# release (with build and windows-build, what the release's build root holds, the
# comparison's diffoscope among them) and release-check (test.sh --deep's release
# checks).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
(($#)) || { echo "usage: scripts/install-packages.sh GROUP..." >&2; exit 2; }
install_packages "$@"
