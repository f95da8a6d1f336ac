#!/usr/bin/env bash
# The main window's title and identity as a window manager reads them.
# usage: identity.sh <vexmor> <e2e_wm_message> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_desktop "$mode" "$wm_message"
start_program "$program"
window=$(wait_main_window)

expect_property "$window" WM_NAME '(STRING) = "Vexmor - Basic MFC Window"'
expect_property "$window" _NET_WM_NAME '(UTF8_STRING) = "Vexmor - Basic MFC Window"'
expect_property "$window" WM_CLASS '(STRING) = "vexmor", "Vexmor"'
expect_property "$window" _NET_WM_PID "(CARDINAL) = $PROGRAM_PID"
expect_property "$window" WM_CLIENT_MACHINE "(STRING) = \"$(hostname)\""
expect_property "$window" WM_PROTOCOLS '(ATOM): protocols  WM_DELETE_WINDOW, _NET_WM_PING'
expect_property "$window" _NET_WM_WINDOW_TYPE '(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL'
# The main window leads the program's windows, and its group.
expect_property "$window" WM_CLIENT_LEADER "(WINDOW): window id # $(printf '0x%x' "$window")"
xprop -id "$window" WM_HINTS | grep -qF "group leader: $(printf '0x%x' "$window")" ||
    fail "the main window does not lead its group: $(xprop -id "$window" WM_HINTS)"
ok "the main window leads its group"
[[ $(xprop -id "$window" WM_COMMAND) == "WM_COMMAND(STRING) = { \"$program\" }" ]] ||
    fail "WM_COMMAND: $(xprop -id "$window" WM_COMMAND)"
ok "WM_COMMAND names the program"

# Placement hints that make the manager put the frame where the program asked.
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
for line in "user specified location: 100, 100" "window gravity: NorthWest"; do
    grep -qF "$line" <<<"$hints" || fail "WM_NORMAL_HINTS lacks '$line': $hints"
done
grep -qF "user specified size:" <<<"$hints" || fail "WM_NORMAL_HINTS has no user-specified size: $hints"
ok "WM_NORMAL_HINTS: user position, user size, NorthWest gravity"

wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
# What the manager made of the hints above.
expect_placement "$window" "$mode" "100 100 400 300"
close_main_window "$wm_message"
