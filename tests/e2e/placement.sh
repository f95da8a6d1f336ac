#!/usr/bin/env bash
# The main window's outer frame lands at 100,100 with an outer size of 400x300.
# usage: placement.sh <vexmor> <e2e_wm_message> openbox|metacity|xfwm4|icewm|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

# "manager left right top bottom" as the program remembers it on the root; empty without it.
remembered_frame() {
    local line
    line=$(xprop -root _VEXMOR_FRAME_EXTENTS)
    [[ $line == *" = "* ]] && tr -d ',' <<<"${line#*= }"
    return 0
}
running_manager() { printf '%d' "$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}')"; }
remembers() { [[ $(remembered_frame) == "$1" ]]; }
# The managers that name themselves and report the frames they give (EWMH).
reports_frames() { [[ $mode =~ ^(openbox|metacity|xfwm4|icewm)$ ]]; }

# start_placed <what>: a start whose outer frame lands where it should, closed again.
start_placed() {
    E2E_CASE=$1
    show_main_window "$program"
    expect_placement "$window" "$mode" "100 100 400 300"
    if reports_frames; then
        # The frame the manager really drew around the window, not only what it announced.
        read -r px py pw ph <<<"$(tree_outer_geometry "$window")"
        [[ "$px $py $pw $ph" == "100 100 400 300" ]] || fail "$mode's frame window is at $px $py $pw $ph"
        ok "$mode's frame window is at 100 100 400 300 ($1)"
    fi
    extents=$(frame_extents "$window")
    close_main_window "$wm_message"
    E2E_CASE=
}

start_desktop "$mode" "$wm_message"
start_placed "the first start"

if reports_frames; then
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

if [[ $mode == twm ]]; then
    # A check window that a dead manager left names a window that is gone: no manager names
    # itself, yet twm frames the window.
    xprop -root -f _NET_SUPPORTING_WM_CHECK 32c -set _NET_SUPPORTING_WM_CHECK 0x3ffffe
    start_placed "a start with a stale check window on the root"
fi
