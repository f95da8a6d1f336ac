#!/usr/bin/env bash
# While the box is open the main window takes no presses but still paints: moved away, the box
# leaves the main window's former pixels behind. Presses outside the client area, on the client
# edge or (under openbox) on the title bar, open no box.
# usage: box_repaint.sh <vexmor> <e2e_wm_message> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_main_window "$program" "$wm_message" "$mode"
read -r x y width height <<<"$(native_geometry "$window")"

reference=$E2E_TMP/reference.png shot=$E2E_TMP/window.png
wait_greeting_painted "$window" "$width" "$reference"

# no_box_after <what> [windows open]: the press just made opened nothing (the program has handled
# it by the time it answers a ping and half a second has passed).
no_box_after() {
    "$wm_message" ping "$window" 2000 || fail "no answer to a ping after $1"
    ! wait_until 500 program_window_count_is_at_least $((${2:-1} + 1)) || fail "$1 opened a box"
    ok "$1 opens nothing"
}

# Presses outside the client area: the client edge, and the manager's title bar.
xdotool mousemove $((x + 1)) $((y + 100)) click 1
no_box_after "a press on the client edge"
if [[ $mode == openbox ]]; then
    read -r ox oy _ _ <<<"$(outer_geometry "$window")"
    read -r _ _ title_height _ <<<"$(frame_extents "$window")"
    xdotool mousemove $((ox + 80)) $((oy + title_height / 2)) click 1
    no_box_after "a press on the title bar"
    xdotool mousemove $((x + 200)) $((y + 150))  # away from the frame before the next press
fi

open_box

# The box lies over the middle of the main window, and there the screen shows the box.
read -r bx by bw bh <<<"$(native_geometry "$box")"
((bx > x && by > y && bx + bw < x + width && by + bh < y + height)) ||
    fail "the box at $(native_geometry "$box") is not over the main window at $x $y $width $height"
box_shown() {
    snapshot "$window" "$shot" && [[ $(image_colour_at "$shot" $((bx - x + 2)) $((by - y + 2))) == 212,208,200 ]]
}
wait_until 5000 box_shown || fail "the screen does not show the box over the main window"
# Around the box's frame, the main window is as it was.
read -r fx fy fw fh <<<"$(outer_geometry "$box")"
around_box="$((fx - x)) $((fy - y)) $fw $fh"
whitened "$reference" "$E2E_TMP/reference_around.png" "$around_box"
whitened "$shot" "$E2E_TMP/around.png" "$around_box"
around=$(differing_pixels "$E2E_TMP/reference_around.png" "$E2E_TMP/around.png" 0 0 "$width" "$height")
[[ $around == 0 ]] || fail "with the box open, $around pixels of the main window around it differ from before"
ok "with the box open, the main window around it is as before"

xdotool mousemove $((x + 20)) $((y + 100)) click 1
no_box_after "a press on the main window while the box is open" 2

# Moved off the main window, the box uncovers it: the same pixels as before it opened.
xdotool windowmove "$box" 700 600
box_moved_off() {
    local nx ny
    read -r nx ny _ _ <<<"$(outer_geometry "$box")"
    ((nx >= x + width || ny >= y + height))
}
wait_until 5000 box_moved_off || fail "the box did not move away: $(outer_geometry "$box")"
as_before() {
    snapshot "$window" "$shot" && [[ $(differing_pixels "$reference" "$shot" 0 0 "$width" "$height") == 0 ]]
}
wait_until 5000 as_before ||
    fail "where the box was, $(differing_pixels "$reference" "$shot" 0 0 "$width" "$height") pixels differ from before"
ok "the box moved to $(outer_geometry "$box"); the main window shows its former pixels"
keep_screen "box_moved_$mode"
program_window_count_is 2 || fail "the box went away when it was moved"

close_box "$wm_message"
close_main_window "$wm_message"
