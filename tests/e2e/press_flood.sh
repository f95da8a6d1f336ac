#!/usr/bin/env bash
# A flood of left presses on the main window while its message box is open: the disabled window
# drops them all, so there is one box throughout, and none comes back once it is dismissed.
# usage: press_flood.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"
presses=300

start_main_window "$program" "$wm_message" "$mode"

# Boxes are the windows titled with the program's name.
box_count() { xdotool search --name '^vexmor$' 2>/dev/null | grep -c . || true; }

read -r x y width height <<<"$(native_geometry "$window")"
open_box $((width / 2)) $((height / 2))

# A corner of the client area that the box, centred on the window, leaves uncovered.
xdotool mousemove $((x + 20)) $((y + height - 20))
read -r bx by bw bh <<<"$(outer_geometry "$box")"
((x + 20 < bx || y + height - 20 >= by + bh)) || fail "the box $bx $by $bw $bh covers the corner of the window"
started=$(now_ms)
xdotool click --repeat "$presses" --delay 5 1
elapsed=$(($(now_ms) - started))
"$wm_message" ping "$window" 2000 || fail "no answer to a ping after the presses"
[[ $(box_count) == 1 ]] || fail "after $presses presses there are $(box_count) boxes, want 1"
program_window_count_is 2 || fail "after $presses presses the program has $(program_windows | grep -c .) windows, want 2"
ok "$presses presses in $elapsed ms while the box is open: still one box"

wait_focus "$box"
xdotool key Return
wait_until 5000 program_window_count_is 1 || fail "Enter did not dismiss the box"
# Whatever press was still queued would open its box now.
sleep 1
"$wm_message" ping "$window" 2000 || fail "no answer to a ping after the box closed"
[[ $(box_count) == 0 ]] || fail "$(box_count) boxes came back after the first was dismissed"
program_window_count_is 1 || fail "the program has $(program_windows | grep -c .) windows after the box closed, want 1"
ok "no box comes back after the box is dismissed"

close_main_window "$wm_message"
