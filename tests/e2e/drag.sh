#!/usr/bin/env bash
# The user drags the main window's corner: 30 resizes, one after another, as a drag makes them.
# The program ends right (the greeting centred in the final client area, the banner and the rule
# in place, nothing else but background) and has held no shared-memory segment: its fills go to
# the server as fills and its texts as plain images, so the system's table of segments shows none.
# usage: drag.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"
require_tools convert import

start_main_window "$program" "$wm_message" "$mode"

edge=2  # the sunken client edge, inside the window on every side
shot=$E2E_TMP/window.png rest=$E2E_TMP/rest.png

# The program's segments now, "shmid size" a line, from the kernel's table: a segment removed at
# once is listed there for as long as a process has it attached.
program_segments() { awk -v pid="$PROGRAM_PID" 'NR > 1 && $5 == pid { print $2, $4 }' /proc/sysvipc/shm; }

native_size_is() { [[ $(native_geometry "$window" | cut -d' ' -f3,4) == "$1 $2" ]]; }

# client_area_fault <greeting size>: what is wrong with the window as it is now; nothing when all is right.
client_area_fault() {
    local w h cw ch gx gy gw gh dx dy others
    read -r _ _ w h <<<"$(native_geometry "$window")"
    snapshot "$window" "$shot" || { echo "no screenshot of the window"; return; }
    cw=$((w - 2 * edge)) ch=$((h - 2 * edge))
    local banner greeting rule="$((edge + 25)) $((edge + 50)) 235 1"
    banner=$(ink_box "$shot" $edge $edge "$cw" 50)
    [[ -n $banner ]] || { echo "no banner"; return; }
    # shellcheck disable=SC2086  # x y width height
    [[ $(image_colours "$shot" $rule) == 0,0,0 ]] || { echo "no rule on client row 50"; return; }
    greeting=$(ink_box "$shot" $edge $((edge + 56)) "$cw" $((ch - 56)))
    read -r gx gy gw gh <<<"$greeting"
    [[ "$gw $gh" == "$1" ]] || { echo "ink below the rule is '$greeting', the greeting is $1"; return; }
    dx=$((2 * (gx - edge) + gw - cw)) dy=$((2 * (gy - edge) + gh - ch))  # twice the centre's offset
    ((dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4)) ||
        { echo "greeting at ($((gx - edge)),$((gy - edge))) ${gw}x$gh is off the centre of ${cw}x$ch"; return; }
    whitened "$shot" "$rest" "$banner" "$rule" "$greeting"
    others=$(image_colours "$rest" $edge $edge "$cw" "$ch" | paste -sd' ')
    [[ $others == 255,255,255 ]] || echo "besides banner, rule and greeting the client area holds $others"
}
client_area_right() { [[ -z $(client_area_fault "$greeting_size") ]]; }

read -r _ _ width height <<<"$(native_geometry "$window")"
greeting_below_rule() {
    snapshot "$window" "$shot" && [[ -n $(ink_box "$shot" $edge $((edge + 56)) $((width - 2 * edge)) 100) ]]
}
wait_until 5000 greeting_below_rule || fail "no greeting was painted"
greeting_size=$(ink_box "$shot" $edge $((edge + 56)) $((width - 2 * edge)) $((height - 2 * edge - 56)) | cut -d' ' -f3,4)
wait_until 5000 client_area_right || fail "at the start: $(client_area_fault "$greeting_size")"

# From the first size to 1200x900 in 30 steps, each asked once the one before has taken effect,
# without waiting for its paint.
steps=30 to_w=1200 to_h=900
seen=$E2E_TMP/segments
: >"$seen"
for ((step = 1; step <= steps; step++)); do
    w=$((width + (to_w - width) * step / steps)) h=$((height + (to_h - height) * step / steps))
    xdotool windowsize "$window" "$w" "$h"
    wait_until 5000 native_size_is "$w" "$h" || fail "step $step: asked for ${w}x$h, the window is $(native_geometry "$window")"
    program_segments >>"$seen"
done
wait_until 5000 client_area_right || fail "at the end, ${to_w}x$to_h: $(client_area_fault "$greeting_size")"
ok "after $steps steps the greeting is centred in ${to_w}x$to_h, banner and rule in place, background elsewhere"

program_segments >>"$seen"
[[ ! -s $seen ]] || fail "the drag used shared-memory segments: $(sort -u "$seen" | paste -sd' ')"
ok "no shared-memory segment in all"
keep_screen "drag_${mode}"

close_main_window "$wm_message"
