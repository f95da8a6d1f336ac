#!/usr/bin/env bash
# Closing through the window manager ends the program with status 0, and command-line arguments
# change nothing.
# usage: closing.sh <vexmor> <e2e_wm_message> openbox|metacity|xfwm4|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_desktop "$mode" "$wm_message"

args_sets=(
    ""
    "--help -display :99 /nonexistent/file $RANDOM"
    "-iconic -geometry 10x10+0+0 --sync"
)
for args in "${args_sets[@]}"; do
    E2E_CASE="arguments '$args'"
    # shellcheck disable=SC2086  # the words are the arguments
    show_main_window "$program" $args
    expect_property "$window" WM_NAME '(STRING) = "Vexmor - Basic MFC Window"'
    expect_property "$window" WM_CLASS '(STRING) = "vexmor", "Vexmor"'
    expect_placement "$window" "$mode" "100 100 400 300"
    close_main_window "$wm_message"
    ok "arguments '$args': same window, closed with status 0"
done
