#!/usr/bin/env bash
# Another X client tells the program's windows what is not so, a row of the table below each: it
# destroys them, names one as the window manager's, writes frames, states and properties of the
# wrong kind on them and sends them events. After each row the program is alive and answers pings,
# its outer frame is at 100,100 and 400x300 as the server has it, a part uncovered shows the main
# window's picture again, and a box opens centred on it with its text and button and is dismissed,
# leaving the picture whole; a row that destroys the main window ends the program with status 0
# instead. Each row starts the program anew and ends with it closed, with no X error on the way.
# usage: hostile.sh <vexmor> <e2e_wm_message> <e2e_cover> <e2e_hostile> openbox|metacity|xfwm4|nowm <group> [row]
# runs the rows of the group, or only the row named.
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message cover hostile mode -- "$@"
group=${6:?"usage: hostile.sh <vexmor> <e2e_wm_message> <e2e_cover> <e2e_hostile> openbox|metacity|xfwm4|nowm <group> [row]"}
only_row=${7:-}

start_desktop "$mode" "$wm_message"
root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')

# ---- What the server has, whatever the properties say

# real_outer_geometry <id>: "x y width height" of the window's frame as the server has it: the
# manager's frame window that holds it, or the window itself on the root.
real_outer_geometry() {
    local parent
    parent=$(parent_of "$1")
    if [[ $parent == "$root_id" ]]; then native_geometry "$1"; else native_geometry "$parent"; fi
}
real_outer_is() { [[ $(real_outer_geometry "$1") == "$2" ]]; }

# real_frame <id>: "left right top bottom" of the frame around the window, from the same geometry.
real_frame() {
    local x y w h ox oy ow oh
    read -r x y w h <<<"$(native_geometry "$1")"
    read -r ox oy ow oh <<<"$(real_outer_geometry "$1")"
    echo "$((x - ox)) $((ox + ow - x - w)) $((y - oy)) $((oy + oh - y - h))"
}

# The box's frame is centred on the main window's, to a pixel each way.
box_centred_in_real_frames() {
    local ox oy ow oh bx by bw bh
    read -r ox oy ow oh <<<"$(real_outer_geometry "$window")"
    read -r bx by bw bh <<<"$(real_outer_geometry "$box")"
    local dx=$(((2 * bx + bw) - (2 * ox + ow))) dy=$(((2 * by + bh) - (2 * oy + oh)))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2))
}

# spare_box: sets $spare to the unmapped box window the program readies ahead, once there is one.
find_spare_box() { spare=$("$hostile" spare-box "$window"); }
wait_spare_box() { wait_until 5000 find_spare_box || fail "no spare box window was readied"; }

# The greeting's offset from the centre in a start that nothing disturbs.
show_main_window "$program"
wait_client_frame "undisturbed"
centred_greeting=$GREETING
close_main_window "$wm_message"

# expect_unharmed: what each row that leaves the main window must leave as it was.
expect_unharmed() {
    program_running || fail "the program ended"
    "$wm_message" ping "$window" 2000 || fail "no answer to a ping"
    wait_until 5000 real_outer_is "$window" "100 100 400 300" ||
        fail "the outer frame is at $(real_outer_geometry "$window"), not at 100 100 400 300"
    local x y width height
    read -r x y width height <<<"$(native_geometry "$window")"
    start_cover "$cover" $((x + 10)) $((y + 10)) $((width - 20)) $((height - 20))
    remove_cover
    wait_client_frame "uncovered"
    [[ $GREETING == "$centred_greeting" ]] ||
        fail "the greeting is off the centre by ($GREETING), undisturbed by ($centred_greeting)"
    open_box
    expect_box_layout "$box"
    wait_until 5000 box_centred_in_real_frames ||
        fail "box frame $(real_outer_geometry "$box") is not centred on $(real_outer_geometry "$window")"
    xdotool key Return
    wait_until 5000 program_window_count_is 1 || fail "Enter did not dismiss the box"
    wait_client_frame "where the box was"
    ok "alive, answering pings, framed at 100 100 400 300, painted when uncovered, its box opened and dismissed"
}

# A frame remembered for later starts is the one the manager gives, whatever was written meanwhile.
expect_remembered_frame_real() {
    local remembered sides
    remembered=$(xprop -root _VEXMOR_FRAME_EXTENTS)
    [[ $remembered == *" = "* ]] || return 0
    sides=$(cut -d, -f2- <<<"${remembered#*= }" | tr -d ',' | xargs)
    [[ $sides == "$(real_frame "$window")" ]] ||
        fail "the remembered frame is ($sides), the manager's is ($(real_frame "$window"))"
}

# ---- The rows: each starts the program, acts, and leaves $ends set when the program is to end.

