#!/usr/bin/env bash
# Runs the real porumu.exe from the Windows zip under Wine, as a player would: unpacked
# into an empty folder, nothing else on the path. Checks that the window appears,
# places a skill, saves the deck through the file dialog and compares the file's
# bytes, answers the replace question, clears the deck, loads the file back and saves
# it again. Screenshots for a person to look at go to OUT_DIR.
#   smoke.sh ZIP OUT_DIR        (needs DISPLAY and WINEPREFIX set; test.sh sets both)
set -euo pipefail
# wine_env: how every Wine run here starts.
source "$(dirname "$0")/common.sh"
zip_file=$1 out_dir=$2
: "${DISPLAY:?an X server is needed}" "${WINEPREFIX:?a Wine prefix is needed}"

# The sample catalogue's first attack skill is 念弾, shown first at start-up. Decks
# are saved sorted, in code page 932 with CR LF: 念弾's copies ("念弾 *2"), then the
# rest as the filler ("アジエル粒子 *28").
expected_two=$(printf '\x94\x4f\x92\x65 *2\r\n\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71 *28\r\n' | od -An -tx1)
expected_three=$(printf '\x94\x4f\x92\x65 *3\r\n\x83\x41\x83\x57\x83\x47\x83\x8b\x97\xb1\x8e\x71 *27\r\n' | od -An -tx1)

step_timeout=60
work=$(mktemp -d)
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "smoke: FAIL: $*" >&2
    shot failure
    [ -f "$work/program.log" ] && sed 's/^/  program: /' "$work/program.log" >&2
    exit 1
}

shot() {
    if command -v xwd >/dev/null && command -v pnmtopng >/dev/null; then
        xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$out_dir/smoke-$1.png" 2>/dev/null || true
    fi
}

wait_until() {
    local deadline=$((SECONDS + step_timeout))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.3
    done
}

program_windows() { xdotool search --onlyvisible --class 'porumu\.exe' 2>/dev/null | sort; }

main_window=
find_main_window() {
    local windows
    windows=$(program_windows)
    [ "$(printf '%s\n' "$windows" | grep -c .)" -eq 1 ] || return 1
    main_window=$windows
}

# Wine draws no frame of its own when a window manager is expected to, so the X window
# may be the client area alone or include Wine's borders: find the client's corner.
client_x=0 client_y=0
find_client_origin() {
    local w h
    eval "$(xdotool getwindowgeometry --shell "$main_window" | grep -E '^(WIDTH|HEIGHT)=')"
    w=$WIDTH h=$HEIGHT
    ((w >= client_width && h >= client_height)) ||
        fail "window is ${w}x${h}, smaller than the ${client_width}x${client_height} client area"
    client_x=$(((w - client_width) / 2))
    client_y=$((h - client_height - client_x))
}

click() { # x y [button]
    xdotool mousemove --window "$main_window" $((client_x + $1)) $((client_y + $2)) click "${3:-1}"
    sleep 0.3
}

other_window=
find_other_window() { # windows to ignore besides the main one...
    local ignore=("$main_window" "$@")
    other_window=$(program_windows | grep -vxF -f <(printf '%s\n' "${ignore[@]}") | head -n1)
    [ -n "$other_window" ]
}
only_main_window() { [ "$(program_windows)" = "$main_window" ]; }
# Not grep -q, which could end the pipe early and fail it under pipefail.
window_gone() { ! program_windows | grep -xF "$1" >/dev/null; }

# Xvfb runs no window manager, so the keyboard goes to the window under the pointer:
# keys meant for a dialog are typed with the pointer resting on it.
wait_for_other_window() { # what [windows to ignore...]
    local what=$1
    shift
    wait_until find_other_window "$@" || fail "no $what appeared"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$other_window" | grep -E '^WIDTH=')"
    xdotool mousemove --window "$other_window" $((WIDTH / 2)) 4
    sleep 0.3
}

