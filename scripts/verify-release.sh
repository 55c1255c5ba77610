#!/usr/bin/env bash
# Checks a release one was handed by building it again in a root made from its buildinfo:
#   scripts/release.sh --verify DIR [--unsigned] [--despite-other-packages] [--keyring FILE] [--archive URL]...
# DIR holds what was handed over: SHA256SUMS, its signatures (SHA256SUMS*.asc), the
# buildinfo (porumu-VERSION.buildinfo) and some or all of the archives. Whoever made the
# folder may be hostile, so it is read in this order, and each step stops the run:
# 1. The signatures, before any other byte of the folder is read: gpgv on this machine
#    checks every SHA256SUMS*.asc against the public keys in packaging/keys/ (or those
#    of --keyring FILE). A folder without a signature is checked only with --unsigned,
#    and then trusted as it was handed over.
# 2. SHA256SUMS, line by line: a SHA-256 and a plain relative name inside the folder.
#    The folder holds files and folders only, no link, pipe or device, and every file
#    but SHA256SUMS and its signatures is listed. Each file is copied aside and its copy
#    checked against its line; every later step reads the copies.
# 3. The buildinfo, field by field (deb822, as buildinfo.sh writes it): package names
#    and versions as Debian's policy allows them, the commit as 40 hex digits, its own
#    sums of the files in agreement with SHA256SUMS. The source archive must name its
#    commit, and this clone must hold that commit.
# 4. Every package of the buildinfo must be served at its version by Debian's archive,
#    else by Debian's snapshot archive as it stood at the commit's time (the commit's
#    own, in this clone), or by the archives --archive names instead (http or https: a
#    local mirror, a copy of the snapshot; one for bookworm and bookworm-updates, one
#    with a path part named debian-security for bookworm-security). It names each
#    package and version no archive serves, and the archives it tried, and stops, unless
#    --despite-other-packages, which builds with the versions of the buildinfo's
#    packages that Debian's archive (or the first --archive) serves today.
# 5. In one run in a root of exactly those packages (build-root.sh's run_commit), the
#    commit's own scripts/release-in-root.sh makes the release again
#    (build-verify/rebuilt), and the verifier's own compare-release.sh checks every
#    line of SHA256SUMS against it; for each archive handed over that differs, it
#    writes a diffoscope report into build-verify/reports/ and names the first file
#    inside that differs.
# The host needs git, mmdebstrap, bubblewrap, and for a signed folder gpgv and gpg (which reads the
# armoured keys); it installs, upgrades or downgrades nothing.
# Exit status:
#   0  every line of SHA256SUMS matched the rebuild
#   3  every archive matched, and the buildinfo differs only in the packages of the
#      machine that built it (as with --despite-other-packages)
#   1  something differs or is missing, or the folder was refused: a signature that
#      does not verify, no signature without --unsigned, a file or line that breaks
#      the rules above
#   4  it could not check: no archive tried serves the packages, an archive could not
#      be read, the root could not be made, a source package the commit lists could
#      not be fetched before the rebuild (each named, with its snapshot.debian.org
#      page), the rebuild failed, a tool is missing here, or this clone lacks the commit
#   2  wrong use
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib.sh"
source "$repo/scripts/buildinfo.sh"
source "$repo/scripts/build-root.sh"
# The comparison's bounds, which its step in the root is run with.
source "$repo/scripts/compare-release.sh"

usage() {
    echo "usage: scripts/release.sh --verify DIR [--unsigned] [--despite-other-packages] [--keyring FILE] [--archive URL]..." >&2
    exit 2
}
# The folder breaks a rule: say which, and read no further.
refuse() { # MESSAGE...
    printf '%s\n' "$@" >&2
    echo "Not verified: the folder handed over was refused before anything was built." >&2
    exit 1
}
# Something on this side stopped the check: the folder is not judged.
cannot_check() { # MESSAGE...
    printf '%s\n' "$@" >&2
    echo "Could not check the release." >&2
    exit 4
}

# Sets VAR to the absolute path of FOLDER, named from where this was run, whatever
# characters its name holds: a command substitution alone would drop a newline at its
# end, and so name another folder.
absolute_folder() { # VAR FOLDER
    local -n path_out=$1
    local path
    path=$(cd -P -- "$2" && pwd && echo .) || return
    path_out=${path%$'\n.'}
}

