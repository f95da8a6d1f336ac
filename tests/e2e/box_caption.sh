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

face=212,208,200 black=0,0,0
shot=$E2E_TMP/box.png

# expect_box_layout <box>: text and button where a message box puts them, on the dialog face.
expect_box_layout() {
    local box=$1 width height text button button_left button_top
    read -r _ _ width height <<<"$(native_geometry "$box")"
    # One line of 17 pixels between margins of 16, then 16, the button's 23 and 12.
    ((height == 16 + 17 + 16 + 23 + 12)) || fail "the box's client area is ${width}x$height, want a height of 84"
    button_left=$(((width - 75) / 2)) button_top=$((height - 12 - 23))
    # The box may be mapped a moment before its first paint reaches the screen.
    corners_are_face() {
        local corner
        snapshot "$box" "$shot" || return 1
        for corner in "0 0" "$((width - 1)) 0" "0 $((height - 1))" "$((width - 1)) $((height - 1))"; do
            # shellcheck disable=SC2086  # x y
            [[ $(image_colour_at "$shot" $corner) == "$face" ]] || return 1
        done
    }
    wait_until 3000 corners_are_face || fail "the box's corners are not the dialog face"
    # The text, 20 pixels in from either side (a glyph's bearing may add one), above the button.
    text=$(ink_box "$shot" 0 0 "$width" "$button_top" "$face")
    read -r tx ty tw th <<<"$text"
    ((tx >= 20 && tx <= 22 && width - tx - tw >= 20 && width - tx - tw <= 22 && ty >= 16 && ty + th <= 16 + 17)) ||
        fail "the text's ink at ($text) is not one line 20 pixels in from the sides of a box $width wide"
    # The default button: the only ink below the text, its black frame 75x23 at the computed place.
    button=$(ink_box "$shot" 0 "$button_top" "$width" $((height - button_top)) "$face")
    [[ $button == "$button_left $button_top 75 23" ]] ||
        fail "the button is at ($button), want ($button_left $button_top 75 23)"
    for side in "$button_left $button_top 75 1" "$button_left $((button_top + 22)) 75 1" \
        "$button_left $button_top 1 23" "$((button_left + 74)) $button_top 1 23"; do
        # shellcheck disable=SC2086  # x y width height
        [[ $(image_colours "$shot" $side) == "$black" ]] || fail "the button's frame ($side) is not black"
    done
    [[ -n $(ink_box "$shot" $((button_left + 20)) $((button_top + 5)) 35 13 "$face") ]] || fail "no label on the button"
    ok "box ${width}x$height: text at ($text), OK button 75x23 at ($button_left,$button_top)"
}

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
