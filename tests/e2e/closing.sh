#!/usr/bin/env bash
# Closing through the window manager ends the program with status 0, and command-line arguments
# change nothing.
# usage: closing.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
require_file "${2:-}" "the e2e_wm_message tool"
program=$1 wm_message=$2 mode=${3:-openbox}

start_x
start_window_manager "$mode" "$wm_message"

args_sets=(
    ""
    "--help -display :99 /nonexistent/file $RANDOM"
    "-iconic -geometry 10x10+0+0 --sync"
)
for args in "${args_sets[@]}"; do
    # shellcheck disable=SC2086  # the words are the arguments
    start_program "$program" $args
    window=$(wait_main_window)
    wait_until 5000 is_viewable "$window" || fail "[$args] the window was never mapped"
    expect_property "$window" WM_NAME '(STRING) = "Vexmor - Basic MFC Window"'
    expect_property "$window" WM_CLASS '(STRING) = "vexmor", "Vexmor"'
    expect_placement "$window" "$mode" "100 100 400 300"
    close_through_wm "$wm_message" "$window"
    expect_clean_exit 5000
    ok "arguments '$args': same window, closed with status 0"
done
