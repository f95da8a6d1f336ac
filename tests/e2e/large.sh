#!/usr/bin/env bash
# A window as large as a desktop of several screens, and a program short of memory.
# usage: large.sh <vexmor> <e2e_wm_message> <e2e_stress> openbox|nowm paint|memory [depth [Xvfb options...]]
#   paint   on a 12000x2200 screen, the window made 11800x2100 shows the window's colour right of
#           column 8192, and the greeting centred on the whole window, and so does a step of a drag
#           from there, with the program's memory below half the window's pixels: its fills are
#           the server's to do
#   memory  with 100 MiB of address space: a 3500x3500 window, whose pixels fit but not twice,
#           is painted to its right edge; a window made 8192x8192 keeps its last picture, the
#           program says so once on stderr, goes on answering, and ends with 0 when closed
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message stress mode -- "$@"
what=${5:-}
depth=${6:-24}
xvfb_options=("${@:7}")

size_is() { [[ $(native_geometry "$1" | cut -d' ' -f3,4) == "$2 $3" ]]; }

# resize_to <width> <height>: as a user's drag would, and waits until the window has that size.
resize_to() {
    "$stress" resize "$window" 1 "$1" "$2" || fail "could not resize the window to $1x$2"
    wait_until 5000 size_is "$window" "$1" "$2" || fail "the window is $(native_geometry "$window"), not $1x$2"
}

# part_shot <file> <x> <y> <width> <height>: that part of the window, as the screen shows it.
part_shot() {
    local wx wy
    read -r wx wy _ <<<"$(native_geometry "$window")"
    import -window root -crop "$4x$5+$((wx + $2))+$((wy + $3))" +repage "$1" 2>/dev/null
}

# The program's memory in use, in KiB.
resident_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$PROGRAM_PID/status"; }

# The window's colour right of 8192, ink only in the greeting, centred to within a pixel.
wide_window_painted() {
    local w x _ width
    read -r _ _ w _ <<<"$(native_geometry "$window")"
    part_shot "$E2E_TMP/right.png" 8200 60 $((w - 8210)) 1980 || return 1
    [[ $(image_colours "$E2E_TMP/right.png" 0 0 $((w - 8210)) 1980) == 255,255,255 ]] || return 1
    part_shot "$E2E_TMP/band.png" 0 1000 "$w" 100 || return 1
    read -r x _ width _ <<<"$(ink_box "$E2E_TMP/band.png" 0 0 "$w" 100)"
    [[ -n $width ]] && (((2 * x + width - w) ** 2 <= 4))
}

case $what in
    paint)
        start_desktop "$mode" "$wm_message" "$depth" -screen 0 "12000x2200x$depth" "${xvfb_options[@]}"
        show_main_window "$program"
        resize_to 11800 2100
        wait_until 5000 wide_window_painted ||
            fail "right of 8192: $(image_colours "$E2E_TMP/right.png" 0 0 3590 1980 | head -n 3 | tr '\n' ' ')," \
                "greeting ink $(ink_box "$E2E_TMP/band.png" 0 0 11800 100) in a window 11800 wide"
        ok "an 11800x2100 window is painted to its right edge, the greeting centred on it"
        resize_to 11790 2096
        wait_until 5000 wide_window_painted || fail "after a step to 11790x2096, the window is not painted whole"
        window_kib=$((11790 * 2096 * 4 / 1024))
        (($(resident_kib) * 2 < window_kib)) ||
            fail "the program holds $(resident_kib) KiB, for a window of $window_kib KiB of pixels"
        ok "a step of a drag to 11790x2096 is painted whole, the program holding $(resident_kib) KiB"
        resize_to 500 400
        wait_client_frame "made small after 11800x2100"
        close_main_window "$wm_message"
        ;;
    memory)
        start_desktop "$mode" "$wm_message" "$depth" -screen 0 "8192x8192x$depth" "${xvfb_options[@]}"
        show_main_window bash -c 'ulimit -v 102400 && exec "$0"' "$program"
        resize_to 3500 3500
        right_column_painted() {
            part_shot "$E2E_TMP/column.png" 3490 60 4 3380 &&
                [[ $(image_colours "$E2E_TMP/column.png" 0 0 4 3380) == 255,255,255 ]]
        }
        wait_until 5000 right_column_painted ||
            fail "3500x3500: $(image_colours "$E2E_TMP/column.png" 0 0 4 3380 | head -n 3 | tr '\n' ' ')at its right edge"
        ok "a 3500x3500 window is painted to its right edge"
        resize_to 8192 8192
        "$wm_message" ping "$window" 5000 || fail "the program does not answer after the resize"
        program_running || fail "the program ended when its window became 8192x8192"
        grep -q 'no room for the pixels of a window of 8192 x 8192' "$E2E_TMP/program.err" ||
            fail "the program did not say that the window's pixels could not be had"
        resize_to 500 400
        "$wm_message" ping "$window" 5000 || fail "the program does not answer after the window became small"
        wait_client_frame "made small again after the failure"
        (($(grep -c 'no room' "$E2E_TMP/program.err") == 1)) || fail "the failure was told more than once"
        ok "short of memory for an 8192x8192 window, the program goes on and paints it once it is small"
        close_main_window "$wm_message"
        ;;
    *) fail "unknown case '$what' (paint or memory)" ;;
esac
