# Sourced by build.sh: the licences folder of the Windows zip, from components.txt and
# the Debian packages it names. Nothing here is typed in: the licence texts and
# copyright files are copied from the packages, and versions come from dpkg.

components_file=$win_dir/components.txt

# Debian's version without epoch and Debian revision: 6.4.2+dfsg-10 -> 6.4.2.
upstream_version() {
    local v=${1#*:}
    echo "${v%%[-+~]*}"
}

# Prints one field of an installed package, or fails naming the row's package.
package_field() { # package format
    dpkg-query -W -f="$2" "$1" 2>/dev/null | grep . ||
        { echo "components.txt names $1, which is not installed" >&2; return 1; }
}

# Reads components.txt into rows (fields joined by \x1f) and credits (row index \x1f text).
rows=() credits=()
read_components() {
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
        if [[ $line == "+ "* ]]; then
            ((${#rows[@]})) || { echo "components.txt: a credit before any row" >&2; return 1; }
            credits+=("$((${#rows[@]} - 1))"$'\x1f'"${line#+ }")
            continue
        fi
        rows+=("${line// | /$'\x1f'}")
    done <"$components_file"
}

# Fails unless every DLL and Qt data file in the folder is named by a row, and every
# file a row names is in the folder: a new dependency cannot ship without its licence.
check_components() { # folder
    local folder=$1 row comp pkg licence texts files contains file status=0
    local -A named=()
    for row in "${rows[@]}"; do
        IFS=$'\x1f' read -r comp pkg licence texts files contains <<<"$row"
        [ -n "$files" ] && [ -n "$licence" ] ||
            { echo "components.txt: the row '$comp' lacks a field" >&2; status=1; continue; }
        [ "$files" = - ] && continue
        for file in $files; do
            named[$file]=1
            [ -f "$folder/$file" ] ||
                { echo "components.txt names $file ($comp), which the zip does not hold" >&2; status=1; }
        done
    done
    while IFS= read -r file; do
        [ -n "${named[$file]:-}" ] ||
            { echo "$file is packed but has no licence entry in packaging/windows/components.txt" >&2; status=1; }
    done < <(cd "$folder" && find . -type f \( -iname '*.dll' -o -iname '*.qm' \) | sed 's|^\./||' | sort)
    return "$status"
}

# Prints the notice, one block a component, in the layout check_folder.cmake reads
# ("  files:" and "  texts:" lines).
notice_text() { # version
    local version=$1 i row comp pkg licence texts files contains credit
    local src src_version shipped_texts t
    printf 'ぽるむ %s for 64-bit Windows: what the zip holds, and under which licences\n' "$version"
    printf 'ぽるむ %s（64 ビット Windows 版）の中身と、そのライセンス\n\n' "$version"
    cat <<'EOF'
porumu.exe, skill.txt and readme.txt are ぽるむ's own, under the MIT licence.
Everything else in the zip is the work of others, taken from Debian 12 (Qt built for
Windows from Debian's source), each under its own licence. The licence texts and
Debian's copyright files named below are in this folder.

EOF
    printf 'ぽるむ\n'
    printf '  version: %s\n' "$version"
    printf '  licence: MIT\n'
    printf '  files: porumu.exe skill.txt readme.txt\n'
    printf '  texts: porumu-LICENSE.txt\n\n'
    for i in "${!rows[@]}"; do
        IFS=$'\x1f' read -r comp pkg licence texts files contains <<<"${rows[$i]}"
        src=$(package_field "$pkg" '${source:Package}')
        src_version=$(package_field "$pkg" '${source:Version}')
        shipped_texts=""
        for t in $texts; do
            [ "$t" = - ] || shipped_texts+="$t.txt "
        done
        shipped_texts+="$src-copyright.txt"
        printf '%s\n' "$comp"
        printf '  version: %s (Debian source package %s %s)\n' \
            "$(upstream_version "$(package_field "$pkg" '${Version}')")" "$src" "$src_version"
        for t in $(built_using "$pkg"); do
            printf '  also built from: Debian source package %s\n' "${t/=/ }"
        done
        printf '  licence: %s\n' "$licence"
        printf '  files: %s\n' "$files"
        printf '  texts: %s\n' "$shipped_texts"
        if [ -n "$contains" ]; then
            printf '  contains: %s\n' "$contains" | fold -s -w 80 | sed -e 's/ *$//' -e '2,$s/^/            /'
        fi
        for credit in "${credits[@]}"; do
            [ "${credit%%$'\x1f'*}" = "$i" ] && printf '  %s\n' "${credit#*$'\x1f'}"
        done
        printf '\n'
    done
    local qt_version
    qt_version=$(qt_source_version)
    cat <<EOF
Where Qt's source is
  The Qt DLLs and plugins were built from Debian's source package qt6-base
  $qt_version (apt-get source qt6-base=$qt_version on Debian 12; Debian's snapshot
  archive keeps every version), changed by one patch, $(basename "$qt_patch")
  in this folder, and configured with CMake and MinGW-w64 GCC with these options:
EOF
    printf '    %s\n' "${qt_options[@]}"
    local flags=${qt_path_map/@source@/<source>}
    printf '  and these compiler flags, so that no DLL names the source and build folders\n'
    printf '  (<source> and <build>) it was built in:\n'
    printf '    %s\n' ${flags/@build@/<build>}
    cat <<'EOF'
  The Qt DLLs can be replaced by others of the same Qt version built the same way.
  Each other component's source is the Debian source package named in its block.
  The source packages of every component under the LGPL or the GPL, and the patch,
  are published beside this zip, in the sources folder of its release.
EOF
}

# The source packages a binary package was built with besides its own (Debian's
# Built-Using field), as SOURCE=VERSION words: the GCC runtime names gcc-12.
built_using() { # package
    local field
    field=$(dpkg-query -W -f='${Built-Using}\n' "$1") || return
    tr ',' '\n' <<<"$field" | sed -n 's/^ *\([^ ]*\) *(= *\([^ )]*\)).*$/\1=\2/p'
}

# The Debian source packages, as SOURCE=VERSION, of every component whose licence is
# the LGPL or the GPL: the package each row names, and what it was built with.
# Fails, printing nothing, when a package cannot be read.
gpl_sources() {
    local row comp pkg licence texts files contains src src_version also list=""
    read_components || return
    for row in "${rows[@]}"; do
        IFS=$'\x1f' read -r comp pkg licence texts files contains <<<"$row"
        [[ $licence == *GPL* ]] || continue
        src=$(package_field "$pkg" '${source:Package}') || return
        src_version=$(package_field "$pkg" '${source:Version}') || return
        also=$(built_using "$pkg") || return
        list+="$src=$src_version"$'\n'"$also"$'\n'
    done
    grep . <<<"$list" | LC_ALL=C sort -u
}

# Puts into DIR the exact source packages gpl_sources names, each .dsc with its files
# as Debian's archive holds them, and the patch the Windows Qt is built with: from the
# folder PORUMU_SOURCES, where a release's run in its root fetched them before the
# build, checked by apt against Debian's signed index. A list that came out short or
# empty, or a .dsc missing there, stops it.
fetch_sources() { # DIR
    local dir=$1 list source dsc
    mkdir -p "$dir"
    list=$(gpl_sources) && [ -n "$list" ] ||
        { echo "cannot list the source packages the licences ask for" >&2; return 1; }
    while IFS= read -r source; do
        dsc=$(source_dsc "$source")
        echo "Debian's source package ${source/=/ }"
        [ -f "${PORUMU_SOURCES:?}/$dsc" ] || { echo "no $dsc in $PORUMU_SOURCES" >&2; return 1; }
        (cd "$PORUMU_SOURCES" && cp -- "$dsc" $(dsc_files "$dsc") "$dir/") || return
    done <<<"$list"
    cp "$qt_patch" "$dir/"
}

# Writes FOLDER/licenses: the notice (UTF-8 with a BOM, CR LF, as Notepad wants), the
# texts and copyright files it names, and the Qt patch.
write_licenses() { # folder version
    local folder=$1 version=$2 dir=$1/licenses row comp pkg licence texts files contains t src
    read_components
    check_components "$folder" || {
        echo "Refusing to pack: the zip and packaging/windows/components.txt disagree." >&2
        return 1
    }
    # The folder may hold ぽるむ's own licence already, from cmake --install.
    mkdir -p "$dir"
    for row in "${rows[@]}"; do
        IFS=$'\x1f' read -r comp pkg licence texts files contains <<<"$row"
        for t in $texts; do
            [ "$t" = - ] && continue
            [ -f "/usr/share/common-licenses/$t" ] ||
                { echo "components.txt: no /usr/share/common-licenses/$t" >&2; return 1; }
            cp "/usr/share/common-licenses/$t" "$dir/$t.txt"
        done
        src=$(package_field "$pkg" '${source:Package}')
        [ -f "/usr/share/doc/$pkg/copyright" ] ||
            { echo "components.txt: $pkg has no /usr/share/doc/$pkg/copyright" >&2; return 1; }
        cp "/usr/share/doc/$pkg/copyright" "$dir/$src-copyright.txt"
    done
    cp "$qt_patch" "$dir/"
    local text
    text=$(notice_text "$version") || return 1
    { printf '\xef\xbb\xbf'; printf '%s\n' "$text" | sed 's/$/\r/'; } >"$dir/NOTICE.txt"
}
