#!/usr/bin/env bash
# Installs the Debian 12 packages a task needs, skipping those already there.
#   scripts/install-packages.sh GROUP...
# Groups: build (compile and run ぽるむ), test (the whole suite), fuzz (libFuzzer),
# bench (the benchmarks).
set -euo pipefail

packages=()
for group in "$@"; do
    case $group in
        build) packages+=(
            cmake g++ make pkg-config
            qt6-base-dev qt6-base-dev-tools libgl-dev
            qt6-translations-l10n       # Qt's own dialogs and buttons in Japanese
            fonts-ipafont-gothic        # a Japanese face that fits the 15-pixel slots
        ) ;;
        test) packages+=(xvfb xdotool x11-utils xauth) ;; # the end-to-end test's own X server
        fuzz) packages+=(clang libclang-rt-14-dev) ;;      # libFuzzer and clang's sanitizer runtimes
        bench) packages+=(libbenchmark-dev libx11-dev xvfb) ;; # Google Benchmark, the start-up timer's X client
        *) echo "install-packages.sh: unknown group $group" >&2; exit 2 ;;
    esac
done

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
