# Shared by build.sh and test.sh (sourced, not run): the Qt cache,
# and the cross-built Qt itself. Everything is pinned to the versions Debian ships.

win_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_root=$(cd "$win_dir/../.." && pwd)
mingw=x86_64-w64-mingw32
# as_root, install_packages (the groups windows-build and windows-test), start_xvfb and
# Debian's archives.
source "$repo_root/scripts/lib.sh"

# The cross-built Qt is kept outside the tree, so a fresh clone or `git clean` does not
# cost another long build. PORUMU_WIN_CACHE moves it.
cache_dir=${PORUMU_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/porumu-win}
# Where build.sh builds ぽるむ for Windows and leaves the zip.
win_build_dir=$repo_root/build-win
# Our one change to Debian's Qt source, which the release's sources folder carries too.
qt_patch=$win_dir/qt-directwrite-needs-direct2d.patch
# How every Wine run here starts: quiet, and without the Mono and Gecko download
# prompts, as ぽるむ needs neither; a caller's own settings of either win.
wine_env=("WINEDEBUG=${WINEDEBUG:--all}" "WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=}")

# apt-get with Debian's source lists alone (lib.sh's archive_lines), its lists
# kept in the cache: never the machine's sources, which need not name a deb-src.
source_apt() { # ARG...
    local dir=$cache_dir/apt
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" || return
    archive_lines deb-src "${debian_archives[@]}" >"$dir/sources.list" || return
    apt-get -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" "$@"
}

