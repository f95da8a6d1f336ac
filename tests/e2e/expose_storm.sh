#!/usr/bin/env bash
# A storm of exposures: a window is mapped over the program's and unmapped again 3,000 times, and
# each time the program must answer a ping at once (an event left unseen in Xlib's queue would
# hold the answer back until the next one arrives). Afterwards the whole client area is painted.
# usage: expose_storm.sh <vexmor> <e2e_wm_message> <e2e_stress> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message stress mode -- "$@"
exposures=3000

start_main_window "$program" "$wm_message" "$mode"

started=$(now_ms)
"$stress" cover "$window" "$exposures" || fail "a ping went unanswered in the storm of exposures"
ok "$exposures exposures in $(($(now_ms) - started)) ms, a ping answered after each"

wait_client_frame "not painted after the exposures"
ok "painted all over after the exposures"

close_main_window "$wm_message"
