#!/usr/bin/env bash
# A storm of 2,000 resizes: the memory the program holds stops growing once it has seen the sizes
# of the first thousand, and the last frame is the right one, painted all over, with the greeting
# centred in it.
# usage: resize_storm.sh <vexmor> <e2e_wm_message> <e2e_stress> openbox|nowm
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
require_file "${2:-}" "the e2e_wm_message tool"
require_file "${3:-}" "the e2e_stress tool"
program=$1 wm_message=$2 stress=$3 mode=${4:-openbox}
final_width=517 final_height=383
max_growth_kib=256

# AddressSanitizer holds freed blocks back in a quarantine, which grows the resident set by itself;
# without one, the resident set is the program's (a build without the sanitizer ignores this).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0

start_x
start_main_window "$program" "$wm_message" "$mode"

# check_frame <width> <height>: waits until the window shows the whole client area at that size;
# sets GREETING to the greeting's offset from the centre.
check_frame() {
    local verdict=
    frame_is_right() {
        native_geometry_is "$window" "$(native_geometry "$window" | cut -d' ' -f1,2) $1 $2" || return 1
        window_pixels "$window" >"$E2E_TMP/frame" || return 1
        verdict=$(client_frame_faults "$E2E_TMP/frame" "$1" "$2")
        [[ $verdict == ok* ]]
    }
    wait_until 5000 frame_is_right "$1" "$2" ||
        fail "at $1x$2 (now $(native_geometry "$window")): ${verdict:-no picture of the window}"
    GREETING=${verdict#ok }
}

read -r _ _ width height <<<"$(native_geometry "$window")"
check_frame "$width" "$height"
first_greeting=$GREETING
ok "before the storm, at ${width}x$height: greeting off the centre by ($first_greeting) half pixels"

# The heap and the shared image keep room for the largest size seen so far. A window manager may
# pass on only some of the series' sizes, so the warm-up starts at the largest of them, 600x450;
# the first thousand resizes then warm the heap up, and the second thousand must not add to it.
# Both counts are taken at the final size, so that the surface in use is the same size at each.
"$stress" resize "$window" 1 600 450 || fail "the resize to the largest size did not go through"
"$stress" resize "$window" 1000 "$final_width" "$final_height" || fail "the first 1000 resizes did not go through"
own_after_1000=$(program_own_kib)
"$stress" resize "$window" 1000 "$final_width" "$final_height" || fail "the next 1000 resizes did not go through"
own_after_2000=$(program_own_kib)
program_running || fail "the program died in the storm"
growth=$((own_after_2000 - own_after_1000))
((growth < max_growth_kib)) ||
    fail "own memory grew by $growth KiB from $own_after_1000 KiB after 1000 resizes to $own_after_2000 KiB after 2000"
ok "own memory $own_after_1000 KiB after 1000 resizes, $own_after_2000 KiB after 2000 (growth $growth KiB)"

check_frame "$final_width" "$final_height"
read -r fx fy <<<"$GREETING"
read -r x0 y0 <<<"$first_greeting"
# Centring rounds down to whole pixels, which moves the ink by at most a half pixel each way.
((fx - x0 >= -1 && fx - x0 <= 1 && fy - y0 >= -1 && fy - y0 <= 1)) ||
    fail "at ${final_width}x$final_height the greeting is off the centre by ($GREETING), at first by ($first_greeting)"
ok "after the storm, at ${final_width}x$final_height: all painted, rule intact, greeting centred ($GREETING)"

close_through_wm "$wm_message" "$window"
expect_clean_exit 5000
