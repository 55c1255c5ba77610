#!/usr/bin/env bash
# Installs what building, running and testing ぽるむ needs on Debian 12, then
# configures and builds it. Safe to run again: installed packages are skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-translations-l10n       # Qt's own dialogs and buttons in Japanese
    fonts-ipafont-gothic        # a Japanese face that fits the 15-pixel slots
    xvfb xdotool x11-utils xauth # the end-to-end test runs the real window on an X server
    clang libclang-rt-14-dev    # libFuzzer and the sanitizer runtimes
    libbenchmark-dev libx11-dev # bench/: Google Benchmark and the start-up timer's X client
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
