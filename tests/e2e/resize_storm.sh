#!/usr/bin/env bash
# A storm of 2,000 resizes: the memory the program holds stops growing once it has seen the sizes
# of the first thousand, and the last frame is the right one, painted all over, with the greeting
# centred in it.
# usage: resize_storm.sh <vexmor> <e2e_wm_message> <e2e_stress> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message stress mode -- "$@"
final_width=517 final_height=383
max_growth_kib=256

# AddressSanitizer holds freed blocks back in a quarantine, which grows the resident set by itself;
# without one, the resident set is the program's (a build without the sanitizer ignores this).
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0

start_main_window "$program" "$wm_message" "$mode"

read -r _ _ width height <<<"$(native_geometry "$window")"
wait_client_frame "before the storm"
first_greeting=$GREETING
ok "before the storm, at ${width}x$height: greeting off the centre by ($first_greeting) half pixels"

# The heap and the surface keep room for the largest size seen so far. A window manager may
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

wait_client_frame "after the storm" "$final_width" "$final_height"
read -r fx fy <<<"$GREETING"
read -r x0 y0 <<<"$first_greeting"
# Centring rounds down to whole pixels, which moves the ink by at most a half pixel each way.
((fx - x0 >= -1 && fx - x0 <= 1 && fy - y0 >= -1 && fy - y0 <= 1)) ||
    fail "at ${final_width}x$final_height the greeting is off the centre by ($GREETING), at first by ($first_greeting)"
ok "after the storm, at ${final_width}x$final_height: all painted, rule intact, greeting centred ($GREETING)"

close_main_window "$wm_message"
