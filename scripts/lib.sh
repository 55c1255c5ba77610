# The shell library every script of ぽるむ sources (scripts/, bench/, fuzz/ and
# packaging/windows/): the Debian 12 packages each task needs and how they are
# installed, and a private X server.
#   source "$repo/scripts/lib.sh"
# Defines functions and nothing else; it neither changes directory nor sets options.

# The page of Debian's snapshot archive that keeps source package NAME at VERSION,
# for a release whose sources Debian's archive no longer serves.
snapshot_page() { # NAME VERSION
    echo "https://snapshot.debian.org/package/$1/$2/"
}

# Runs a command as root: directly when this is root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# A word a shell reads back as WORD, spaces, quotes and all: for commands handed over
# as one string (Ninja's compile lines, mmdebstrap's hooks).
sh_quote() { # WORD
    printf "'%s'" "${1//\'/\'\\\'\'}"
}

# The packages of one task, as one line of names.
packages_for() { # GROUP
    case $1 in
        # Compile and run ぽるむ: Qt's translations give its own dialogs and buttons in
        # Japanese; IPA Gothic is a Japanese face that fits the 15-pixel slots.
        build) echo cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev \
                    qt6-translations-l10n fonts-ipafont-gothic ;;
        # The whole suite: the end-to-end test's own X server and the tools that drive
        # it; mount for the save tests' full disk and mount point, in namespaces of
        # their own (a minimal Debian has unshare but not mount).
        test) echo xvfb xdotool x11-utils xauth mount ;;
        # libFuzzer and clang's sanitizer runtimes.
        fuzz) echo clang libclang-rt-14-dev ;;
        # Google Benchmark, and Xlib for the start-up timer.
        bench) echo libbenchmark-dev libx11-dev xvfb ;;
        # What cross-builds the Windows Qt: the MinGW compiler (with its binutils and
        # mingw-w64's headers and start-up code), the host Qt, whose moc and rcc the cross
        # build runs and whose version the Windows Qt is built from, and dpkg-dev, which
        # fetches Debian's source and reads its date. Qt's cache key covers every one
        # of these and what they depend on, at their exact versions.
        windows-qt) echo cmake ninja-build dpkg-dev patch qt6-base-dev qt6-base-dev-tools \
                         g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev ;;
        # Cross-building for Windows and packing the zip, besides the Windows Qt: its
        # translations give qtbase_ja.qm; Wine runs the icon tool at build time; zip and
        # strip-nondeterminism pack the zip; Debian's python3 reads it back.
        windows-build) echo "$(packages_for windows-qt)" qt6-translations-l10n wine wine64 python3 \
                            zip strip-nondeterminism ;;
        # The Windows tests: an X server for Wine, xdotool and xwininfo to drive and find
        # the window, a Japanese face for Wine, icoutils to read the icon back, pefile to
        # read the version resource back, xwd and pnmtopng for screenshots, and the host
        # compiler for the tool that reads the click points from the layout table.
        windows-test) echo g++ xvfb xdotool x11-utils xauth fonts-ipafont-gothic \
                           icoutils unzip python3 python3-pefile x11-apps netpbm ;;
        # The release's checks: git exports the commit; zip, strip-nondeterminism and
        # unzip pack and unpack the archives, Debian's python3 reads them back; reprotest
        # builds the commit twice, varied (through sudo as another user, faketime for
        # the clock, a Japanese locale from locales), and diffoscope says where two
        # builds differ; MinGW's strip and its C++ runtime DLL show a PE file's header
        # time, and its compiler makes the programs whose imports are checked; gpg signs
        # throwaway sums and gpgv checks them; mmdebstrap makes a small build root, and
        # uidmap lets a user other than root rebuild in it (mmdebstrap's unshare mode),
        # and bubblewrap runs the build in it, a root it cannot leave.
        release-check) echo git python3 zip strip-nondeterminism unzip reprotest diffoscope-minimal \
                            gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 gcc-mingw-w64-x86-64-posix-runtime \
                            sudo faketime locales gpg gpgv gpg-agent mmdebstrap uidmap bubblewrap ;;
        # The release itself, besides the build and windows-build groups (whose dpkg-dev
        # also fetches the sources the licences ask for): git exports the commit, and
        # diffoscope says where a rebuild differs from the release it checks. The
        # three are what the build root holds (scripts/build-root.sh).
        release) echo git diffoscope-minimal ;;
        *) echo "unknown package group: $1" >&2; return 2 ;;
    esac
}