# Opens the file dialog with a button, replaces whatever the file name field holds
# with the file's full Windows path, and presses Return. Sets dialog.
dialog=
file_dialog() { # button_x button_y path what
    click "$1" "$2"
    wait_for_other_window "$4 dialog"
    dialog=$other_window
    xdotool key End shift+Home BackSpace
    xdotool type --delay 20 "Z:${3//\//\\}"
    xdotool key Return
}

use_file_dialog() { # button_x button_y path what
    file_dialog "$@"
    wait_until only_main_window || fail "the $4 dialog did not close, or left a window open"
}

bytes_of() { od -An -tx1 "$1"; }
file_holds() { [ -f "$1" ] && [ "$(bytes_of "$1")" = "$2" ]; }

check_deck_file() { # path expected what
    wait_until test -f "$1" || fail "$3: no deck file was written"
    wait_until file_holds "$1" "$2" || {
        echo "expected:" >&2; echo "$2" >&2
        echo "got:" >&2; bytes_of "$1" >&2
        fail "$3: the deck file's bytes are wrong"
    }
    echo "smoke: $3: $(basename "$1") has the expected CP932 CR LF bytes"
}

# The client area's size (client_width, client_height) and the positions of the
# controls the run uses, from the window's layout table: list_first_row, slot3 to
# slot5, save_button, load_button and clear_button, each an array of x and y.
g++ -std=c++20 -I"$win_dir/../.." "$win_dir/click_points.cpp" -o "$work/click_points" ||
    fail "cannot build the click points tool"
eval "$("$work/click_points")"

# Unpacked into an empty folder; started from another folder, as Explorer would not,
# so that skill.txt must be found beside the program rather than in the working folder.
mkdir -p "$work/unpacked" "$work/decks" "$out_dir"
unzip -q "$zip_file" -d "$work/unpacked"
exe=$work/unpacked/porumu/porumu.exe
[ -f "$exe" ] || fail "the zip has no porumu/porumu.exe"

# The icon Explorer shows: the executable's first icon group, 32 x 32.
wrestool -x --type=group_icon "$exe" -o "$work/icon.ico" 2>/dev/null || true
icotool -l "$work/icon.ico" 2>/dev/null | grep -- '--width=32 --height=32' >/dev/null ||
    fail "porumu.exe has no 32x32 icon resource"
echo "smoke: porumu.exe carries a 32x32 icon resource"

(
    cd "$work"
    unset WINEPATH
    exec env "${wine_env[@]}" wine "$exe"
) >"$work/program.log" 2>&1 &
program_pid=$!

wait_until find_main_window || fail "the program's window did not appear"
find_client_origin
name=$(xdotool getwindowname "$main_window")
[ "$name" = "ぽるむ" ] || fail "window title is '$name'"
echo "smoke: the window appeared, titled ぽるむ"
sleep 2
shot start

click "${list_first_row[@]}"
click "${slot3[@]}" 1
click "${slot4[@]}" 3
shot placed

deck1=$work/decks/deck1.txt
use_file_dialog "${save_button[@]}" "$deck1" save
check_deck_file "$deck1" "$expected_two" "save two copies"
shot saved

# A third copy, saved over the same file: the program asks first (Qt's buttons, in
# Japanese from qtbase_ja.qm), and Return takes the default, yes.
click "${slot5[@]}" 2
file_dialog "${save_button[@]}" "$deck1" save
wait_for_other_window "replace question" "$dialog"
sleep 2 # drawn by then, for the screenshot
shot replace-question
xdotool key Return
wait_until only_main_window || fail "the replace question did not close"
check_deck_file "$deck1" "$expected_three" "save three copies over it"

click "${clear_button[@]}"
shot cleared
use_file_dialog "${load_button[@]}" "$deck1" load
sleep 1
shot loaded

deck2=$work/decks/deck2.txt
use_file_dialog "${save_button[@]}" "$deck2" save
check_deck_file "$deck2" "$expected_three" "load it, then save"

echo "smoke: passed"
