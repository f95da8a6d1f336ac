#!/usr/bin/env bash
# The box a left press opens is titled with the executable's name, its file name without the last
# extension: copies named demo.exe and my.app.exe show "demo" and "my.app". It is laid out as a
# message box (the text, one OK button of 75x23 centred 12 pixels above the bottom) and asks the
# window manager for moving and closing only, while the main window keeps all its functions. It
# names the program's process as the main window does, but leaves the command that starts the
# program again to the main window alone.
# usage: box_caption.sh <vexmor> <e2e_wm_message> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"

start_desktop "$mode" "$wm_message"

mwm_hints_are() { [[ $(xprop -id "$1" _MOTIF_WM_HINTS) == "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = $2" ]]; }
allowed_actions() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS; }
allows() { allowed_actions "$1" | grep -q "_NET_WM_ACTION_$2\b"; }
both_are() { wm_state_is "$box" "$1" && wm_state_is "$window" "$1"; }
states() {
    local w
    for w in "$box" "$window"; do xprop -id "$w" WM_STATE | sed -n 's/.*window state: //p'; done | paste -sd' '
}

# expect_functions: the box asks for moving and closing only, the main window for everything;
# under openbox, what it makes of that and of the box's fixed size.
expect_functions() {
    # Flags functions and decorations; the box moves and closes (0x24) and has a border, a title
    # and a window menu (0x1a). The main window may do everything, which is what no hints mean.
    mwm_hints_are "$box" "0x3, 0x24, 0x1a, 0x0, 0x0" || fail "the box's $(xprop -id "$box" _MOTIF_WM_HINTS)"
    [[ $(xprop -id "$window" _MOTIF_WM_HINTS) == *"not found"* ]] ||
        fail "the main window's $(xprop -id "$window" _MOTIF_WM_HINTS)"
    ok "_MOTIF_WM_HINTS: the box moves and closes, the main window has none and so does everything"
    [[ $mode == openbox ]] || return 0
    local action
    for action in CLOSE MOVE; do
        allows "$box" $action || fail "openbox does not allow the box $action: $(allowed_actions "$box")"
    done
    for action in RESIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
        ! allows "$box" $action || fail "openbox allows the box $action: $(allowed_actions "$box")"
    done
    for action in CLOSE MOVE RESIZE MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
        allows "$window" $action ||
            fail "openbox does not allow the main window $action: $(allowed_actions "$window")"
    done
    ok "openbox lets the box move and close but not resize or maximise; the main window all of it"
    # openbox keeps a minimise button on the box anyway: it hides the box and the main window, and
    # restoring the main window brings back both, the box painted as before.
    xdotool windowminimize "$box"
    wait_until 5000 both_are Iconic || fail "box and main window after minimising the box: $(states)"
    xdotool windowactivate "$window"
    wait_until 5000 both_are Normal || fail "box and main window after restoring the main window: $(states)"
    wait_until 5000 is_viewable "$box" || fail "the restored box is not viewable"
    ok "minimising the box hides both windows, restoring the main window shows both"
    expect_box_layout "$box"
}

for copy in demo.exe my.app.exe; do
    caption=${copy%.*}
    E2E_CASE=$copy
    cp "$program" "$E2E_TMP/$copy"
    show_main_window "$E2E_TMP/$copy"
    expect_property "$window" WM_NAME '(STRING) = "Vexmor - Basic MFC Window"'
    open_box
    expect_property "$box" WM_NAME "(STRING) = \"$caption\""
    expect_property "$box" _NET_WM_NAME "(UTF8_STRING) = \"$caption\""
    expect_property "$box" _NET_WM_PID "(CARDINAL) = $PROGRAM_PID"
    [[ $(xprop -id "$box" WM_COMMAND) == *"not found"* ]] || fail "the box's $(xprop -id "$box" WM_COMMAND)"
    keep_screen "box_${mode}_$caption"

    if [[ $copy == demo.exe ]]; then
        expect_box_layout "$box"
        expect_functions
    fi

    close_box "$wm_message"
    close_main_window "$wm_message"
    ok "$copy: the box is titled \"$caption\""
done
