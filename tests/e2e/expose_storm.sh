#!/usr/bin/env bash
# A storm of exposures: a window is mapped over the program's and unmapped again 3,000 times, and
# each time the program must answer a ping at once (an event left unseen in Xlib's queue would
# hold the answer back until the next one arrives). Afterwards the whole client area is painted.
# usage: expose_storm.sh <vexmor> <e2e_wm_message> <e2e_stress> openbox|nowm
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
require_file "${2:-}" "the e2e_wm_message tool"
require_file "${3:-}" "the e2e_stress tool"
program=$1 wm_message=$2 stress=$3 mode=${4:-openbox}
exposures=3000

start_x
start_main_window "$program" "$wm_message" "$mode"

started=$(now_ms)
"$stress" cover "$window" "$exposures" || fail "a ping went unanswered in the storm of exposures"
ok "$exposures exposures in $(($(now_ms) - started)) ms, a ping answered after each"

read -r _ _ width height <<<"$(native_geometry "$window")"
painted() {
    window_pixels "$window" >"$E2E_TMP/frame" && [[ $(client_frame_faults "$E2E_TMP/frame" "$width" "$height") == ok* ]]
}
wait_until 5000 painted || fail "not painted after the exposures: $(client_frame_faults "$E2E_TMP/frame" "$width" "$height")"
ok "painted all over after the exposures"

close_through_wm "$wm_message" "$window"
expect_clean_exit 5000
