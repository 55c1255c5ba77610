#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine; the build uses it as
# CMAKE_CROSSCOMPILING_EMULATOR for the icon tool and the tests:
#   wine-run.sh QT_PREFIX WINE_PREFIX PROGRAM.exe [ARGS...]
# Qt's DLLs and the MinGW runtime are found through WINEPATH, so nothing is copied
# beside the program; the prefix is a private one, never the user's ~/.wine.
set -euo pipefail
source "$(dirname "$0")/common.sh"
qt_prefix=$1 wine_prefix=$2
shift 2

to_windows() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
winepath=
while IFS= read -r d; do winepath+="${winepath:+;}$(to_windows "$d")"; done < <(runtime_dll_dirs "$qt_prefix")

ensure_wine_prefix "$wine_prefix"
export WINEPREFIX=$wine_prefix
export WINEPATH=$winepath
export "${wine_env[@]}"
exec wine "$@"
