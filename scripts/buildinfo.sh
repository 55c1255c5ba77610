# The record of the machine a release was built on, dist/porumu-VERSION.buildinfo, in
# the form of Debian's .buildinfo (deb822): written by release.sh, read by
# verify-release.sh. Sourced after lib.sh; defines functions and nothing else.
#
# It holds the commit, its time, the distribution and architecture, the SHA-256 of
# every file of the release, and every installed package that can reach the bytes at
# its exact version. No path, user, host or clock: two machines with the same packages
# write the same file.

# Writes the buildinfo of the release in DIST (every file already there) to OUT.
write_buildinfo() { # OUT VERSION COMMIT EPOCH DIST
    local out=$1 version=$2 commit=$3 epoch=$4 dist=$5 packages files
    packages=$(installed_build_depends "${release_groups[@]}") && [ -n "$packages" ] ||
        { echo "cannot list the packages the release is built with" >&2; return 1; }
    files=$(cd "$dist" && find . -type f -printf '%P\n' | LC_ALL=C sort) || return
    {
        echo "Format: 1.0"
        echo "Source: porumu"
        echo "Version: $version"
        echo "Commit: $commit"
        echo "Source-Date-Epoch: $epoch"
        echo "Build-Origin: $(dpkg-vendor --query Vendor)"
        echo "Build-Distribution: $(os_release VERSION_CODENAME) ($(os_release VERSION_ID))"
        echo "Build-Architecture: $(dpkg --print-architecture)"
        echo "Checksums-Sha256:"
        local f
        while IFS= read -r f; do
            printf ' %s %s %s\n' "$(sha256sum <"$dist/$f" | cut -d' ' -f1)" "$(stat -c %s "$dist/$f")" "$f"
        done <<<"$files"
        echo "Installed-Build-Depends:"
        sed -e 's/^/ /' -e '$!s/$/,/' <<<"$packages"
    } >"$out"
}

# Compares the packages a release was built with and those of its rebuild ("name (=
# version)" lines); prints one line for each package whose version differs or that one
# side lacks, by name. Prints nothing when they agree.
package_differences() { # RELEASE-LIST REBUILD-LIST
    LC_ALL=C join -a 1 -a 2 -e - -o 0,1.2,2.2 <(name_versions "$1") <(name_versions "$2") |
        awk '$2 != $3 { printf "  %s: the release was built with %s; the rebuild with %s\n", $1,
            $2 == "-" ? "nothing (not in the release'"'"'s build)" : $2, $3 == "-" ? "nothing" : $3 }'
}

# "name (= version)" lines as "name version", sorted by name.
name_versions() { # LIST
    sed -n 's/^ *\([^ ]*\) (= \([^ ]*\))$/\1 \2/p' <<<"$1" | LC_ALL=C sort -k1,1
}
