#!/usr/bin/env bash
# Installs what building ぽるむ needs on Debian 12, then configures and builds it.
#   scripts/setup.sh [BUILD_DIR [CMAKE_ARGS...]]    Release into build/ by default
# Safe to run again: installed packages are skipped and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh build
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