# The packages of the named groups that are not installed, one a line.
missing_packages() { # GROUP...
    local group names p
    for group in "$@"; do
        names=$(packages_for "$group") || return
        for p in $names; do
            dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
        done
    done
}

# Installs the packages of the named groups that are missing.
install_packages() { # GROUP...
    local list missing
    list=$(missing_packages "$@") || return
    mapfile -t missing < <(grep . <<<"$list")
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Every installed Debian package that can reach what the named groups build, with its
# exact version, one "name (= version)" a line: the groups' packages, build-essential
# and everything they depend on, as dpkg-genbuildinfo finds them from dpkg. It holds
# nothing of the machine but its packages, so two machines with the same packages
# print the same lines.
installed_build_depends() { # GROUP...
    local dir group names=()
    for group in "$@"; do
        names+=($(packages_for "$group")) || return
    done
    dir=$(mktemp -d) || return
    mkdir "$dir/debian"
    {
        echo "Source: porumu"
        echo "Build-Depends: $(printf '%s\n' "${names[@]}" | LC_ALL=C sort -u | paste -sd, | sed 's/,/, /g')"
        echo
        echo "Package: porumu"
        echo "Architecture: any"
    } >"$dir/debian/control"
    printf 'porumu (0) unstable; urgency=low\n\n  * -\n\n -- - <->  Thu, 01 Jan 1970 00:00:00 +0000\n' \
        >"$dir/debian/changelog"
    # dpkg-genbuildinfo wants an artefact to describe; an empty one stands in.
    echo "porumu_0_all.deb - -" >"$dir/debian/files"
    : >"$dir/porumu_0_all.deb"
    (cd "$dir" && dpkg-genbuildinfo --build=any -u. -O"$dir/out" >/dev/null) &&
        buildinfo_packages "$dir/out"
    local status=$?
    rm -rf "$dir"
    return "$status"
}

# The packages a .buildinfo file lists, one "name (= version)" a line; with --rest,
# every other line of the file instead.
buildinfo_packages() { # FILE [--rest]
    awk -v rest="${2:-}" '/^Installed-Build-Depends:/ { on = 1; next }
        on && /^ / { if (!rest) { sub(/^ /, ""); sub(/,$/, ""); print } next }
        { on = 0; if (rest) print }' "$1"
}

# One line for a case of a check script: "ok    CASE" when no reason is given, else
# "FAIL  CASE: REASON; ..." and the caller's status set to 1.
report_case() { # CASE [REASON]...
    local name=$1
    shift
    if (($# == 0)); then
        echo "ok    $name"
    else
        local IFS=';'
        echo "FAIL  $name:$*"
        status=1
    fi
}

# Removes the folder BASE of a check that signs with throwaway keys, after ending the
# gpg-agent of each GnuPG home in it (BASE/home-*), which would outlive the check.
remove_gpg_scratch() { # BASE
    local home
    for home in "$1"/home-*; do
        if [[ -d $home ]]; then GNUPGHOME=$home gpgconf --kill all || true; fi
    done
    rm -rf "$1"
}

# Starts Xvfb on a display no one uses (it picks the number itself), with no window
# manager and 96 dots per inch; exports DISPLAY and sets xvfb_pid. Stop it with
# `kill "$xvfb_pid"`.
start_xvfb() { # [WIDTHxHEIGHTxDEPTH]
    local screen=${1:-1024x768x24} fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -nolisten tcp -screen 0 "$screen" -dpi 96 3>"$fifo" >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 30 display <"$fifo" || { rm -f "$fifo"; echo "Xvfb did not start" >&2; return 1; }
    rm -f "$fifo"
    export DISPLAY=:$display
}

# The time of COMMIT of REPO, in seconds: the time every archive and binary of its
# release carries.
commit_time() { # REPO COMMIT
    git -C "$1" log -1 --format=%ct "$2"
}

# SOURCE_DATE_EPOCH when the caller set it, else the time of the commit checked out in
# REPO.
source_date_epoch() { # REPO
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif git -C "$1" rev-parse --verify -q HEAD >/dev/null 2>&1; then
        commit_time "$1" HEAD
    else
        echo "$1 is no git checkout: set SOURCE_DATE_EPOCH to the commit's time in seconds" >&2
        return 1
    fi
}

# One field of /etc/os-release (ID, VERSION_ID, VERSION_CODENAME), or nothing.
os_release() { # FIELD
    (. /etc/os-release 2>/dev/null && printf '%s\n' "${!1:-}")
}

# Fails, saying why, unless this is Debian 12 on amd64: a release's bytes are those of
# Debian 12's packages, and its Linux folder is for x86_64.
require_debian_12() {
    local id version arch
    id=$(os_release ID)
    version=$(os_release VERSION_ID)
    arch=$(dpkg --print-architecture 2>/dev/null || true)
    if [ "$id" != debian ] || [ "$version" != 12 ] || [ "$arch" != amd64 ]; then
        echo "A release is made and checked on Debian 12 for amd64; this is ${id:-an unknown system} ${version:-?} for ${arch:-?}." >&2
        return 1
    fi
}

# Writes DIR/SHA256SUMS: the SHA-256 of every other file of DIR but its signatures
# (SHA256SUMS*), by path, sorted bytewise, as sha256sum writes it.
write_sums() { # DIR
    (cd "$1" && find . -type f ! -name 'SHA256SUMS*' -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
}

# Debian's archive and its security archive.
debian_archives=(http://deb.debian.org/debian http://deb.debian.org/debian-security)
# The keys apt trusts the archives by, and no other key the host's apt may trust: the
# same path on the host (where mmdebstrap's own apt reads the lines) and in the root
# (where the root's apt, which depends on Debian's keyring package, reads them).
debian_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# The apt lines that take bookworm from each archive, trusting Debian's keyring alone:
# one whose path has a part named debian-security (Debian's, or a snapshot of it:
# .../debian-security/20261213T000000Z) serves bookworm-security, any other bookworm
# and bookworm-updates. --frozen, which the caller gives for a snapshot or an archive
# named by hand, has apt accept Release files past their Valid-Until date, as a
# snapshot or a copy of one has.
archive_lines() { # [--frozen] TYPE URL...
    local options="signed-by=$debian_keyring" type url suite
    if [ "$1" = --frozen ]; then
        options+=" check-valid-until=no"
        shift
    fi
    type=$1
    shift
    for url; do
        url=${url%/}
        if [[ $url == */debian-security || $url == */debian-security/* ]]; then
            echo "$type [$options] $url bookworm-security main"
        else
            for suite in bookworm bookworm-updates; do
                echo "$type [$options] $url $suite main"
            done
        fi
    done
}

# The package groups a release is built with: the buildinfo lists them and all they
# depend on.
release_groups=(build windows-build release)
# Where a release's run works in its build root, the same on every machine: the
# commit, its tree, its build, the source packages, HOME (scripts/build-root.sh).
root_base=/srv/porumu
# The PATH of every command in a root, whatever the caller's.
root_path=/usr/sbin:/usr/bin:/sbin:/bin

# git archive of COMMIT in REPO, the same whatever the caller's git configuration: it
# archives from a fresh clone, which holds none of REPO's .git/info/attributes nor its
# config, and reads neither the user's nor the system's git config. So the archive is
# the one a plain `git archive` gives with no configuration at all.
git_export() { # REPO COMMIT ARCHIVE-ARGS...
    local repo=$1 commit clone status
    commit=$(git -C "$repo" rev-parse --verify -q "$2^{commit}") || { echo "$repo has no commit $2" >&2; return 1; }
    shift 2
    clone=$(mktemp -d) || return
    (
        export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
        git clone -q --no-checkout --shared "$repo" "$clone/repo" &&
            git -C "$clone/repo" archive "$@" "$commit"
    )
    status=$?
    rm -rf "$clone"
    return "$status"
}

# The first file inside two archives that differs, as diffoscope's text report names
# it: the first file entry that holds no other file entry (not a tar inside a gzip).
# diffoscope's own listings (a tool's output "... {}", "file list") are no files, and
# may sit under a file as well as beside it.
first_difference() { # REPORT
    awk '
        function strip(prefix) {
            if (substr(line, 1, length(prefix)) != prefix) return 0
            line = substr(line, length(prefix) + 1)
            return 1
        }
        {
            line = $0
            depth = 0
            while (strip("│ ")) depth++
            if (!strip("├── ")) next
            if (line ~ /\{\}|^file list$|^filetype from|^\+\+\+ |^--- /) next
            # A file no deeper than the one kept: the kept one holds no file.
            if (kept != "" && depth <= kept_depth) { print kept; found = 1; exit }
            kept = line
            kept_depth = depth
        }
        END { if (!found && kept != "") print kept }' "$1"
}

# The project's version, as CMake read it from project() into BUILD_DIR: the one
# number the readme, the exe's version resource and every archive's name carry.
porumu_version() { # BUILD_DIR
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt")
    [ -n "$version" ] || { echo "no project version in $1/CMakeCache.txt" >&2; return 1; }
    echo "$version"
}
