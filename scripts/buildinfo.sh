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
    LC_ALL=C awk '
        function read(text, into,   lines, n, i, name) {
            n = split(text, lines, "\n")
            for (i = 1; i <= n; i++) {
                if (lines[i] !~ /^ *[^ ]+ \(= [^ ]+\)$/) continue
                sub(/^ */, "", lines[i])
                name = substr(lines[i], 1, index(lines[i], " ") - 1)
                into[name] = substr(lines[i], length(name) + 5, length(lines[i]) - length(name) - 5)
            }
        }
        BEGIN {
            read(ARGV[1], release); read(ARGV[2], rebuild)
            for (name in rebuild) if (!(name in release)) release[name] = "nothing (not in the release'"'"'s build)"
            for (name in release) {
                b = (name in rebuild) ? rebuild[name] : "nothing"
                if (release[name] != b) printf "  %s: the release was built with %s; the rebuild with %s\n", name, release[name], b
            }
            exit
        }' "$1" "$2" | LC_ALL=C sort
}