(($# >= 1)) || usage
[ -d "$1" ] || { echo "${1@Q} is not a folder" >&2; usage; }
absolute_folder handed "$1" || usage
shift
despite=false unsigned=false keyring="" archives=()
while (($#)); do
    case $1 in
        --despite-other-packages) despite=true; shift ;;
        --unsigned) unsigned=true; shift ;;
        --keyring)
            [ -f "${2:-}" ] || { echo "--keyring needs a file of public keys" >&2; usage; }
            case $2 in */*) absolute_folder keyring "${2%/*}/" ;; *) absolute_folder keyring . ;; esac || usage
            keyring+=/${2##*/}; shift 2 ;;
        --archive)
            # No file:// archive: mmdebstrap cannot reach the host's files from the root.
            [[ ${2:-} =~ ^https?://[[:graph:]]+$ ]] ||
                { echo "--archive needs an http or https URL" >&2; usage; }
            archives+=("$2"); shift 2 ;;
        *) usage ;;
    esac
done
for tool in git mmdebstrap bwrap; do
    command -v "$tool" >/dev/null ||
        cannot_check "Checking a release needs $tool on this machine (Debian: apt-get install git mmdebstrap bubblewrap)."
done

# A name a line of SHA256SUMS or of the buildinfo may give: a path inside the folder,
# each part letters, digits and _ + ~ . -, none starting with a dot or a dash; so no
# leading /, no . or .., no empty part.
plain_name() { # NAME
    local part='[A-Za-z0-9_+~][A-Za-z0-9_.+~-]*'
    [[ $1 =~ ^$part(/$part)*$ ]]
}
# What a folder handed over may hold, each limit checked before the bytes it bounds are
# read: a release is some 150 MB in a few dozen files, its sums and buildinfo some
# kilobytes, and it carries a signature for each publisher.
max_file=$((256 * 1024 * 1024))
max_folder=$((1024 * 1024 * 1024))
max_entries=1000
max_text=$((1024 * 1024)) # SHA256SUMS and the buildinfo
max_signature=$((64 * 1024))
max_signatures=8
taken=0
# Copies NAME of the folder handed over into its private copy, from one open that
# follows no link and waits on no pipe (dd's nofollow and nonblock), reading at most
# LIMIT bytes and one more: a link, a pipe, a device or a file larger than LIMIT, or
# one that became so after it was listed, is refused, never followed or waited on.
# Every later step reads the copy alone.
take() { # NAME LIMIT
    local name=$1 limit=$2 size
    size=$(stat -c %s -- "$handed/$name") || refuse "${name@Q} could not be read."
    ((size <= limit)) || refuse "$name is $size bytes, over the $limit a file of a release may be."
    mkdir -p "$(dirname -- "$copy/$name")"
    timeout 600 dd if="$handed/$name" of="$copy/$name" iflag=nofollow,nonblock,count_bytes bs=1M \
        count=$((limit + 1)) status=none 2>"$scratch/dd" ||
        refuse "$name could not be read as a regular file: $(head -c 500 "$scratch/dd")"
    size=$(stat -c %s -- "$copy/$name")
    ((size <= limit)) || refuse "$name grew past $limit bytes while it was read."
    taken=$((taken + size))
    ((taken <= max_folder)) || refuse "The folder holds more than the $max_folder bytes a release may."
}
# Standard input with every FROM replaced by TO, as text: a path may hold any character.
replace_text() { # FROM TO
    # Through the environment: awk -v would read backslashes as escapes.
    from=$1 to=$2 awk 'BEGIN { from = ENVIRON["from"]; to = ENVIRON["to"] } {
        out = ""
        while ((i = index($0, from)) > 0) { out = out substr($0, 1, i - 1) to; $0 = substr($0, i + length(from)) }
        print out $0
    }'
}
# Refuses FILE of the copy where a byte is other than printable ASCII, a tab or a line
# end, or where its last line has no end: a reader here and one in the root must see
# the same lines.
plain_text() { # NAME
    local found status=0
    found=$(LC_ALL=C grep -naP -m1 '[^\t\x20-\x7e]' -- "$copy/$1") || status=$?
    ((status != 2)) || refuse "$1 could not be read as text."
    [ -z "$found" ] || refuse "$1 line ${found%%:*} holds a byte that is not printable ASCII."
    [ ! -s "$copy/$1" ] || [ "$(tail -c 1 -- "$copy/$1" | od -An -c | tr -d ' ')" = '\n' ] ||
        refuse "$1 does not end with a line end: its last line is not whole."
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/porumu-verify.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
copy=$scratch/handed
mkdir -p "$copy"

# 1. The signatures, over SHA256SUMS: nothing else of the folder is read before them.
[ -e "$handed/SHA256SUMS" ] || [ -L "$handed/SHA256SUMS" ] || refuse "$handed holds no SHA256SUMS."
shopt -s nullglob
signatures=("$handed"/SHA256SUMS*.asc)
shopt -u nullglob
((${#signatures[@]} <= max_signatures)) ||
    refuse "The folder holds ${#signatures[@]} SHA256SUMS*.asc: a release carries $max_signatures signatures at most."
take SHA256SUMS "$max_text"
for asc in "${signatures[@]}"; do
    name=${asc##*/}
    plain_name "$name" || refuse "${name@Q} is not a plain name."
    take "$name" "$max_signature"
done
if ((${#signatures[@]} == 0)); then
    $unsigned || refuse "SHA256SUMS is unsigned: there is no SHA256SUMS*.asc beside it." \
        "Only --unsigned checks a folder without a signature, trusting it as it was handed over."
    echo "SHA256SUMS is unsigned: with --unsigned the folder is trusted as it was handed over;"
    echo "anyone could have written it, and only whether the rebuild gives its bytes is checked."
else
    for tool in gpgv gpg; do
        command -v "$tool" >/dev/null ||
            cannot_check "Checking a signature needs $tool on this machine (Debian: apt-get install gpgv gpg)."
    done
    echo "The signatures on SHA256SUMS:"
    keyring_args=()
    [ -z "$keyring" ] || keyring_args=("$keyring")
    "$repo/packaging/sums_signature.sh" verify "$copy" "${keyring_args[@]}" 2>&1 |
        replace_text "$copy/" "$handed/" | sed 's/^/  /' ||
        refuse "The signatures on SHA256SUMS are not verified (above): stopping before reading the folder."
fi

# 2. SHA256SUMS: each line a SHA-256, a space, a space or '*', and a plain name.
plain_text SHA256SUMS
declare -A listed=()
sums_line_re='^([0-9a-f]{64}) [ *](.*)$'
number=0
while IFS= read -r text; do
    number=$((number + 1))
    [[ $text =~ $sums_line_re ]] ||
        refuse "SHA256SUMS line $number is not a SHA-256, a space, a space or '*', and a name: ${text@Q}"
    sum=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]}
    plain_name "$name" ||
        refuse "SHA256SUMS line $number names ${name@Q}, which is not a plain relative path inside the folder."
    [[ $name != SHA256SUMS && $name != SHA256SUMS*.asc ]] ||
        refuse "SHA256SUMS line $number names $name, which cannot be listed in itself."
    [ -z "${listed[$name]+set}" ] || refuse "SHA256SUMS line $number names $name a second time."
    listed[$name]=$sum
done <"$copy/SHA256SUMS"
((${#listed[@]})) || refuse "SHA256SUMS lists no file."

# Files and folders only, each file listed: find names what it finds by type, without
# following a link and without opening a file. A folder it cannot read stops it, and so
# do more entries than a release has.
find "$handed" -mindepth 1 -printf '%y/%P\0' | head -z -n $((max_entries + 1)) >"$scratch/entries" &&
    status=0 || status=$?
(($(tr -cd '\0' <"$scratch/entries" | wc -c) <= max_entries)) ||
    refuse "The folder holds more than the $max_entries files and folders a release may."
((status == 0)) || refuse "Part of the folder could not be read (above)."
declare -A present=()
unlisted=()
while IFS= read -r -d '' entry; do
    type=${entry%%/*} name=${entry#*/}
    case $type in
        d)
            [ -z "${listed[$name]+set}" ] || refuse "SHA256SUMS lists $name, which is a folder."
            continue ;;
        f) ;;
        l) refuse "${name@Q} is a symbolic link: a folder handed over holds files and folders only." ;;
        *) refuse "${name@Q} is not a regular file (a pipe, socket or device): a folder handed over holds files and folders only." ;;
    esac
    [[ $name == SHA256SUMS || ($name == SHA256SUMS*.asc && $name != */*) ]] && continue
    if [ -n "${listed[$name]+set}" ]; then
        present[$name]=1
    else
        unlisted+=("${name@Q}")
    fi
done <"$scratch/entries"
((${#unlisted[@]} == 0)) ||
    refuse "Files that SHA256SUMS does not list, so no one vouches for them: ${unlisted[*]}"

echo "The files handed over, against SHA256SUMS:"
mapfile -t present_names < <(printf '%s\n' "${!present[@]}" | LC_ALL=C sort)
for name in "${present_names[@]}"; do
    take "$name" "$max_file"
    sum=$(sha256sum <"$copy/$name") && sum=${sum%% *}
    [ "$sum" = "${listed[$name]}" ] || refuse "$name is not the file SHA256SUMS names: its SHA-256 differs."
    echo "  $name: OK"
done

# 3. The buildinfo, from its copy.
buildinfos=()
for name in "${present_names[@]}"; do
    if [[ $name == porumu-*.buildinfo && $name != */* ]]; then buildinfos+=("$name"); fi
done
((${#buildinfos[@]} == 1)) ||
    refuse "The folder must hold one porumu-VERSION.buildinfo that SHA256SUMS lists; it holds ${#buildinfos[@]}."
info=${buildinfos[0]}
(($(stat -c %s -- "$copy/$info") <= max_text)) || refuse "$info is over the $max_text bytes a buildinfo may be."
plain_text "$info"

# Debian policy's package name, with an optional :ARCH, and version: [EPOCH:]UPSTREAM
# [-REVISION], the upstream part starting with a digit and holding a hyphen only when
# there is a revision.
package_re='[a-z0-9][a-z0-9+.-]+(:[a-z0-9][a-z0-9-]*)?'
version_re='([0-9]+:)?[0-9]([A-Za-z0-9.+~-]*-[A-Za-z0-9.+~]+|[A-Za-z0-9.+~]*)'
field_re='^([A-Za-z0-9][A-Za-z0-9-]*):( (.*))?$'
info_sum_re='^ ([0-9a-f]{64}) (0|[1-9][0-9]{0,11}) (.*)$'
package_line_re="^ ($package_re) \\(= ($version_re)\\)(,?)\$"
declare -A fields=() info_sums=() info_sizes=() packages_seen=()
commit="" field="" packages=() comma=""
number=0
while IFS= read -r text; do
    number=$((number + 1))
    at="$info line $number"
    if [[ $text =~ $field_re ]]; then
        [ "$field" != Installed-Build-Depends ] || [ -z "$comma" ] ||
            refuse "$info line $((number - 1)) ends Installed-Build-Depends with a comma."
        field=${BASH_REMATCH[1]} value=${BASH_REMATCH[3]}
        [ -z "${fields[$field]+set}" ] || refuse "$at gives $field a second time."
        fields[$field]=1
        case $field in
            Format) [ "$value" = 1.0 ] ;;
            Source) [ "$value" = porumu ] ;;
            Version) [[ $value =~ ^$version_re$ && $info == "porumu-$value.buildinfo" ]] ;;
            Commit) [[ $value =~ ^[0-9a-f]{40}$ ]] && commit=$value ;;
            Source-Date-Epoch) [[ $value =~ ^[0-9]{1,12}$ ]] ;;
            Build-Origin) [[ $value =~ ^[A-Za-z0-9][A-Za-z0-9.+-]*$ ]] ;;
            Build-Distribution) [[ $value =~ ^[a-z0-9]+\ \([0-9.]*\)$ ]] ;;
            Build-Architecture) [[ $value =~ ^[a-z0-9][a-z0-9-]*$ ]] ;;
            Checksums-Sha256 | Installed-Build-Depends) [ -z "$value" ] ;;
            *) refuse "$at: ${field@Q} is no field of a release's buildinfo." ;;
        esac || refuse "$at: ${text@Q} is not a $field this reads."
    elif [[ $text == " "* && $field == Checksums-Sha256 ]]; then
        [[ $text =~ $info_sum_re ]] || refuse "$at: ${text@Q} is not a SHA-256, a size and a name."
        sum=${BASH_REMATCH[1]} size=${BASH_REMATCH[2]} name=${BASH_REMATCH[3]}
        plain_name "$name" || refuse "$at names ${name@Q}, which is not a plain relative path inside the folder."
        [ -z "${info_sums[$name]+set}" ] || refuse "$at names $name a second time."
        info_sums[$name]=$sum info_sizes[$name]=$size
    elif [[ $text == " "* && $field == Installed-Build-Depends ]]; then
        [[ $text =~ $package_line_re ]] ||
            refuse "$at: ${text@Q} is not a Debian package name and version, as 'name (= version)'."
        [ "${#packages[@]}" = 0 ] || [ -n "$comma" ] || refuse "$info line $((number - 1)) lacks its comma."
        name=${BASH_REMATCH[1]} version=${BASH_REMATCH[3]} comma=${BASH_REMATCH[6]}
        [ -z "${packages_seen[$name]+set}" ] || refuse "$at lists $name a second time."
        packages_seen[$name]=1
        packages+=("$name=$version")
    else
        refuse "$at: ${text@Q} is neither a field nor a line of Checksums-Sha256 or Installed-Build-Depends."
    fi
