#!/usr/bin/env bash
# Builds the zip for 64-bit Windows on a Debian 12 machine: installs the MinGW-w64
# cross compiler and Wine with apt-get, cross-builds a minimal Qt from Debian's own
# qt6-base source once (cached outside the tree), builds ぽるむ against it and packs
# the program with everything it needs to run on its own, the players' readme, and the
# licences of what it ships (components.txt). The same commit gives the same zip,
# byte for byte (docs/release.md): every time in it is the commit's, or
# SOURCE_DATE_EPOCH's where that is set (outside a git checkout it must be).
#   packaging/windows/build.sh            -> build-win/porumu-VERSION-win64.zip
# PORUMU_WIN_CACHE moves the Qt cache (default ~/.cache/porumu-win).
set -euo pipefail
source "$(dirname "$0")/common.sh"
source "$win_dir/licenses.sh"

install_packages windows-build
ensure_qt
# Every time the zip and its programs carry is the commit's (docs/release.md).
SOURCE_DATE_EPOCH=$(source_date_epoch "$repo_root")
export SOURCE_DATE_EPOCH

build_dir=$win_build_dir
stage=$build_dir/stage
folder=$stage/porumu

echo "Building ぽるむ for Windows in $build_dir"
started=$SECONDS
# Wine's prefix is the build's own: in a release's root the Qt cache is read-only to it.
porumu_configure "$build_dir" "$build_dir/wine" -DPORUMU_BUILD_TESTS=OFF
nice -n "${PORUMU_WIN_NICE:-15}" cmake --build "$build_dir" --parallel "${PORUMU_WIN_JOBS:-$(nproc)}"
porumu_seconds=$((SECONDS - started))

version=$(porumu_version "$build_dir")
zip_file=$(porumu_zip "$build_dir")
rm -rf "$stage" "$build_dir"/porumu-*win64.zip
cmake --install "$build_dir" --prefix "$folder" >/dev/null

# Qt looks for its plugins and translations beside the program when its DLLs are
# there too (no qt.conf needed): platforms/, styles/ and translations/.
mkdir -p "$folder/platforms" "$folder/styles" "$folder/translations"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$folder/styles/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$folder/translations/"

# Every DLL the program and its plugins import, followed to the end: Qt's from the
# cached Qt, the C++ runtime from MinGW.
dll_dirs=$(runtime_dll_dirs "$qt_prefix")
mapfile -t search_dirs <<<"$dll_dirs"
pending=("$folder/porumu.exe" "$folder/platforms/qwindows.dll" "$folder/styles/qwindowsvistastyle.dll")
while ((${#pending[@]})); do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    # Named first: a failed objdump must stop the build, not look like no imports.
    file_imports=$(pe_imports "$file")
    for dll in $file_imports; do
        dll_in_folder "$folder" "$dll" >/dev/null && continue
        for d in "${search_dirs[@]}"; do
            if found=$(dll_in_folder "$d" "$dll"); then
                cp "$found" "$folder/"
                pending+=("$folder/${found##*/}")
                break
            fi
        done
    done
done
# The rest must be Windows' own: an API set, or a DLL a clean Windows 10 has
# (windows10-dlls.txt). Not merely one Wine has, or a zip that passes every test under
# Wine could still stop on a player's Windows for a missing redistributable. Every
# program and DLL in the zip is checked, and every such import named.
missing=0
while IFS= read -r -d '' file; do
    check_pe_imports "$folder" "$file" || missing=1
done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
if ((missing)); then
    echo "The zip needs DLLs that are neither in it nor in a clean Windows 10." >&2
    exit 1
fi
strip_pe_files "$folder"

write_licenses "$folder" "$version"

"$repo_root/packaging/pack_archive.sh" zip "$folder" "$zip_file"

echo
echo "ぽるむ built in $((porumu_seconds / 60)) min $((porumu_seconds % 60)) s"
echo "Contents of $zip_file:"
(cd "$stage" && find porumu -type f | sort | while read -r f; do printf '  %8d  %s\n' "$(stat -c %s "$f")" "$f"; done)
echo "Unpacked: $(du -sb "$folder" | cut -f1) bytes ($(du -sh --apparent-size "$folder" | cut -f1))"
echo "Zip:      $(stat -c %s "$zip_file") bytes ($(du -h --apparent-size "$zip_file" | cut -f1))"
echo "$zip_file"
