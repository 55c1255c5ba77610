#!/usr/bin/env bash
# Checks that scripts/release.sh --verify (scripts/verify-release.sh) treats the folder
# it is handed as hostile: a table of folders, each a small genuine one (a source
# archive of this checkout's commit, a stand-in zip and source package, a buildinfo,
# SHA256SUMS signed by a throwaway key given as --keyring) with one thing made hostile.
# Each must stop with its own message and exit status, and touch nothing outside the
# folder: no marker file that its hostile line would write, no root in the release
# cache, build-verify/ and the folder itself as they were.
# The genuine folder, signed or --unsigned, passes every check of the folder and stops
# at the archive, --archive http://127.0.0.1:9/, where nothing listens: exit 4, could
# not check. So nothing here needs the network.
# One line a case; exits 1 if any fails. Needs git, mmdebstrap, gpg, gpgv and gpg-agent
# (scripts/install-packages.sh release-check), and no terminal or display.
#   packaging/check_hostile_folder.sh
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/lib.sh"
verify=$repo/scripts/verify-release.sh
for tool in git mmdebstrap gpg gpgv gpg-agent timeout; do
    command -v "$tool" >/dev/null || { echo "check_hostile_folder.sh needs $tool (scripts/install-packages.sh release-check)" >&2; exit 1; }
done

# Under /tmp rather than TMPDIR: gpg-agent's socket goes in the home, and a socket's
# path must be short. No space in it: the hostile lines name markers under it.
base=$(mktemp -d /tmp/porumu-hostile.XXXXXX)
trap 'remove_gpg_scratch "$base"' EXIT
mkdir "$base/home"
export HOME=$base/home PORUMU_RELEASE_CACHE=$base/cache
unset GNUPGHOME
status=0

# A home with a key of its own, no passphrase; prints the key's fingerprint.
make_key() { # HOME UID
    mkdir -m 700 "$1"
    GNUPGHOME=$1 gpg --batch --pinentry-mode loopback --passphrase '' --quick-gen-key "$2" ed25519 sign never 2>"$base/keygen.log" ||
        { cat "$base/keygen.log" >&2; exit 1; }
    GNUPGHOME=$1 gpg --batch --with-colons --list-secret-keys -- "$2" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'
}
publisher=$(make_key "$base/home-publisher" 'publisher <publisher@example.invalid>')
make_key "$base/home-stranger" 'stranger <stranger@example.invalid>' >/dev/null
GNUPGHOME=$base/home-publisher gpg --batch --armor --export "$publisher" >"$base/publisher.asc"