# The name of the .dsc of source package NAME=VERSION: the version without its epoch.
source_dsc() { # NAME=VERSION
    local version=${1#*=}
    echo "${1%%=*}_${version#*:}.dsc"
}

# The files a .dsc names besides itself, one a line: its Files field.
dsc_files() { # DSC
    awk '/^Files:/ { on = 1; next } on && /^ / { print $3; next } { on = 0 }' "$1"
}

# The Windows Qt must be the host Qt's version: the cross build runs the host's moc and rcc.
qt_source_version() {
    dpkg-query -W -f='${source:Version}' libqt6core6
}

# Core, Gui, Widgets with the windows platform plugin and the windowsvista style, plus
# Test for test.sh; nothing else. Each option here saves a failed build:
# - FEATURE_opengl=OFF alone leaves dynamic OpenGL on and the windows plugin does not
#   compile (QOpenGLStaticContext undeclared): the INPUT and dynamic switches go too.
# - Debian's source drops the bundled wintab header, so tablet events are off.
# - Direct2D would compile the platform plugin a second time; without it the plugin
#   needs qt-directwrite-needs-direct2d.patch to link.
# - Third-party libraries are Qt's bundled copies: the MinGW sysroot has none of them.
qt_options=(
    -DBUILD_SHARED_LIBS=ON
    -DCMAKE_BUILD_TYPE=Release
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_testlib=ON
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_opengl=OFF
    -DINPUT_opengl=no
    -DFEATURE_opengl_dynamic=OFF
    -DFEATURE_dynamicgl=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_jpeg=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_zstd=OFF
)

# The compiler sees the Qt source and build folders under names of no machine, so no
# DLL carries the builder's cache path (the file names of Qt's run-time checks) and a
# Qt built in any folder gives the same bytes. @source@ and @build@ stand for the two
# folders: the cache key covers this form, not the paths of one machine.
qt_path_map='-ffile-prefix-map=@source@=qt6-base -ffile-prefix-map=@build@=qt6-base-build'

# Twelve hex digits naming one Windows Qt: Qt's version, its options and flags, the
# toolchain file, and every package that builds it (windows-qt and what it depends on)
# at its exact version.
qt_cache_key() {
    local toolchain
    toolchain=$(installed_build_depends windows-qt) && [ -n "$toolchain" ] ||
        { echo "cannot list the packages that build the Windows Qt" >&2; return 1; }
    printf '%s\n' "$(qt_source_version)" "${qt_options[@]}" "$qt_path_map" \
        "$(cat "$win_dir/mingw-w64.cmake")" "$toolchain" | sha256sum | cut -c1-12
}

# Sets qt_prefix to an installed Windows Qt, building it first if the cache has none
# for this version and these options.
ensure_qt() {
    local version key src_dir build_dir stamp
    version=$(qt_source_version)
    # The key covers what builds Qt as well as how: a Debian point release of the
    # compiler, binutils or headers builds it again, rather than keep DLLs that no
    # fresh machine can rebuild.
    key=$(qt_cache_key) || return
    # A changed patch unpacks the source afresh, removing the build folder, and makes
    # the installed Qt's stamp stale.
    qt_prefix=$cache_dir/qt-$version-$key
    stamp=$qt_prefix/.porumu-built
    # The source as Debian ships it, with our one fix for building it without Direct2D.
    local patch=$qt_patch source_tree patched
    patched=$(sha256sum <"$patch" | cut -c1-12)
    echo "Qt cache: $cache_dir"
    if [ "$(cat "$stamp" 2>/dev/null)" = "$version $patched" ]; then
        echo "Using the cached Windows Qt $version in $qt_prefix"
        return 0
    fi

    src_dir=$cache_dir/src-$version
    build_dir=$cache_dir/qt-build-$version-$key
    if [ "$(cat "$src_dir/.porumu-unpacked" 2>/dev/null)" != "$patched" ]; then
        rm -rf "$src_dir" "$build_dir"
        mkdir -p "$src_dir"
        # In a release's build root, from the files the run fetched before the build.
        if [ -n "${PORUMU_SOURCES:-}" ]; then
            echo "Unpacking Debian's qt6-base $version source"
            (cd "$src_dir" && dpkg-source -x "$PORUMU_SOURCES/$(source_dsc "qt6-base=$version")" >/dev/null)
        else
            echo "Fetching Debian's qt6-base $version source"
            source_apt update -q >/dev/null && (cd "$src_dir" && source_apt source -q "qt6-base=$version" >/dev/null)
        fi
        source_tree=$(find "$src_dir" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
        patch -d "$source_tree" -p1 --quiet <"$patch"
        echo "$patched" >"$src_dir/.porumu-unpacked"
    fi
    source_tree=$(find "$src_dir" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)

    # An interrupted build goes on where it stopped.
    if [ -f "$build_dir/CMakeCache.txt" ]; then
        echo "Resuming the Qt build in $build_dir"
    else
        echo "Cross-building Qt $version for Windows into $qt_prefix (30 to 100 minutes on 2 cores)"
    fi
    local started=$SECONDS path_flags
    rm -rf "$qt_prefix"
    # Quoted: CMake hands the flags to the shell as one string, which a space in the
    # cache path would split.
    path_flags=${qt_path_map/@source@/$(sh_quote "$source_tree")}
    path_flags=${path_flags/@build@/$(sh_quote "$build_dir")}
    # Every time the build writes (the DLLs' header time, rcc's file times) is the
    # date of Debian's last change to this source, as Debian's own build takes it.
    local SOURCE_DATE_EPOCH
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$source_tree/debian/changelog" -STimestamp)
    export SOURCE_DATE_EPOCH
    nice -n "${PORUMU_WIN_NICE:-15}" cmake -S "$source_tree" -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$win_dir/mingw-w64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_C_FLAGS="$path_flags" -DCMAKE_CXX_FLAGS="$path_flags" \
        "${qt_options[@]}" >"$build_dir.configure.log" 2>&1 ||
        { tail -n 40 "$build_dir.configure.log"; echo "Qt configure failed; log: $build_dir.configure.log" >&2; return 1; }
    nice -n "${PORUMU_WIN_NICE:-15}" cmake --build "$build_dir" --parallel "${PORUMU_WIN_JOBS:-$(nproc)}"
    cmake --install "$build_dir" >/dev/null
    echo "$version $patched" >"$stamp"
    qt_build_seconds=$((SECONDS - started))
    echo "Qt built in $((qt_build_seconds / 60)) min $((qt_build_seconds % 60)) s"
    # The build tree is only needed to rebuild; the installed prefix is what is reused.
    rm -rf "$build_dir"
}

# The folders the program's DLLs come from: the cached Qt's, then MinGW's C++ runtime
# (libstdc++, libgcc) and its winpthreads. build.sh copies from them into the zip;
# wine-run.sh puts them on WINEPATH for the programs the build runs.
runtime_dll_dirs() { # QT_PREFIX
    local gxx=$mingw-g++-posix
    echo "$1/bin"
    dirname "$($gxx -print-file-name=libstdc++-6.dll)"
    (cd "$(dirname "$($gxx -print-file-name=libwinpthread-1.dll)")" && pwd)
}

# The DLLs a clean 64-bit Windows 10 gives a program, each with the documentation it
# comes from. Not Wine's DLLs: Wine also has redistributables a player's Windows lacks.
windows_dlls_file=$win_dir/windows10-dlls.txt

# The DLL names FILE (a program or DLL) imports, one a line, as its import table spells
# them. A file objdump cannot read fails, rather than look like one importing nothing.
pe_imports() { # FILE
    local dump
    dump=$("$mingw-objdump" -p "$1") || { echo "cannot read the imports of $1" >&2; return 2; }
    sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump"
}

# The path of the file in FOLDER named NAME, letter case aside as Windows sets it aside;
# status 1 when there is none.
dll_in_folder() { # FOLDER NAME
    local f name
    for f in "$1"/*; do
        name=${f##*/}
        if [[ ${name,,} == "${2,,}" && -f $f ]]; then
            echo "$f"
            return 0
        fi
    done
    return 1
}

# Whether a clean Windows 10 gives a program the DLL NAME, letter case aside: an API set
# (api-ms-win-*, ext-ms-win-*), which the loader resolves through its API-set schema
# rather than from a file, or a DLL of windows10-dlls.txt. Status 2 when the list
# cannot be read.
windows_has_dll() { # NAME
    local name=${1,,}
    [[ $name =~ ^(api|ext)-ms-win-[a-z0-9-]+\.dll$ ]] && return 0
    [ -r "$windows_dlls_file" ] || { echo "cannot read $windows_dlls_file" >&2; return 2; }
    # Not a pipe into grep -q: its early exit would fail the pipe under pipefail.
    grep -qxF -- "$name" < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$windows_dlls_file")
}

# Whether every DLL that FILE imports is there on a player's Windows: shipped in FOLDER,
# the zip's top folder beside porumu.exe, where Windows looks first, or Windows' own
# (windows_has_dll). Names FILE and each DLL that is neither; status 1 then, 2 when
# FILE or the list cannot be read.
check_pe_imports() { # FOLDER FILE
    local folder=$1 file=$2 imports dll status=0 rc
    imports=$(pe_imports "$file") || return 2
    while IFS= read -r dll; do
        [ -n "$dll" ] || continue
        dll_in_folder "$folder" "$dll" >/dev/null && continue
        rc=0
        windows_has_dll "$dll" || rc=$?
        ((rc != 2)) || return 2
        if ((rc != 0)); then
            echo "$file imports $dll, which the zip does not ship and a clean Windows 10 does not have (packaging/windows/windows10-dlls.txt)" >&2
            status=1
        fi
    done <<<"$imports"
    return "$status"
}

# Makes a private Wine prefix unless PREFIX holds one already, with the Japanese faces a
# Japanese Windows has mapped to IPA Gothic: Wine's own dialogs (the file dialog) ask
# for those names. A lock keeps tests run in parallel from making it twice at once.
ensure_wine_prefix() { # PREFIX
    local prefix=$1
    [ -f "$prefix/system.reg" ] && return 0
    mkdir -p "$prefix"
    (
        flock 9
        [ -f "$prefix/system.reg" ] && exit 0
        local reg=$prefix/fonts.reg face
        {
            printf 'REGEDIT4\r\n\r\n'
            printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
            for face in "MS UI Gothic" "MS PGothic" "Meiryo UI" "Meiryo" "Yu Gothic UI"; do
                printf '"%s"="IPAPGothic"\r\n' "$face"
            done
            printf '"MS Gothic"="IPAGothic"\r\n'
        } >"$reg"
        export WINEPREFIX=$prefix "${wine_env[@]}"
        wineboot --init >/dev/null 2>&1
        wine regedit /S "$reg" >/dev/null 2>&1
        wineserver --wait
    ) 9>"$prefix.lock"
}

# Configures ぽるむ for Windows against the cached Qt: Qt's generated toolchain file,
# chained to ours from this tree, and Wine in WINE_PREFIX as the emulator for the
# programs the build runs (the icon tool, the tests).
porumu_configure() { # BUILD_DIR WINE_PREFIX [CMAKE_ARGS...]
    local dir=$1 prefix=$2
    shift 2
    mkdir -p "$dir"
    cmake -S "$repo_root" -B "$dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$win_dir/mingw-w64.cmake" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$win_dir/wine-run.sh;$qt_prefix;$prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        "$@" >"$dir/configure.log" 2>&1 ||
        { tail -n 40 "$dir/configure.log"; echo "configure failed; log: $dir/configure.log" >&2; return 1; }
}

porumu_zip() { # BUILD_DIR
    echo "$1/porumu-$(porumu_version "$1")-win64.zip"
}

# check_archive.py on an archive a player is handed: nothing of this machine in it, not
# the checkout, the home folder or the Qt cache, nor any further PATH named.
check_release_archive() { # ARCHIVE [PATH...]
    local archive=$1 path forbid=()
    shift
    for path in "$repo_root" "$HOME" "$cache_dir" "$@"; do
        forbid+=(--forbid "$path")
    done
    "$repo_root/packaging/check_archive.py" "$archive" "${forbid[@]}"
}

# Strips every program and DLL in FOLDER. strip writes each file's PE header anew and
# stamps it with SOURCE_DATE_EPOCH, or with the clock when that is unset: so it must be
# set, to the commit's time, for the same commit to give the same bytes.
strip_pe_files() { # FOLDER
    : "${SOURCE_DATE_EPOCH:?strip_pe_files needs SOURCE_DATE_EPOCH, the time of the commit}"
    find "$1" \( -iname '*.exe' -o -iname '*.dll' \) -exec \
        env SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" "$mingw-strip" --strip-unneeded {} +
}
