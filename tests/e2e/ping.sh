#!/usr/bin/env bash
# _NET_WM_PING is answered, also while the modal message box runs its own loop.
# usage: ping.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
require_file "${2:-}" "the e2e_wm_message tool"
program=$1 wm_message=$2 mode=${3:-openbox}

start_x
start_window_manager "$mode" "$wm_message"
start_program "$program"
window=$(wait_main_window)
wait_until 5000 is_viewable "$window" || fail "the window was never mapped"

"$wm_message" ping "$window" 2000 || fail "the main window did not answer a ping"
ok "ping answered"

read -r x y _ _ <<<"$(native_geometry "$window")"
xdotool mousemove $((x + 200)) $((y + 150)) click 1
wait_until 5000 program_window_count_is_at_least 2 || fail "no message box after a left click"
box=$(program_windows | grep -vx "$window" | head -n 1)
wait_until 5000 is_viewable "$box" || fail "the message box was never mapped"
"$wm_message" ping "$window" 2000 || fail "the main window did not answer a ping while the box is open"
"$wm_message" ping "$box" 2000 || fail "the message box did not answer a ping"
ok "pings answered while the message box is open"

close_through_wm "$wm_message" "$box"
wait_until 5000 program_window_count_is 1 || fail "the message box did not close"
close_through_wm "$wm_message" "$window"
expect_clean_exit 5000
