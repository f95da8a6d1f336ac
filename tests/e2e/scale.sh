#!/usr/bin/env bash
# On a desktop whose Xft.dpi resource is 192 the program is drawn at a scale of 2: its outer frame
# is 800x600 at 200,200, the client edge is 4 pixels wide, the rule covers rows 100 and 101 from
# column 50 to 519 of the client area, the banner is drawn at the larger size from (60,60), and a
# left click opens the box, laid out in whole program pixels. The resource goes on the test's own
# X server, before the program starts.
# usage: scale.sh <vexmor> <e2e_wm_message> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$@"
command -v xrdb >/dev/null || fail "xrdb is not installed"

start_desktop "$mode" "$wm_message"
xrdb -merge <<<"Xft.dpi: 192" || fail "xrdb could not set Xft.dpi"
show_main_window "$program"
expect_placement "$window" "$mode" "200 200 800 600"

read -r _ _ width height <<<"$(native_geometry "$window")"
shot=$E2E_TMP/window.png
white=255,255,255 black=0,0,0
edge=4  # the client edge of 2 program pixels

# colours_are <colours> <x> <y> <width> <height>: that part of the window's picture holds only those.
colours_are() { [[ $(colours_of "$2" "$3" "$4" "$5") == "$1" ]]; }
colours_of() { image_colours "$shot" "$@" | paste -sd' '; }

# scaled_picture_fault: what is wrong with the window's picture; nothing when all is right.
scaled_picture_fault() {
    snapshot "$window" "$shot" || { echo "no screenshot of the window"; return; }
    local mid_y=$((height / 2)) client_width=$((width - 2 * edge))
    # The edge's rings on the left, two pixels each: the shadow outside, the dark shadow inside.
    if ! colours_are 128,128,128 0 $mid_y 2 1 || ! colours_are 64,64,64 2 $mid_y 2 1; then
        echo "left edge $(colours_of 0 $mid_y $edge 1), want 2 shadow then 2 dark shadow pixels"
        return
    fi
    colours_are "$white" $edge $edge "$client_width" 40 ||
        { echo "the client area's top rows hold $(colours_of $edge $edge "$client_width" 40)"; return; }
    local x=$((edge + 50)) y=$((edge + 100))
    colours_are "$black" $x $y 470 2 ||
        { echo "client rows 100-101 from column 50 to 519 hold $(colours_of $x $y 470 2)"; return; }
    if ! colours_are "$white" $((x - 1)) $y 1 2 || ! colours_are "$white" $((x + 470)) $y 1 2; then
        echo "the rule reaches beyond columns 50 to 519"
        return
    fi
    if ! colours_are "$white" $x $((y - 1)) 470 1 || ! colours_are "$white" $x $((y + 2)) 470 1; then
        echo "the rule covers more than rows 100 and 101"
        return
    fi
    # The banner's ink, from its box at (60,60): taller than a whole line at scale 1.
    local banner bx by bh
    banner=$(ink_box "$shot" $edge $edge "$client_width" 100)
    read -r bx by _ bh <<<"$banner"
    if [[ -z $banner ]] || ((bx < edge + 60 || by < edge + 60 || bh <= 17 || bh > 32)); then
        echo "banner ink at '$banner', want it inside a box from client (60,60) and 18 to 32 rows tall"
    fi
}
scaled_picture_right() { [[ -z $(scaled_picture_fault) ]]; }
wait_until 5000 scaled_picture_right || fail "$(scaled_picture_fault)"
ok "client edge of two 2-pixel rings, rule on client rows 100-101 from column 50 to 519, banner at the larger size"

open_box
read -r _ _ box_width box_height <<<"$(native_geometry "$box")"
((box_width % 2 == 0 && box_height % 2 == 0 && box_height > 2 * 80)) ||
    fail "the box's client area is ${box_width}x$box_height, not whole program pixels at scale 2"
ok "a left click opens the box, ${box_width}x$box_height"
close_box "$wm_message"

close_main_window "$wm_message"