commit=$(git -C "$repo" rev-parse HEAD)
# The buildinfo of the files in DIR, listing PACKAGE-LINEs ("name (= version)"), or a
# few of Debian's when none are given.
write_buildinfo() { # DIR [PACKAGE-LINE...]
    local dir=$1
    shift
    (($#)) || set -- "base-files (= 12.4+deb12u5)" "libc6:amd64 (= 2.36-9+deb12u4)" "zlib1g (= 1:1.2.13.dfsg-1)"
    {
        printf '%s\n' "Format: 1.0" "Source: porumu" "Version: 0.1" "Commit: $commit" \
            "Source-Date-Epoch: 1700000000" "Build-Origin: Debian" "Build-Distribution: bookworm (12)" \
            "Build-Architecture: amd64" "Checksums-Sha256:"
        (cd "$dir" && find . -type f ! -name 'SHA256SUMS*' ! -name '*.buildinfo' -printf '%P\n' | LC_ALL=C sort |
            while IFS= read -r f; do printf ' %s %s %s\n' "$(sha256sum <"$f" | cut -d' ' -f1)" "$(stat -c %s "$f")" "$f"; done)
        echo "Installed-Build-Depends:"
        printf ' %s\n' "$@" | sed '$!s/$/,/'
    } >"$dir/porumu-0.1.buildinfo"
}
sign_sums() { # HOME DIR
    GNUPGHOME=$1 gpg --batch --armor --detach-sign --output "$2/SHA256SUMS.asc" -- "$2/SHA256SUMS"
}
genuine=$base/genuine
mkdir -p "$genuine/sources"
git -C "$repo" archive --format=tar --prefix=porumu-0.1/ "$commit" -- README.md | gzip -n >"$genuine/porumu-0.1-source.tar.gz"
printf 'zip\n' >"$genuine/porumu-0.1-win64.zip"
printf 'dsc\n' >"$genuine/sources/qt6-base_6.4.2+dfsg-10.dsc"
write_buildinfo "$genuine"
write_sums "$genuine"

# What makes each case, in DIR, from a copy of the genuine folder; MARKER is the file
# its hostile line would write. Each may set: args (--verify's arguments after the
# folder), signer (the home that signs SHA256SUMS afterwards; empty for none), want
# (what its output must hold) and shun (what it must not).
option_line() { # DIR MARKER
    write_buildinfo "$1" "-oAPT::Get::Simulate=false,-oDPkg::Pre-Invoke::=id>$2;false,-oX::Y (= z)"
    write_sums "$1"
    want=("porumu-0.1.buildinfo line 14: ' -oAPT::Get::Simulate=false" "is not a Debian package name and version")
}
name_substitution() {
    write_buildinfo "$1" "base-files (= 12.4+deb12u5)" "\$(touch\${IFS}$2) (= 1.0)"
    write_sums "$1"
    want=("porumu-0.1.buildinfo line 15: ' \$(touch" "is not a Debian package name and version")
}
version_semicolon() {
    write_buildinfo "$1" "zlib1g (= 1:1.2.13;touch\${IFS}$2)"
    write_sums "$1"
    want=("porumu-0.1.buildinfo line 14: ' zlib1g (= 1:1.2.13;touch" "is not a Debian package name and version")
}
commit_not_hex() {
    sed -i "s/^Commit: .*/Commit: HEAD;touch \${IFS}$(sed 's/[\/&]/\\&/g' <<<"$2")/" "$1/porumu-0.1.buildinfo"
    write_sums "$1"
    want=("porumu-0.1.buildinfo line 4: 'Commit: HEAD;touch" "is not a Commit this reads")
}
# Bash's read drops a NUL byte, which would join what is around it.
nul_byte() {
    write_buildinfo "$1" "zlib1g (= 1:1.2.13.dfsg-1)"
    sed -i 's/^ zlib1g (= 1:1.2.13.dfsg-1)$/ zlib1g (= 1:1.2.13.dfsg-1\x00)/' "$1/porumu-0.1.buildinfo"
    write_sums "$1"
    want=("porumu-0.1.buildinfo line 14 holds a byte that is not printable ASCII")
}
no_field() {
    printf '$(touch %s)\n' "$2" >>"$1/porumu-0.1.buildinfo"
    write_sums "$1"
    want=("porumu-0.1.buildinfo line 17:" "is neither a field nor a line")
}
# An extra line of SHA256SUMS naming FILE, with FILE's own sum (or that of empty text).
sums_line() { # DIR NAME [FILE]
    local sum
    sum=$(sha256sum <"${3:-/dev/null}" | cut -d' ' -f1)
    printf '%s  %s\n' "$sum" "$2" >>"$1/SHA256SUMS"
}
leaves_folder() {
    printf 'outside\n' >"$1/../x"
    sums_line "$1" ../x "$1/../x"
    want=("SHA256SUMS line 5 names '../x', which is not a plain relative path inside the folder")
}
absolute_name() {
    sums_line "$1" /etc/passwd /etc/passwd
    want=("SHA256SUMS line 5 names '/etc/passwd', which is not a plain relative path inside the folder")
}
device_name() {
    sums_line "$1" /dev/zero
    want=("SHA256SUMS line 5 names '/dev/zero', which is not a plain relative path inside the folder")
}
listed_pipe() {
    mkfifo "$1/porumu-0.1-linux-x86_64.tar.gz"
    sums_line "$1" porumu-0.1-linux-x86_64.tar.gz
    want=("'porumu-0.1-linux-x86_64.tar.gz' is not a regular file (a pipe")
}
odd_sums_line() {
    printf '%s %s\n' "$(sha256sum <"$1/porumu-0.1-win64.zip" | cut -d' ' -f1)" porumu-0.1-win64.zip >>"$1/SHA256SUMS"
    want=("SHA256SUMS line 5 is not a SHA-256, a space, a space or '*', and a name")
}
file_link() {
    ln -s /etc/passwd "$1/porumu-0.1-linux-x86_64.tar.gz"
    sums_line "$1" porumu-0.1-linux-x86_64.tar.gz /etc/passwd
    want=("'porumu-0.1-linux-x86_64.tar.gz' is a symbolic link")
}
folder_link() {
    rm -r "$1/sources"
    ln -s /etc "$1/sources"
    write_sums "$1"
    sums_line "$1" sources/passwd /etc/passwd
    want=("'sources' is a symbolic link")
}
unlisted_archive() {
    printf 'changed\n' >"$1/porumu-0.1-linux-x86_64.tar.gz"
    want=("Files that SHA256SUMS does not list, so no one vouches for them: 'porumu-0.1-linux-x86_64.tar.gz'")
}
# The zip changed after the buildinfo was written, and SHA256SUMS written over it.
buildinfo_disagrees() {
    printf 'changed\n' >"$1/porumu-0.1-win64.zip"
    write_sums "$1"
    want=("porumu-0.1.buildinfo gives porumu-0.1-win64.zip a SHA-256 that SHA256SUMS does not")
}
no_signature() {
    signer=
    want=("SHA256SUMS is unsigned" "Only --unsigned checks a folder without a signature")
}
# The buildinfo is the option line's; the stop must come before it is read.
stranger_signs() {
    option_line "$@"
    signer=$base/home-stranger
    want=("SHA256SUMS.asc: FAILED" "The signatures on SHA256SUMS are not verified")
    shun=("buildinfo" "could not read")
}
# Sizes are read before bytes: a listed archive made sparse to a tebibyte is refused at
# once, not hashed for an hour.
sparse_archive() {
    truncate -s 1T "$1/porumu-0.1-win64.zip"
    want=("porumu-0.1-win64.zip is 1099511627776 bytes, over the 268435456 a file of a release may be")
}
# Made sparse to two mebibytes of NULs, and listed with its own sums.
big_buildinfo() {
    truncate -s 2M "$1/porumu-0.1.buildinfo"
    write_sums "$1"
    want=("porumu-0.1.buildinfo is over the 1048576 bytes a buildinfo may be")
}
# More signatures than publishers, each good: refused before gpgv reads one.
many_signatures() {
    local i
    for i in 1 2 3 4 5 6 7 8; do
        sign_sums "$base/home-publisher" "$1"
        mv "$1/SHA256SUMS.asc" "$1/SHA256SUMS.$i.asc"
    done
    want=("The folder holds 9 SHA256SUMS*.asc: a release carries 8 signatures at most")
    shun=("good, by")
}
# A last line without its end, which one reader keeps and another drops: refused.
sums_without_line_end() {
    truncate -s -1 "$1/SHA256SUMS"
    want=("SHA256SUMS does not end with a line end: its last line is not whole")
}
file_archive() {
    args=(--keyring "$base/publisher.asc" --archive "file://$1")
    want=("--archive needs an http or https URL")
}
genuine_signed() {
    want=("SHA256SUMS.asc: good, by $publisher" "$1/SHA256SUMS: verified" "porumu-0.1-source.tar.gz: OK" "sources/qt6-base_6.4.2+dfsg-10.dsc: OK"
        "could not read http://127.0.0.1:9/" "Could not check the release")
}
# The buildinfo's own names, unpinned, from an archive that cannot be read either.
genuine_despite() {
    args+=(--despite-other-packages)
    want=("could not read http://127.0.0.1:9/" "apt could not choose the buildinfo's packages from http://127.0.0.1:9/")
}
genuine_unsigned() {
    signer=
    args+=(--unsigned)
    want=("with --unsigned the folder is trusted as it was handed over" "could not read http://127.0.0.1:9/")
}

# case | --verify's exit status | what makes it
cases=(
    "the option line that ran apt's hook as root|1|option_line"
    "a package name with \$(…)|1|name_substitution"
    "a version with ;|1|version_semicolon"
    "a commit that is not 40 hex digits|1|commit_not_hex"
    "a buildinfo line that is no field|1|no_field"
    "a NUL byte in a buildinfo line|1|nul_byte"
    "a SHA256SUMS name that leaves the folder (../x)|1|leaves_folder"
    "a SHA256SUMS name outside the folder (/etc/passwd)|1|absolute_name"
    "a SHA256SUMS name that is a device (/dev/zero)|1|device_name"
    "a SHA256SUMS name that is a pipe in the folder|1|listed_pipe"
    "a SHA256SUMS line with one space and no marker|1|odd_sums_line"
    "a link to a file in the folder|1|file_link"
    "a link to a folder in the folder|1|folder_link"
    "an archive SHA256SUMS does not list|1|unlisted_archive"
    "the buildinfo's sum of a file disagrees with SHA256SUMS|1|buildinfo_disagrees"
    "no signature, without --unsigned|1|no_signature"
    "a stranger's signature over a hostile buildinfo|1|stranger_signs"
    "a listed archive made sparse to a tebibyte|1|sparse_archive"
    "a buildinfo of two mebibytes|1|big_buildinfo"
    "nine signatures, each good|1|many_signatures"
    "a SHA256SUMS whose last line has no line end|1|sums_without_line_end"
    "an --archive that is a file: URL|2|file_archive"
    "the genuine folder, signed: could not check the archive|4|genuine_signed"
    "the genuine folder, unsigned, with --unsigned: could not check the archive|4|genuine_unsigned"
    "the genuine folder, --despite-other-packages: could not check the archive|4|genuine_despite"
)

# What must stay as it was: the folder (names, types, sizes, times) and build-verify/.
snapshot() { # DIR
    (cd "$1" && find . -printf '%y %p %s %T@\n' | LC_ALL=C sort)
    stat -c '%i %Y' "$repo/build-verify" 2>/dev/null || echo "no build-verify"
}

number=0
for row in "${cases[@]}"; do
    IFS='|' read -r name expect make <<<"$row"
    number=$((number + 1))
    # The folder's path holds what a sed replacement or awk -v would garble.
    dir="$base/case-$number/handed & \\1 |"
    marker=$base/case-$number/marker
    mkdir -p "$dir"
    cp -a "$genuine/." "$dir"
    args=(--keyring "$base/publisher.asc" --archive http://127.0.0.1:9/)
    signer=$base/home-publisher want=() shun=()
    "$make" "$dir" "$marker"
    [ -z "$signer" ] || sign_sums "$signer" "$dir"
    before=$(snapshot "$dir")
    reasons=()
    code=0
    timeout 60 "$verify" "$dir" "${args[@]}" >"$base/said" 2>&1 </dev/null || code=$?
    ((code == expect)) || reasons+=(" exit $code, expected $expect")
    for text in "${want[@]}"; do
        grep -qF -- "$text" "$base/said" || reasons+=(" it does not say '$text'")
    done
    for text in "${shun[@]}"; do
        ! grep -qF -- "$text" "$base/said" || reasons+=(" it says '$text'")
    done
    [ ! -e "$marker" ] || reasons+=(" the hostile line wrote $marker: $(head -c 200 "$marker")")
    roots=$(find "$PORUMU_RELEASE_CACHE" -name '*.tar*' 2>/dev/null)
    [ -z "$roots" ] || reasons+=(" it made a root: $roots")
    [ "$(snapshot "$dir")" = "$before" ] || reasons+=(" the folder or build-verify/ changed")
    ((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 6 "$base/said" | cut -c1-300 | paste -sd'|')")
    report_case "$name" "${reasons[@]}"
    rm -rf "$PORUMU_RELEASE_CACHE"
done

# The folder as named where the command was run: a relative name through release.sh,
# which works from the checkout, and a name ending in a newline beside one without it.
# The hostile one (an unlisted file) must be the one checked.
named=$base/named
mkdir -p "$named/handed" "$named/hostile"$'\n'
cp -a "$genuine/." "$named/handed"
cp -a "$genuine/." "$named/hostile"$'\n'
cp -a "$genuine/." "$named/hostile"
printf 'unlisted\n' >"$named/hostile"$'\n'/porumu-0.1-linux-x86_64.tar.gz
for folder in "$named/handed" "$named/hostile"$'\n' "$named/hostile"; do sign_sums "$base/home-publisher" "$folder"; done
for row in "a folder named relative to where release.sh --verify was run|handed|4|SHA256SUMS: verified" \
    "a folder whose name ends in a newline, beside one without|hostile"$'\n'"|1|Files that SHA256SUMS does not list"; do
    IFS='|' read -r -d '' name folder expect text <<<"$row" || true
    text=${text%$'\n'}
    reasons=()
    code=0
    (cd "$named" && timeout 60 "$repo/scripts/release.sh" --verify "$folder" --keyring "$base/publisher.asc" \
        --archive http://127.0.0.1:9/) >"$base/said" 2>&1 </dev/null || code=$?
    ((code == expect)) || reasons+=(" exit $code, expected $expect")
    grep -qF -- "$text" "$base/said" || reasons+=(" it does not say '$text'")
    ((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 6 "$base/said" | cut -c1-300 | paste -sd'|')")
    report_case "$name" "${reasons[@]}"
    rm -rf "$PORUMU_RELEASE_CACHE"
done

# release.sh in a clean clone of this commit whose dist/ holds a signed release: it
# must keep it, name its files, and start nothing.
clone=$base/clone
git clone -q --shared --no-checkout "$repo" "$clone" && git -C "$clone" -c advice.detachedHead=false checkout -q "$commit"
cp -a "$genuine" "$clone/dist"
sign_sums "$base/home-publisher" "$clone/dist"
before=$(snapshot "$clone/dist")
reasons=()
code=0
timeout 60 "$clone/scripts/release.sh" >"$base/said" 2>&1 </dev/null || code=$?
((code == 1)) || reasons+=(" exit $code, expected 1")
for text in "Refusing to make a release: dist/ holds files" "  SHA256SUMS.asc" "  sources/qt6-base_6.4.2+dfsg-10.dsc"; do
    grep -qF -- "$text" "$base/said" || reasons+=(" it does not say '$text'")
done
[ "$(snapshot "$clone/dist")" = "$before" ] || reasons+=(" dist/ changed")
[ ! -e "$PORUMU_RELEASE_CACHE" ] || reasons+=(" it started on the release cache")
((${#reasons[@]} == 0)) || reasons+=(" it said: $(tail -n 6 "$base/said" | cut -c1-300 | paste -sd'|')")
report_case "release.sh keeps a dist/ that holds a signed release, naming its files" "${reasons[@]}"
exit "$status"
