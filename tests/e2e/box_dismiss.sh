#!/usr/bin/env bash
# Each way a user answers the box dismisses it: Enter, Escape, Space (on its release), a click on
# OK (on the release over the button) and the window manager's close. Afterwards the main window
# takes presses again, so the next press opens a new box, which is again the main window's dialog,
# titled, centred and shown in front like the first.
# usage: box_dismiss.sh <vexmor> <e2e_wm_message> openbox|metacity|xfwm4|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_main_window "$program" "$wm_message" "$mode"

# open_main_box <what>: a real press in the client area; sets box to the new box, which has the
# focus and is the main window's dialog, titled and centred. Each press lands 12 pixels right of
# the last: two presses within the double-click time and distance make a double click, which the
# main window ignores.
press_x=140
open_main_box() {
    E2E_CASE=$1
    press_x=$((press_x + 12))
    open_box "$press_x" 150
    expect_property "$box" WM_TRANSIENT_FOR "(WINDOW): window id # $(printf '0x%x' "$window")"
    expect_property "$box" _NET_WM_NAME "(UTF8_STRING) = \"$(basename "$program")\""
    wait_until 5000 box_centred_on "$box" "$window" ||
        fail "box frame $(outer_geometry "$box") is not centred on $(outer_geometry "$window")"
    expect_box_layout "$box"
}

expect_dismissed() {
    wait_until 5000 program_window_count_is 1 || fail "$1 did not dismiss the box"
    program_running || fail "$1 ended the program"
    ok "$1 dismissed the box"
}

# A half-done answer leaves the box open: with the key held, or the button released elsewhere.
expect_still_open() {
    "$wm_message" ping "$box" 2000 || fail "no answer to a ping after $1"
    ! wait_until 500 program_window_count_is 1 || fail "$1 dismissed the box"
    ok "$1 leaves the box open"
}

# The OK button's centre on the screen, from the box's geometry: 75x23, centred, 12 above the bottom.
ok_button_centre() {
    local bx by bw bh
    read -r bx by bw bh <<<"$(native_geometry "$box")"
    echo "$((bx + (bw - 75) / 2 + 37)) $((by + bh - 12 - 23 + 11))"
}

for way in Enter Escape Space click-on-OK window-manager-close; do
    open_main_box "$way"
    case $way in
        Enter) xdotool key Return ;;
        Escape) xdotool key Escape ;;
        Space)
            xdotool keydown space
            sleep 1  # past the server's key repeat delay: a repeat is no release
            expect_still_open "Space held down"
            xdotool keyup space
            ;;
        click-on-OK)
            read -r cx cy <<<"$(ok_button_centre)"
            xdotool mousemove "$cx" "$cy" mousedown 1
            xdotool mousemove "$cx" $((cy - 25)) mouseup 1  # over the text, off the button
            expect_still_open "a press on OK released off it"
            xdotool mousemove "$cx" "$cy" click 1
            ;;
        window-manager-close) close_through_wm "$wm_message" "$box" ;;
    esac
    expect_dismissed "$way"
done

open_main_box "after the last dismissal"
ok "the main window opens a new box after each dismissal"
close_through_wm "$wm_message" "$box"
expect_dismissed "closing the last box"
close_main_window "$wm_message"
