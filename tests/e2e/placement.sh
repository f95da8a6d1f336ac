#!/usr/bin/env bash
# The main window's outer frame lands at 100,100 with an outer size of 400x300.
# usage: placement.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
require_file "${2:-}" "the e2e_wm_message tool"
program=$1 wm_message=$2 mode=${3:-openbox}

start_x
start_window_manager "$mode" "$wm_message"
start_program "$program"
window=$(wait_main_window)
wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
expect_placement "$window" "$mode" "100 100 400 300"

if [[ $mode == openbox ]]; then
    # The frame the manager really drew around the window, not only what it announced.
    parent=$(xwininfo -id "$window" -tree | awk '/Parent window id:/ {print $4}')
    read -r px py pw ph <<<"$(native_geometry "$parent")"
    [[ "$px $py $pw $ph" == "100 100 400 300" ]] || fail "openbox's frame window is at $px $py $pw $ph"
    ok "openbox's frame window is at 100 100 400 300"
fi

close_through_wm "$wm_message" "$window"
expect_clean_exit 5000
