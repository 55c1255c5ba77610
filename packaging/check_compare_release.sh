#!/usr/bin/env bash
# Checks how --verify judges a rebuild against the release handed over, on small
# made-up releases (a text file and a program of two lines, built with cc): each case
# makes a handed-over folder and a "rebuild", runs compare_release, and looks at its
# exit status and what it says.
# One line per case; exit status 1 if any fails.
#   packaging/check_compare_release.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib.sh"
source "$repo/scripts/buildinfo.sh"
source "$repo/scripts/compare-release.sh"

export SOURCE_DATE_EPOCH=1700000000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# A release folder: a zip and a tar.gz of one folder, a file beside them, and a
# buildinfo that lists PACKAGES (separated by ;) and the sums of the others. The
# folder's program keeps X-TXT too: diffoscope reports a program's difference in its
# tools' listings, nested under the program's own entry.
make_release() { # DIR X-TXT PACKAGES [EXTRA-FIELD]
    local dir=$1
    mkdir -p "$dir/stage/porumu"
    printf '%s\n' "$2" >"$dir/stage/porumu/x.txt"
    printf 'const char *kept = "%s";\nint main(void) { return kept[0] == 0; }\n' "$2" >"$dir/program.c"
    cc -O0 -o "$dir/stage/porumu/porumu" "$dir/program.c"
    rm "$dir/program.c"
    printf 'same\n' >"$dir/stage/porumu/y.txt"
    "$repo/packaging/pack_archive.sh" zip "$dir/stage/porumu" "$dir/porumu-9-win64.zip"
    "$repo/packaging/pack_archive.sh" tar.gz "$dir/stage/porumu" "$dir/porumu-9-linux.tar.gz"
    rm -rf "$dir/stage"
    printf 'notes\n' >"$dir/notes.txt"
    {
        echo "Format: 1.0"
        echo "Source: porumu"
        ${4:+echo "$4"}
        echo "Checksums-Sha256:"
        (cd "$dir" && sha256sum porumu-9-win64.zip porumu-9-linux.tar.gz notes.txt | sed 's/^/ /')
        echo "Installed-Build-Depends:"
        tr ';' '\n' <<<"$3" | sed -e 's/^ */ /' -e '$!s/$/,/'
    } >"$dir/porumu-9.buildinfo"
    (cd "$dir" && sha256sum porumu-9-win64.zip porumu-9-linux.tar.gz notes.txt porumu-9.buildinfo >SHA256SUMS)
}

cases=(
    # name                                 rebuild's x.txt  package          extra field    status  it says
    "the same release                      |one|gcc (= 12.2)|               |0|notes.txt: the same"
    "other packages, the same archives     |one|gcc (= 12.3)|               |3|gcc: the release was built with 12.2; the rebuild with 12.3"
    "a package only the rebuild has        |one|gcc (= 12.2); make (= 4.3)||3|make: the release was built with nothing (not in the release's build); the rebuild with 4.3"
    "a package only the release has        |one|make (= 4.3)|               |3|gcc: the release was built with 12.2; the rebuild with nothing"
    "another field of the buildinfo        |one|gcc (= 12.2)|Build-Origin: X|1|porumu-9.buildinfo: DIFFERS"
    "a file inside each archive differs    |two|gcc (= 12.2)|               |1|first file inside that differs: porumu/porumu"
    "a file the rebuild lacks              |one|gcc (= 12.2)|               |1|notes.txt: the rebuild has no such file"
    "diffoscope cannot write its report    |two|gcc (= 12.2)|               |1|(diffoscope wrote no report)"
    "an archive that unpacks past bounds   |one|gcc (= 12.2)|               |1|diffoscope was stopped at its bounds on porumu-9-linux.tar.gz"
)
n=0
for row in "${cases[@]}"; do
    IFS='|' read -r name x package extra expected says <<<"$row"
    name=${name%"${name##*[! ]}"} extra=${extra%"${extra##*[! ]}"}
    n=$((n + 1))
    handed=$work/$n/handed rebuilt=$work/$n/rebuilt out=$work/$n/out
    make_release "$handed" one "gcc (= 12.2)"
    make_release "$rebuilt" "$x" "$package" "$extra"
    mkdir -p "$out"
    case $name in
        "a file the rebuild lacks") rm "$rebuilt/notes.txt" ;;
        # A file where the report's folder should be: diffoscope fails to write it.
        "diffoscope cannot write"*) rmdir "$out" && : >"$out" ;;
        # The program as 300 MiB of zeros, 300 KB packed, listed with its own sum,
        # against a gibibyte of memory: as a hostile archive of megabytes that unpacks
        # to gibibytes against the bounds of a real run.
        "an archive that unpacks"*)
            mkdir -p "$work/bomb/porumu"
            head -c 300M /dev/zero >"$work/bomb/porumu/porumu"
            tar -C "$work/bomb" -czf "$handed/porumu-9-linux.tar.gz" porumu
            rm -r "$work/bomb"
            (cd "$handed" && sha256sum porumu-9-win64.zip porumu-9-linux.tar.gz notes.txt porumu-9.buildinfo >SHA256SUMS)
            diffoscope_memory=$((1024 * 1024 * 1024)) ;;
    esac
    rc=0
    compare_release "$handed/SHA256SUMS" "$handed" "$rebuilt" "$out" porumu-9.buildinfo >"$work/said" 2>&1 || rc=$?
    diffoscope_memory=$((4 * 1024 * 1024 * 1024))
    reasons=()
    ((rc == expected)) || reasons+=(" exit status $rc, not $expected")
    grep -qF -- "$says" "$work/said" || reasons+=(" it does not say '$says'")
    # Each archive's first difference is the file itself, not the tar inside a gzip.
    if grep "first file inside" "$work/said" | grep -vF -- "$says" >/dev/null; then
        reasons+=(" it names another first difference: $(grep "first file inside" "$work/said" | grep -vF -- "$says" | head -n1)")
    fi
    # A report is named only where one was written.
    while read -r report; do
        [ -s "$report" ] || reasons+=(" it names the report $report, which does not exist")
    done < <(sed -n "s/^ *diffoscope's report: //p" "$work/said")
    if ((${#reasons[@]})); then
        echo "FAIL  $name:$(IFS=';'; echo "${reasons[*]}")"
        sed 's/^/        /' "$work/said"
        status=1
    else
        echo "ok    $name"
    fi
done
exit "$status"
