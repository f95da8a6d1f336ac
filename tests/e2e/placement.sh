#!/usr/bin/env bash
# The main window's outer frame lands at 100,100 with an outer size of 400x300.
# usage: placement.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
require_file "${2:-}" "the e2e_wm_message tool"
program=$1 wm_message=$2 mode=${3:-openbox}

# "manager left right top bottom" as the program remembers it on the root; empty without it.
remembered_frame() {
    local line
    line=$(xprop -root _VEXMOR_FRAME_EXTENTS)
    [[ $line == *" = "* ]] && tr -d ',' <<<"${line#*= }"
    return 0
}
running_manager() { printf '%d' "$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}')"; }
remembers() { [[ $(remembered_frame) == "$1" ]]; }

# start_placed <what>: a start whose outer frame lands where it should, closed again.
start_placed() {
    start_program "$program"
    window=$(wait_main_window)
    wait_until 5000 is_viewable "$window" || fail "the window was never mapped ($1)"
    expect_placement "$window" "$mode" "100 100 400 300"
    if [[ $mode == openbox ]]; then
        # The frame the manager really drew around the window, not only what it announced.
        parent=$(xwininfo -id "$window" -tree | awk '/Parent window id:/ {print $4}')
        read -r px py pw ph <<<"$(native_geometry "$parent")"
        [[ "$px $py $pw $ph" == "100 100 400 300" ]] || fail "openbox's frame window is at $px $py $pw $ph ($1)"
        ok "openbox's frame window is at 100 100 400 300 ($1)"
    fi
    extents=$(frame_extents "$window")
    close_through_wm "$wm_message" "$window"
    expect_clean_exit 5000
}

start_x
start_window_manager "$mode" "$wm_message"
start_placed "the first start"

if [[ $mode == openbox ]]; then
    # The frame is remembered for the running manager, and the next start takes it from there.
    manager=$(running_manager)
    wait_until 2000 remembers "$manager $extents" ||
        fail "remembered on the root: '$(remembered_frame)', want '$manager $extents'"
    ok "the frame is remembered on the root: $(remembered_frame)"
    start_placed "a start with the frame remembered"

    # A remembered frame that is wrong is mended once the window is mapped, and written anew.
    xprop -root -f _VEXMOR_FRAME_EXTENTS 32c -set _VEXMOR_FRAME_EXTENTS "$manager,9,9,40,9"
    start_placed "a start with a wrong frame remembered"
    wait_until 2000 remembers "$manager $extents" || fail "a wrong frame stays remembered: '$(remembered_frame)'"
    ok "a wrong remembered frame is corrected"
else
    [[ -z $(remembered_frame) ]] || fail "no window manager, yet the root remembers a frame: $(remembered_frame)"
    ok "no frame is remembered without a window manager"
fi
