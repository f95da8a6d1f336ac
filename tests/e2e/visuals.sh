#!/usr/bin/env bash
# On a screen of another depth or visual class, the main window and its box show what they show on
# a 24-bit TrueColor screen, pixel for pixel, once each colour is taken to what that screen shows
# of it: at its first frame, and after a resize and back. The mapping names how:
#   same        every colour as it is (a deep TrueColor visual, the screen's or one on offer, or a
#               PseudoColor colormap with room for each colour)
#   rgb565      each channel to the nearest level of 5, 6 and 5 bits, read back as import reads levels
#   gray        each colour to the gray of its luma, so black and white stay as they are
#   blackwhite  each colour to the nearer of black and white: with --full-colormap, another client
#               holds every free cell of the colormap before the program starts, and the program
#               falls back on the two colours every default colormap holds (on a server without
#               RENDER, which would hold more there)
# The reference run comes first, on a 24-bit screen of its own, so that both see the same fonts.
# usage: visuals.sh <vexmor> <e2e_wm_message> openbox|icewm|nowm [--full-colormap <e2e_fill_colormap>]
#                   same|rgb565|gray|blackwhite <depth> [Xvfb options...]
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"
shift 3 || true
filler=
if [[ ${1:-} == --full-colormap ]]; then
    filler=${2:-}
    require_file "$filler" "the e2e_fill_colormap tool"
    shift 2
fi
mapping=${1:-} depth=${2:-}
shift 2 || fail "usage: visuals.sh <vexmor> <e2e_wm_message> <mode> [--full-colormap <tool>] <mapping> <depth> ..."
case $mapping in same | rgb565 | gray | blackwhite) ;; *) fail "unknown mapping '$mapping'" ;; esac
screen="depth $depth${*:+ $*}${filler:+, its colormap full}"

face=212,208,200 black=0,0,0

# box_settled <file>: the box's pixels, kept in the file, hold its face and its ink, and are the
# same twice in a row.
box_settled() {
    window_pixels "$box" >"$1" || return 1
    sleep 0.1
    window_pixels "$box" >"$1.again" || return 1
    cmp -s "$1" "$1.again" && grep -q " $face\$" "$1" && grep -q " $black\$" "$1"
}

# mapped <reference> <out>: the reference's pixels with each colour taken to what the screen shows.
mapped() {
    awk -v mapping="$mapping" '
        function level(v, bits,   top) { top = 2 ^ bits - 1; return int(int((v * top + 127) / 255) * 255 / top) }
        {
            split($3, c, ",")
            if (mapping == "rgb565") $3 = level(c[1], 5) "," level(c[2], 6) "," level(c[3], 5)
            if (mapping == "gray") { l = int((299 * c[1] + 587 * c[2] + 114 * c[3] + 500) / 1000); $3 = l "," l "," l }
            if (mapping == "blackwhite") {
                to_white = (255 - c[1]) ^ 2 + (255 - c[2]) ^ 2 + (255 - c[3]) ^ 2
                $3 = to_white <= c[1] ^ 2 + c[2] ^ 2 + c[3] ^ 2 ? "255,255,255" : "0,0,0"
            }
            print
        }' "$1" >"$2"
}

# shows <id> <expected>: the window's pixels are those of the file.
shows() { window_pixels "$1" >"$E2E_TMP/shown" && cmp -s "$2" "$E2E_TMP/shown"; }

# differences <expected> <shown>: how many pixels differ, and the first few.
differences() {
    awk 'NR == FNR { want[$1, $2] = $3; next }
         want[$1, $2] != $3 {
             if (++wrong <= 3) first = first sprintf(" (%d,%d) is %s, want %s;", $1, $2, $3, want[$1, $2])
         }
         END { printf "%d pixels differ:%s", wrong, first }' "$1" "$2"
}

# expect_shows <what> <id> <reference>: waits until the window shows the mapped reference.
expect_shows() {
    local what=$1 id=$2 expected=$E2E_TMP/expected
    mapped "$3" "$expected"
    wait_until 5000 shows "$id" "$expected" ||
        fail "$what on the screen of $screen, next to the 24-bit run: $(differences "$expected" "$E2E_TMP/shown")"
    ok "$what: $(wc -l <"$expected") pixels as in the 24-bit run, mapped $mapping"
}

# The reference: the window and its box on a 24-bit TrueColor screen.
start_main_window "$program" "$wm_message" "$mode"
wait_client_frame "the first frame on the 24-bit screen"
window_pixels "$window" >"$E2E_TMP/window.24"
open_box
wait_until 5000 box_settled "$E2E_TMP/box.24" || fail "the box on the 24-bit screen never showed its face and text"
close_box "$wm_message"
close_main_window "$wm_message"
stop_all

if [[ -n $filler ]]; then
    start_desktop "$mode" "$wm_message" "$depth" "$@"
    "$filler" >"$E2E_TMP/filled" 2>"$E2E_TMP/filler.err" &
    E2E_PIDS+=("$!")
    wait_until 5000 test -s "$E2E_TMP/filled" ||
        fail "no client took the free cells of the colormap: $(cat "$E2E_TMP/filler.err")"
    ok "another client holds the $(cat "$E2E_TMP/filled") free cells of the colormap"
    show_main_window "$program"
    expect_placement "$window" "$mode" "100 100 400 300"
else
    start_main_window "$program" "$wm_message" "$mode" "$depth" "$@"
fi
ok "the window's visual: $(xwininfo -id "$window" | awk '/Visual Class:/ {c = $3} /Depth:/ {d = $2} END {print c, d}')"
expect_shows "the main window" "$window" "$E2E_TMP/window.24"
# A step of a drag and back, whose frames are drawn again at each size.
read -r _ _ width height <<<"$(native_geometry "$window")"
xdotool windowsize "$window" $((width + 20)) $((height + 15))
stepped() { [[ $(native_geometry "$window" | cut -d' ' -f3,4) == "$((width + 20)) $((height + 15))" ]]; }
wait_until 5000 stepped || fail "a step of a drag to $((width + 20))x$((height + 15)): $(native_geometry "$window")"
xdotool windowsize "$window" "$width" "$height"
expect_shows "the main window, after a step of a drag and back" "$window" "$E2E_TMP/window.24"
open_box
expect_shows "the box" "$box" "$E2E_TMP/box.24"
close_box "$wm_message"
close_main_window "$wm_message"
