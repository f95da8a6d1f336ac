#!/usr/bin/env bash
# What a user sees of the client area: the class background all over it and the rule on row 50
# from column 25 up to, not including, column 260 (client coordinates). Also on a 16-bit display,
# whose pixels need converting.
# usage: painting.sh <vexmor> <e2e_wm_message> openbox|metacity|xfwm4|nowm|twm|icewm [depth]
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"
depth=${4:-24}

start_main_window "$program" "$wm_message" "$mode" "$depth"
read -r _ _ width height <<<"$(native_geometry "$window")"

# pixels <x> <y> <width> <height>: one "x,y r,g,b" line per pixel of that part of the window.
pixels() {
    import -window "$window" "$E2E_TMP/window.png" 2>/dev/null || return 1
    convert "$E2E_TMP/window.png" -crop "$3x$4+$1+$2" +repage -type TrueColor -depth 8 txt:- |
        sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3,\4,\5/p' |
        awk -v ox="$1" -v oy="$2" '{print $1 + ox "," $2 + oy, $3}'
}
white=255,255,255 black=0,0,0

# The client area starts inside the window's client edge, where the background begins.
colour_at() { pixels "$1" "$2" 1 1 | cut -d' ' -f2; }
mid_x=$((width / 2)) mid_y=$((height / 2))
first_paint_done() { [[ $(colour_at $mid_x $mid_y) == "$white" ]]; }
wait_until 5000 first_paint_done || fail "the middle of the window is not the background: $(colour_at $mid_x $mid_y)"
left=0 top=0
while [[ $(colour_at $left $mid_y) != "$white" ]]; do ((++left < 8)) || fail "no background near the left edge"; done
while [[ $(colour_at $mid_x $top) != "$white" ]]; do ((++top < 8)) || fail "no background near the top edge"; done
ok "the client area starts at ($left,$top) of the window"

pixels $((left + 20)) $((top + 50)) 245 1 >"$E2E_TMP/row50"
while read -r at colour; do
    x=$((${at%,*} - left))
    want=$white
    ((x >= 25 && x < 260)) && want=$black
    [[ $colour == "$want" ]] || fail "client pixel ($x,50) is $colour, want $want"
done <"$E2E_TMP/row50"
ok "client row 50: black from column 25 to 259, background on either side"

# A corner far from the text and the rule: background only, so every pixel was painted.
corner=$(pixels $((width - 68)) $((height - 48)) 60 40 | cut -d' ' -f2 | sort -u)
[[ $corner == "$white" ]] || fail "the bottom-right corner holds colours other than the background: $corner"
ok "bottom-right corner painted with the background"

close_main_window "$wm_message"