destroy_box() {
    show_main_window "$program"
    open_box
    xdotool windowclose "$box"
    wait_until 5000 program_window_count_is 1 || fail "the box destroyed is still counted"
}
destroy_main() {
    show_main_window "$program"
    xdotool windowclose "$window"
    ends=1
}
destroy_main_under_its_box() {
    show_main_window "$program"
    open_box
    xdotool windowclose "$window"
    ends=1
}
destroy_spare_box() {
    show_main_window "$program"
    wait_spare_box
    xdotool windowclose "$spare"
    "$wm_message" ping "$window" 2000 || fail "no answer to a ping"
}
name_main_as_check() {
    show_main_window "$program"
    "$hostile" name-check "$window" || fail "the hostile client failed"
}
huge_extents_on_main() {
    show_main_window "$program"
    "$hostile" extents "$window" 0x7fffffff 0x7fffffff 0x7fffffff 0x7fffffff || fail "the hostile client failed"
}
wide_extents_on_spare() {
    show_main_window "$program"
    wait_spare_box
    "$hostile" extents "$spare" 1000 1000 1000 1000 || fail "the hostile client failed"
}
huge_extents_on_spare() {
    show_main_window "$program"
    wait_spare_box
    "$hostile" extents "$spare" 0x7fffffff 0x7fffffff 0x7fffffff 0x7fffffff || fail "the hostile client failed"
}
wide_extents_at_first_map() {
    "$hostile" extents-from-the-start 500 500 500 500 1000 >"$E2E_TMP/hostile.out" &
    local hostile_pid=$! written_on
    E2E_PIDS+=("$hostile_pid")
    wait_until 5000 test -s "$E2E_TMP/hostile.out" || fail "the hostile client did not start"
    show_main_window "$program"
    wait "$hostile_pid" || fail "the hostile client failed"
    written_on=$(tail -n 1 "$E2E_TMP/hostile.out")
    [[ $written_on == "$(printf '0x%x' "$window")" ]] ||
        fail "the hostile client wrote on $written_on, not on the main window $window"
}
# A manager's synthetic configure tells where the window is, and these tell it right.
huge_configure() {
    show_main_window "$program"
    own_before=$(program_own_kib)
    local x y
    read -r x y _ _ <<<"$(native_geometry "$window")"
    "$hostile" configure "$window" "$x" "$y" 65535 65535 || fail "the hostile client failed"
}
empty_configure() {
    show_main_window "$program"
    local x y
    read -r x y _ _ <<<"$(native_geometry "$window")"
    "$hostile" configure "$window" "$x" "$y" 0 0 || fail "the hostile client failed"
}
unmap_notice() {
    show_main_window "$program"
    "$hostile" notice unmap "$window" || fail "the hostile client failed"
}
other_notices() {
    show_main_window "$program"
    local kind
    for kind in map reparent destroy; do "$hostile" notice "$kind" "$window" || fail "the hostile client failed"; done
}
hidden_state() {
    show_main_window "$program"
    "$hostile" state "$window" hidden || fail "the hostile client failed"
}
iconic_state() {
    show_main_window "$program"
    "$hostile" state "$window" iconic || fail "the hostile client failed"
}
client_messages() {
    show_main_window "$program"
    "$hostile" client-messages "$window" 500 17 || fail "the hostile client failed"
}
bad_properties() {
    show_main_window "$program"
    "$hostile" bad-properties "$window" 17 || fail "the hostile client failed"
}
synthetic_input() {
    show_main_window "$program"
    "$hostile" input "$window" 1000 17 || fail "the hostile client failed"
}

# group       row
rows=(
    "destroy    destroy_box"
    "destroy    destroy_main"
    "destroy    destroy_main_under_its_box"
    "destroy    destroy_spare_box"
    "manager    name_main_as_check"
    "frames     huge_extents_on_main"
    "frames     wide_extents_on_spare"
    "frames     huge_extents_on_spare"
    "frames     wide_extents_at_first_map"
    "events     huge_configure"
    "events     empty_configure"
    "events     unmap_notice"
    "events     other_notices"
    "states     hidden_state"
    "states     iconic_state"
    "noise      client_messages"
    "noise      bad_properties"
    "noise      synthetic_input"
)

ran=0
for entry in "${rows[@]}"; do
    read -r row_group row <<<"$entry"
    [[ $row_group == "$group" && ${only_row:-$row} == "$row" ]] || continue
    E2E_CASE=$row
    ends= own_before=
    "$row"
    if [[ -n $ends ]]; then
        expect_clean_exit 5000
    else
        expect_unharmed
        if [[ -n $own_before ]]; then
            own_after=$(program_own_kib)
            ((own_after - own_before < 16384)) ||
                fail "own memory grew from $own_before KiB to $own_after KiB"
            ok "own memory $own_before KiB before, $own_after KiB after"
        fi
        expect_remembered_frame_real
        close_main_window "$wm_message"
    fi
    ran=$((ran + 1))
done
E2E_CASE=
((ran > 0)) || fail "no row in the group '$group'"
