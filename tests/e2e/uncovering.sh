#!/usr/bin/env bash
# Whatever hides part of the main window, another window laid over it or the user minimising it,
# the window shows exactly its former pixels once it is visible again, and the server does not fill
# them in before the program paints.
# usage: uncovering.sh <vexmor> <e2e_wm_message> <e2e_cover> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message cover mode -- "$@"

start_main_window "$program" "$wm_message" "$mode"
read -r x y width height <<<"$(native_geometry "$window")"

reference=$E2E_TMP/reference.png shot=$E2E_TMP/window.png
wait_greeting_painted "$window" "$width" "$reference"

as_before() {
    snapshot "$window" "$shot" && [[ $(differing_pixels "$reference" "$shot" 0 0 "$width" "$height") == 0 ]]
}
expect_as_before() {
    wait_until 5000 as_before ||
        fail "$1: $(differing_pixels "$reference" "$shot" 0 0 "$width" "$height") pixels differ from before"
    ok "$1: the window shows its former pixels"
}

# Covers in window coordinates: over the banner, the rule and the greeting and out past the left
# edge; a small one inside the client area; one over the bottom-right corner and its edge.
for part in "-20 20 250 $((height / 2 + 20))" "250 60 40 30" "$((width - 50)) $((height - 40)) 80 60"; do
    read -r cx cy cw ch <<<"$part"
    start_cover "$cover" $((x + cx)) $((y + cy)) "$cw" "$ch"
    # The part of the window under the cover, clipped to the window.
    vx=$((cx < 0 ? 0 : cx)) vy=$((cy < 0 ? 0 : cy))
    vw=$(((cx + cw > width ? width : cx + cw) - vx)) vh=$(((cy + ch > height ? height : cy + ch) - vy))
    snapshot "$window" "$shot" || fail "no screenshot of the window"
    under=$(image_colours "$shot" "$vx" "$vy" "$vw" "$vh" | paste -sd' ')
    [[ $under == 255,0,0 ]] || fail "the cover at $part does not show over the window: $under"
    remove_cover
    expect_as_before "uncovered ${vw}x$vh at ($vx,$vy)"
done

# Only a window's first frame is filled by the server: a part uncovered later keeps what was on the
# screen until the program paints it, rather than flashing the background first. With the program
# stopped, the cover's colour stays there.
kill -STOP "$PROGRAM_PID"
start_cover "$cover" $((x + 250)) $((y + 60)) 40 30
remove_cover
snapshot "$window" "$shot" && left=$(image_colours "$shot" 250 60 40 30 | paste -sd' ') || left=
kill -CONT "$PROGRAM_PID"
[[ $left == 255,0,0 ]] ||
    fail "a part uncovered while the program was stopped shows ${left:-nothing}, not the cover's colour"
ok "the server fills nothing in once the first frame is out"
expect_as_before "uncovered while the program was stopped, then painted"

if [[ $mode == openbox ]]; then
    xdotool windowminimize "$window"
    wait_until 5000 wm_state_is "$window" Iconic || fail "not minimised: $(xprop -id "$window" WM_STATE)"
    is_viewable "$window" && fail "minimised, yet the window is viewable"
    "$wm_message" ping "$window" 2000 || fail "no answer to a ping while minimised"
    ok "minimised"
    xdotool windowactivate "$window"
    wait_until 5000 wm_state_is "$window" Normal || fail "not restored: $(xprop -id "$window" WM_STATE)"
    wait_until 5000 is_viewable "$window" || fail "restored, yet not viewable"
    wait_until 5000 native_geometry_is "$window" "$x $y $width $height" ||
        fail "restored at $(native_geometry "$window"), was $x $y $width $height"
    expect_as_before "restored"
fi

close_main_window "$wm_message"
