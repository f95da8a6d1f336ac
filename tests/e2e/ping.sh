#!/usr/bin/env bash
# _NET_WM_PING is answered, also while the modal message box runs its own loop.
# usage: ping.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_desktop "$mode" "$wm_message"
show_main_window "$program"

"$wm_message" ping "$window" 2000 || fail "the main window did not answer a ping"
ok "ping answered"

open_box
"$wm_message" ping "$window" 2000 || fail "the main window did not answer a ping while the box is open"
"$wm_message" ping "$box" 2000 || fail "the message box did not answer a ping"
ok "pings answered while the message box is open"

close_box "$wm_message"
close_main_window "$wm_message"
