#!/usr/bin/env bash
# Started minimised or maximised, the main window restores to its placement of 100,100, 400x300.
# usage: show_states.sh <vexmor> <vexmor_showcmd> <e2e_wm_message> openbox|twm|nowm
# vexmor_showcmd <n> runs the program as if started with show command n (2 minimised, 3 maximised).
source "$(dirname "$0")/lib.sh"
take_arguments program showcmd wm_message mode -- "$@"

start_desktop "$mode" "$wm_message"
read -r screen_width screen_height <<<"$(xwininfo -root | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
                                                                END {print w, h}')"

net_wm_state_has() { xprop -id "$1" _NET_WM_STATE | grep -q "$2"; }
maximized() {
    net_wm_state_has "$1" _NET_WM_STATE_MAXIMIZED_VERT && net_wm_state_has "$1" _NET_WM_STATE_MAXIMIZED_HORZ
}
covers_screen() { outer_geometry_is "$1" "0 0 $screen_width $screen_height"; }
not_maximized() { ! maximized "$1"; }

# Minimised start.
start_program "$showcmd" 2
window=$(wait_main_window)
# The window exists before it is shown, and its hints say how only by the time it is mapped.
asks_iconic() { xprop -id "$window" WM_HINTS | grep -q "Initial state is Iconic State"; }
wait_until 5000 asks_iconic || fail "WM_HINTS does not ask for the iconic state: $(xprop -id "$window" WM_HINTS)"
if [[ $mode != nowm ]]; then
    wait_until 5000 wm_state_is "$window" Iconic || fail "not minimised: $(xprop -id "$window" WM_STATE)"
    is_viewable "$window" && fail "minimised, yet the window is viewable"
    ok "started minimised"
    if [[ $mode == twm ]]; then
        # twm shows an icon in the window's place, and a click on it gives the window back (a default
        # binding of twm's).
        icon=$(xprop -id "$window" WM_STATE | awk '/icon window:/ {print $3}')
        is_viewable "$icon" || fail "twm shows no icon for the minimised window (WM_STATE names '$icon')"
        xdotool mousemove --window "$icon" 4 4 click 1
    else
        xdotool windowactivate "$window"
    fi
    wait_until 5000 wm_state_is "$window" Normal || fail "not restored: $(xprop -id "$window" WM_STATE)"
    wait_until 5000 is_viewable "$window" || fail "restored, yet not viewable"
else
    # With nobody to minimise it, the window is shown as placed.
    wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
fi
expect_placement "$window" "$mode" "100 100 400 300"
ok "minimised start restores to 100,100 400x300"
close_main_window "$wm_message"

# Maximised start.
start_program "$showcmd" 3
window=$(wait_main_window)
wait_until 5000 maximized "$window" ||
    fail "_NET_WM_STATE lacks the maximized states: $(xprop -id "$window" _NET_WM_STATE)"
wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
# twm reads no _NET_WM_STATE and maximises only at the user's command (f.zoom), so a window started
# maximised is shown at its placement, as with no manager.
if [[ $mode == openbox ]]; then
    wait_until 5000 covers_screen "$window" ||
        fail "maximised, yet the frame is at $(outer_geometry "$window"), not over the whole screen"
    ok "started maximised"
    "$wm_message" unmaximize "$window"
    wait_until 5000 not_maximized "$window" || fail "still maximised: $(xprop -id "$window" _NET_WM_STATE)"
fi
expect_placement "$window" "$mode" "100 100 400 300"
ok "maximised start restores to 100,100 400x300"
close_main_window "$wm_message"
