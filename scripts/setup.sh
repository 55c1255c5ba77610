#!/usr/bin/env bash
# Installs what building ぽるむ needs on Debian 12, then configures and builds it.
#   scripts/setup.sh [--target NAME] [BUILD_DIR [CMAKE_ARGS...]]
# BUILD_DIR is build/ unless named. The build type is Release unless CMAKE_ARGS name
# another (-DCMAKE_BUILD_TYPE=Debug). --target builds that target alone, not everything.
# Safe to run again: installed packages are skipped and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")/.."

target=()
if [ "${1:-}" = --target ]; then
    [ -n "${2:-}" ] || { echo "usage: scripts/setup.sh --target NAME [BUILD_DIR [CMAKE_ARGS...]]: --target needs the target's name (porumu, say)" >&2; exit 2; }
    target=(--target "$2")
    shift 2
fi
build_dir=${1:-build}
shift || true
case " $* " in
    *" -DCMAKE_BUILD_TYPE="*) ;;
    *) set -- -DCMAKE_BUILD_TYPE=Release "$@" ;;
esac

scripts/install-packages.sh build
cmake -S . -B "$build_dir" "$@" >/dev/null
cmake --build "$build_dir" "${target[@]}" -j"$(nproc)"
