#!/usr/bin/env bash
# Sets everything up, builds ぽるむ and starts it with the bundled sample skill.txt.
# Only the program is built: the suite, benchmarks and fuzz replays are test.sh's. The
# build folder is configured as test.sh --deep configures it, so the two share it
# without undoing each other's work.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target porumu -j"$(nproc)"
exec build/window/porumu
