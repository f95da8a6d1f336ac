#!/usr/bin/env bash
# A left click opens the message box as a modal dialog of the main window: transient for it, of
# the dialog type, modal, fixed in size, centred on the main window's frame, holding the focus.
# While it is open the main window refuses to close, and closing the box leaves the main window.
# usage: modal_box.sh <vexmor> <e2e_wm_message> openbox|metacity|xfwm4|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_main_window "$program" "$wm_message" "$mode"
open_box

expect_property "$box" WM_TRANSIENT_FOR "(WINDOW): window id # $(printf '0x%x' "$window")"
expect_property "$box" _NET_WM_WINDOW_TYPE '(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG'
# Modal, and listed by its owner alone: no task-bar or pager entry of its own.
states=$(xprop -id "$box" _NET_WM_STATE)
for state in _NET_WM_STATE_MODAL _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER; do
    grep -q "$state" <<<"$states" || fail "_NET_WM_STATE lacks $state: $states"
done
ok "_NET_WM_STATE has MODAL, SKIP_TASKBAR and SKIP_PAGER"
# One group with the main window, which leads it.
leader="window id # $(printf '0x%x' "$window")"
xprop -id "$box" WM_HINTS | grep -qF "group leader: $(printf '0x%x' "$window")" ||
    fail "the box is not in the main window's group: $(xprop -id "$box" WM_HINTS)"
expect_property "$box" WM_CLIENT_LEADER "(WINDOW): $leader"
# The time of the press that opened it, for managers that keep the focus from windows nobody asked for.
user_time=$(xprop -id "$box" _NET_WM_USER_TIME | sed -n 's/^_NET_WM_USER_TIME(CARDINAL) = \([0-9]*\)$/\1/p')
[[ -n $user_time ]] && ((user_time > 0)) || fail "no user time on the box: $(xprop -id "$box" _NET_WM_USER_TIME)"
ok "_NET_WM_USER_TIME $user_time"
xprop -id "$box" WM_PROTOCOLS | grep -q WM_DELETE_WINDOW || fail "the box does not take WM_DELETE_WINDOW"

read -r _ _ box_width box_height <<<"$(native_geometry "$box")"
hints=$(xprop -id "$box" WM_NORMAL_HINTS)
for line in "minimum size: $box_width by $box_height" "maximum size: $box_width by $box_height"; do
    grep -qF "$line" <<<"$hints" || fail "WM_NORMAL_HINTS lacks '$line': $hints"
done
ok "fixed size ${box_width}x$box_height"

# Centred on the main window's frame, to within a pixel of rounding.
wait_until 5000 box_centred_on "$box" "$window" ||
    fail "box frame $(outer_geometry "$box") is not centred on $(outer_geometry "$window")"
ok "centred on the main window: $(outer_geometry "$box")"

wait_focus "$box"
ok "the box has the input focus"

# A ping answered after the close request shows that the request has been handled.
close_through_wm "$wm_message" "$window"
"$wm_message" ping "$window" 2000 || fail "no answer to a ping after the close request"
program_running || fail "the program ended on a close request while the box was open"
program_window_count_is 2 || fail "a window went away on a close request to the disabled main window"
ok "the main window does not close while the box is open"

close_box "$wm_message"
program_running || fail "closing the box ended the program"
ok "closing the box leaves the main window"

close_main_window "$wm_message"
