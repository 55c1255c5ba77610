#!/usr/bin/env bash
# Sets everything up, builds ぽるむ and starts it with the bundled sample skill.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
exec build/window/porumu
