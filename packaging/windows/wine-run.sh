#!/usr/bin/env bash
# Runs one cross-built Windows program under Wine; the build uses it as
# CMAKE_CROSSCOMPILING_EMULATOR for the icon tool and the tests:
#   wine-run.sh QT_PREFIX WINE_PREFIX PROGRAM.exe [ARGS...]
# Qt's DLLs and the MinGW runtime are found through WINEPATH, so nothing is copied
# beside the program; the prefix is a private one, never the user's ~/.wine.
set -euo pipefail
qt_prefix=$1 wine_prefix=$2
shift 2

to_windows() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
gxx=x86_64-w64-mingw32-g++-posix
runtime_dirs=(
    "$qt_prefix/bin"
    "$(dirname "$($gxx -print-file-name=libstdc++-6.dll)")"
    "$(cd "$(dirname "$($gxx -print-file-name=libwinpthread-1.dll)")" && pwd)"
)
winepath=
for d in "${runtime_dirs[@]}"; do winepath+="${winepath:+;}$(to_windows "$d")"; done

export WINEPREFIX=$wine_prefix
export WINEPATH=$winepath
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts: ぽるむ needs neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}

# The first run creates the prefix; a lock keeps parallel tests from racing over it.
if [ ! -f "$wine_prefix/system.reg" ]; then
    mkdir -p "$wine_prefix"
    (
        flock 9
        if [ ! -f "$wine_prefix/system.reg" ]; then
            wineboot --init >/dev/null 2>&1
            wineserver --wait
        fi
    ) 9>"$wine_prefix.lock"
fi
exec wine "$@"