done <"$copy/$info"
[ "$field" != Installed-Build-Depends ] || [ -z "$comma" ] ||
    refuse "$info line $number ends Installed-Build-Depends with a comma."
[ -n "$commit" ] || refuse "$info names no commit."
((${#packages[@]})) || refuse "$info lists no packages."

# The buildinfo's sums of the files it was written beside, against SHA256SUMS and the
# files: a file SHA256SUMS lists (but the buildinfo itself) that the buildinfo does not,
# or the other way round, is one someone added.
for name in "${!info_sums[@]}"; do
    [ "${listed[$name]:-}" = "${info_sums[$name]}" ] ||
        refuse "$info gives $name a SHA-256 that SHA256SUMS does not."
    [ -z "${present[$name]+set}" ] || [ "$(stat -c %s -- "$copy/$name")" = "${info_sizes[$name]}" ] ||
        refuse "$info gives $name a size that is not its size."
done
if [ -n "${fields[Checksums-Sha256]+set}" ]; then
    for name in "${!listed[@]}"; do
        [ "$name" = "$info" ] || [ -n "${info_sums[$name]+set}" ] ||
            refuse "SHA256SUMS lists $name, which $info does not."
    done
fi

for archive in "$copy"/porumu-*-source.tar.gz; do
    [ -e "$archive" ] || continue
    named=$(gzip -dc -- "$archive" 2>/dev/null | git get-tar-commit-id 2>/dev/null) || true
    [ "$named" = "$commit" ] ||
        refuse "$(basename "$archive") names commit ${named:-none}, $info $commit."
done
git -C "$repo" cat-file -e "$commit^{commit}" 2>/dev/null ||
    cannot_check "This clone has no commit $commit: fetch it (git fetch) and run this again."
git -C "$repo" cat-file -e "$commit:scripts/release-in-root.sh" 2>/dev/null ||
    cannot_check "Commit $commit was released before releases were built in one run in a root: check it with that commit's own scripts/release.sh --verify."
# The commit's time in this clone, not the one the buildinfo claims.
epoch=$(commit_time "$repo" "$commit")

# 4. The buildinfo's packages, each pinned at its version, and apt, which the root runs.
# The apt lines of TYPE for the archives of TRY (URLs, as words): Debian's own as they
# are; a snapshot, or what --archive names, frozen (build-root.sh's archive_lines).
try_lines() { # TYPE TRY
    local urls
    read -r -a urls <<<"$2"
    if ((${#archives[@]} == 0)) && [ "$2" = "${debian_archives[*]}" ]; then
        archive_lines "$1" "${urls[@]}"
    else
        archive_lines --frozen "$1" "${urls[@]}"
    fi
}
if ((${#archives[@]})); then
    tries=("${archives[*]}")
else
    tries=("${debian_archives[*]}" "$(snapshot_archives "$epoch" | paste -sd' ')")
fi
echo "The buildinfo's ${#packages[@]} packages, at their versions:"
found="" names_only=""
for try in "${tries[@]}"; do
    mapfile -t lines < <(try_lines deb "$try")
    ((${#lines[@]})) || cannot_check "No apt lines for $try."
    if resolve_root "$scratch/errors" custom lines "${packages[@]}" apt >"$scratch/packages"; then
        found=$try
        echo "  all served by $try"
        break
    fi
    unserved=$(unserved_versions "$scratch/errors")
    if [ -n "$unserved" ]; then
        echo "  not served by $try:"
        while read -r name version; do
            if [ "$version" = - ]; then echo "    $name: no version at all"; else echo "    $name $version"; fi
        done <<<"$unserved"
    else
        echo "  could not read $try:"
        sed 's/^/    /' "$scratch/errors"
    fi
done
if [ -z "$found" ]; then
    $despite || cannot_check "No archive tried serves every package at the buildinfo's version: stopping before" \
        "building anything. --archive URL names another archive; --despite-other-packages" \
        "builds with the versions Debian's archive serves."
    found=${tries[0]}
    mapfile -t lines < <(try_lines deb "$found")
    resolve_root "$scratch/errors" custom lines "${packages[@]%%=*}" apt >"$scratch/packages" ||
        cannot_check "$(cat "$scratch/errors")" "apt could not choose the buildinfo's packages from $found."
    echo "Building all the same (--despite-other-packages), with the versions $found serves."
    names_only=--names
fi
# The root holds exactly the buildinfo's packages, and besides them only what apt alone
# brings: apt reads a name no package has as a pattern (texlive-lang-.+), which would
# fill the root with others, and a short list would bring what its packages pull in.
# Names as apt's choice gives them: without :amd64. Versions aside under --despite.
printf '%s\n' "${packages[@]}" | sed 's/:amd64=/=/' | LC_ALL=C sort -u >"$scratch/listed"
names() { cut -d= -f1 "$@" | LC_ALL=C sort -u; }
if [ -z "$names_only" ]; then
    unheld=$(LC_ALL=C comm -23 "$scratch/listed" "$scratch/packages")
else
    unheld=$(LC_ALL=C comm -23 <(names "$scratch/listed") <(names "$scratch/packages"))
fi
[ -z "$unheld" ] || refuse "$info lists packages that apt would not install by exactly that name and version,"\
    "as it reads a name no package has as a pattern:" "$(sed 's/^/  /' <<<"$unheld")"
if [ -z "$names_only" ]; then
    resolve_root "$scratch/errors" custom lines apt >"$scratch/apt-alone" ||
        cannot_check "$(cat "$scratch/errors")" "apt could not choose its own packages from $found."
    brought=$(LC_ALL=C comm -23 <(names "$scratch/packages") <(names "$scratch/listed" "$scratch/apt-alone"))
    [ -z "$brought" ] || refuse "$info leaves out packages that its packages would bring into the root:" \
        "$(sed 's/^/  /' <<<"$brought" | head -n 20)"
fi
mapfile -t -O "${#lines[@]}" lines < <(try_lines deb-src "$found")
tarball=$(ensure_root "$scratch/packages" lines) || cannot_check "The build root could not be made (above)."

# 5. The rebuild, and the verifier's own comparison, not the commit's, in one run.
work=$repo/build-verify
rm -rf "$work"
mkdir -p "$work"
commit_repository "$repo" "$commit" "$scratch/repo.git"
echo "Building commit $commit again, in the root"
status=0
run_commit "$tarball" lines "$scratch/repo.git" "$commit" "$work" "$copy" || status=$?
((status != sources_unfetched)) ||
    cannot_check "Commit $commit was not built again: not every source package it lists could be fetched (above)."
[ ! -d "$work/dist" ] || [ -L "$work/dist" ] || mv -T "$work/dist" "$work/rebuilt"
outcome=""
! plain_file "$work/reports/outcome" || outcome=$(head -c 8 "$work/reports/outcome")
[[ $outcome =~ ^[013]$ ]] && plain_file "$work/reports/said" || cannot_check "The rebuild failed (above): nothing to compare."
echo
echo "Every line of SHA256SUMS, against the rebuild:"
# The root's folder named as this machine's.
head -c "$max_text" "$work/reports/said" | replace_text "$root_base/out/reports" "$work/reports"
if ((outcome == 0)); then
    echo "Verified: every line of SHA256SUMS matches the rebuild of $commit."
fi
exit "$outcome"
