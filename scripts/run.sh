#!/usr/bin/env bash
# Sets everything up, builds ぽるむ and starts it with the bundled sample skill.txt.
# Only the program is built: the suite, benchmarks and fuzz replays are test.sh's. It
# shares build/ with test.sh --deep, which builds the same Release configuration.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --target porumu build
exec build/window/porumu
