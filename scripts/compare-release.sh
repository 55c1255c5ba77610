# Compares a release handed over with its rebuild, line by line of SHA256SUMS: sourced by
# verify-release.sh after lib.sh and buildinfo.sh; defines one function and its bounds.

# A file handed over may be made to unpack to far more than it holds: diffoscope reads
# one within a time, a memory and a size for any file it writes, past which it is
# stopped (and killed, if it does not stop) and the file named. What it unpacks goes
# to a /tmp of a size of its own (the comparison's step in the root, run_commit).
diffoscope_seconds=900
diffoscope_memory=$((4 * 1024 * 1024 * 1024))
diffoscope_file_size=$((2 * 1024 * 1024 * 1024))
diffoscope_disk=$((4 * 1024 * 1024 * 1024))

# Says of each line of SUMS whether REBUILT has the same file. For a file handed over
# (in HANDED) that differs, it writes diffoscope's report into WORK and, for an archive,
# names the first file inside that differs. Returns 0 when every line matched; 3 when
# every archive matched and the buildinfo (named BUILDINFO in both) differs only in
# the packages of the machine that built it; 1 otherwise.
compare_release() { # SUMS HANDED REBUILT WORK BUILDINFO
    local sums=$1 handed=$2 rebuilt=$3 work=$4 buildinfo=$5
    local sum name report rc log checked=0 differ=0 machine_differs=false
    while read -r sum name; do
        name=${name#\*}
        if [ ! -f "$rebuilt/$name" ]; then
            echo "  $name: the rebuild has no such file"
            differ=$((differ + 1))
            continue
        fi
        checked=$((checked + 1))
        if [ "$(sha256sum <"$rebuilt/$name" | cut -d' ' -f1)" = "$sum" ]; then
            echo "  $name: the same"
            continue
        fi
        # The buildinfo records the build machine's packages besides the files' sums:
        # where only they differ, that tells who built it, not what was built.
        if [ "$name" = "$buildinfo" ] && [ -f "$handed/$name" ] &&
            cmp -s <(buildinfo_packages "$handed/$name" --rest) <(buildinfo_packages "$rebuilt/$name" --rest); then
            echo "  $name: the same but for the packages of the machine that built it"
            machine_differs=true
            continue
        fi
        differ=$((differ + 1))
        echo "  $name: DIFFERS"
        if [ ! -f "$handed/$name" ]; then
            echo "    (not handed over, so there is nothing to compare it with)"
            continue
        fi
        report=$work/diffoscope-$(basename "$name").txt
        rm -f "$report"
        rc=0 log=$(mktemp)
        timeout --kill-after=10 "$diffoscope_seconds" \
            prlimit --as="$diffoscope_memory" --fsize="$diffoscope_file_size" -- \
            diffoscope --text "$report" --no-progress "$handed/$name" "$rebuilt/$name" >"$log" 2>&1 || rc=$?
        if ((rc > 2)) || grep -q "MemoryError\|File too large\|No space left" "$log"; then
            echo "    diffoscope was stopped at its bounds on $name: it unpacks to more than a release holds"
        fi
        rm -f "$log"
        if [ ! -s "$report" ]; then
            echo "    (diffoscope wrote no report)"
            continue
        fi
        echo "    diffoscope's report: $report"
        case $name in
            *.zip | *.tar.gz) echo "    first file inside that differs: $(first_difference "$report")" ;;
        esac
    done <"$sums"

    echo
    if ((checked == 0 || differ > 0)); then
        echo "Not verified: $checked lines checked, $differ differ or are missing from the rebuild." >&2
        return 1
    fi
    if $machine_differs; then
        echo "Every archive matches the rebuild; the build machine differed in these packages:"
        package_differences "$(buildinfo_packages "$handed/$buildinfo")" "$(buildinfo_packages "$rebuilt/$buildinfo")"
        return 3
    fi
}
