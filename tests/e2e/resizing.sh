#!/usr/bin/env bash
# The user resizes the main window: each time the greeting is centred in the new client area, the
# banner, the rule and the client edge are where they belong, and every other pixel is background,
# so nothing of an earlier size is left. A client area of a few pixels breaks nothing.
# usage: resizing.sh <vexmor> <e2e_wm_message> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_main_window "$program" "$wm_message" "$mode"

edge=2  # the sunken client edge, inside the window on every side
shot=$E2E_TMP/window.png rest=$E2E_TMP/rest.png
white=255,255,255

# The colours of the edge's two rings on each side, corners left out: one colour per segment.
edge_colours() {
    local w=$1 h=$2 segment colours=()
    for segment in "2 0 $((w - 4)) 1" "2 1 $((w - 4)) 1" "2 $((h - 1)) $((w - 4)) 1" "2 $((h - 2)) $((w - 4)) 1" \
        "0 2 1 $((h - 4))" "1 2 1 $((h - 4))" "$((w - 1)) 2 1 $((h - 4))" "$((w - 2)) 2 1 $((h - 4))"; do
        # shellcheck disable=SC2086  # x y width height
        colours+=("$(image_colours "$shot" $segment | paste -sd/)")
    done
    echo "${colours[*]}"
}

# client_area_fault: what is wrong with the window as it is now; nothing when all is right.
# Banner and greeting are compared with their ink at the start: the same box for the banner, the
# same size for the greeting, centred (its centre within 2 pixels of the client area's).
client_area_fault() {
    local w h cw ch banner greeting gx gy gw gh dx dy rule
    read -r _ _ w h <<<"$(native_geometry "$window")"
    snapshot "$window" "$shot" || { echo "no screenshot of the window"; return; }
    cw=$((w - 2 * edge)) ch=$((h - 2 * edge))
    [[ $(edge_colours "$w" "$h") == "$edge_at_start" ]] || { echo "client edge $(edge_colours "$w" "$h")"; return; }
    banner=$(ink_box "$shot" $edge $edge "$cw" 50)
    [[ $banner == "$banner_at_start" ]] || { echo "banner ink at '$banner', was '$banner_at_start'"; return; }
    rule=$(image_colours "$shot" $((edge + 25)) $((edge + 50)) 235 1)
    [[ $rule == 0,0,0 ]] || { echo "rule on client row 50 holds $(paste -sd' ' <<<"$rule")"; return; }
    greeting=$(ink_box "$shot" $edge $((edge + 56)) "$cw" $((ch - 56)))
    [[ -n $greeting ]] || { echo "no greeting below client row 55"; return; }
    read -r gx gy gw gh <<<"$greeting"
    [[ "$gw $gh" == "$greeting_size_at_start" ]] ||
        { echo "ink below the rule is ${gw}x$gh, the greeting is $greeting_size_at_start"; return; }
    dx=$((2 * (gx - edge) + gw - cw)) dy=$((2 * (gy - edge) + gh - ch))  # twice the centre's offset
    ((dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4)) ||
        { echo "greeting at ($((gx - edge)),$((gy - edge))) ${gw}x$gh is off the centre of ${cw}x$ch"; return; }
    whitened "$shot" "$rest" "$banner" "$((edge + 25)) $((edge + 50)) 235 1" "$greeting"
    local others
    others=$(image_colours "$rest" $edge $edge "$cw" "$ch" | paste -sd' ')
    [[ $others == "$white" ]] || echo "besides banner, rule and greeting the client area holds $others"
}
client_area_right() { [[ -z $(client_area_fault) ]]; }

# expect_client_area <what>: waits for the repaint, then checks it.
expect_client_area() {
    wait_until 5000 client_area_right || fail "$1: $(client_area_fault)"
    ok "$1: greeting centred, banner, rule and edge in place, background elsewhere"
}

native_size_is() { [[ $(native_geometry "$window" | cut -d' ' -f3,4) == "$1 $2" ]]; }
resize_to() {
    xdotool windowsize "$window" "$1" "$2"
    wait_until 5000 native_size_is "$1" "$2" || fail "asked for $1x$2, the window is $(native_geometry "$window")"
}

# What the start shows is the reference: its edge, the banner's ink, the greeting's size.
read -r _ _ width height <<<"$(native_geometry "$window")"
first_paint_done() {
    snapshot "$window" "$shot" && [[ -n $(ink_box "$shot" $edge $((edge + 56)) $((width - 2 * edge)) 100) ]]
}
wait_until 5000 first_paint_done || fail "no greeting was painted"
edge_at_start=$(edge_colours "$width" "$height")
read -r top_outer top_inner _ <<<"$edge_at_start"
[[ $top_outer != "$white" && $top_inner != "$white" ]] || fail "no 2-pixel edge at the top: $edge_at_start"
banner_at_start=$(ink_box "$shot" $edge $edge $((width - 2 * edge)) 50)
read -r bx by bw bh <<<"$banner_at_start"
((bx - edge >= 30 && by - edge >= 30 && bw > 100 && bh <= 17)) ||
    fail "banner ink at client ($((bx - edge)),$((by - edge))) ${bw}x$bh, not a line of text from (30,30)"
greeting_size_at_start=$(ink_box "$shot" $edge $((edge + 56)) $((width - 2 * edge)) $((height - 2 * edge - 56)) |
    cut -d' ' -f3,4)
read -r gw gh <<<"$greeting_size_at_start"
((gw > 140 && gw <= 162 && gh <= 17)) || fail "the greeting's ink is ${gw}x$gh, not one line at most 162 wide"
expect_client_area "at the start, ${width}x$height"

# Larger, then smaller than the last size and the first: stale pixels would show in either.
for size in "600 420" "330 220" "520 150"; do
    read -r w h <<<"$size"
    resize_to "$w" "$h"
    expect_client_area "resized to ${w}x$h"
    keep_screen "resized_${mode}_${w}x$h"
done

# A client area of a few pixels, or none at all inside the edge.
for size in "1 1" "3 3" "6 5" "2 40" "300 4"; do
    read -r w h <<<"$size"
    resize_to "$w" "$h"
    "$wm_message" ping "$window" 2000 || fail "no answer to a ping at ${w}x$h"
    program_running || fail "the program ended at ${w}x$h"
done
ok "sizes down to 1x1 leave the program running and answering"
resize_to 400 300
expect_client_area "back at 400x300"

close_main_window "$wm_message"
