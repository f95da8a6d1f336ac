#!/usr/bin/env bash
# Without an X server the program says so and fails at once; when the server goes away under it,
# it says so and fails within two seconds, also while the message box is open.
# usage: faults.sh <vexmor>
source "$(dirname "$0")/lib.sh"
require_file "${1:-}" "the program"
program=$1

# A display number nobody uses: no socket, no lock file.
unused=99
while [[ -e /tmp/.X11-unix/X$unused || -e /tmp/.X$unused-lock ]]; do unused=$((unused + 1)); done
started=$(now_ms)
status=0
DISPLAY=:$unused timeout 10 "$program" >/dev/null 2>"$E2E_TMP/nodisplay.err" || status=$?
elapsed=$(($(now_ms) - started))
((status != 0 && status != 124)) || fail "with no X server: status $status, want a failure of its own"
((elapsed < 1000)) || fail "with no X server it took $elapsed ms to fail"
grep -q "cannot open display ':$unused'" "$E2E_TMP/nodisplay.err" ||
    fail "with no X server, stderr does not name the display: $(cat "$E2E_TMP/nodisplay.err")"
ok "no X server: status $status in $elapsed ms: $(head -n 1 "$E2E_TMP/nodisplay.err")"

# The server dies while the program waits for events, and while the message box is open.
for moment in idle message-box; do
    start_x
    start_program "$program"
    window=$(wait_main_window)
    wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
    if [[ $moment == message-box ]]; then
        read -r x y _ _ <<<"$(native_geometry "$window")"
        xdotool mousemove $((x + 200)) $((y + 150)) click 1
        wait_until 5000 program_window_count_is_at_least 2 || fail "no message box after a left click"
    fi
    started=$(now_ms)
    kill -KILL "$E2E_XVFB_PID"
    { wait "$E2E_XVFB_PID" || true; } 2>/dev/null  # reaped here, without the shell's notice
    wait_program_exit 2000
    elapsed=$(($(now_ms) - started))
    ((PROGRAM_STATUS != 0)) || fail "[$moment] the server died, yet the status is 0"
    grep -q "lost the connection to the X server" "$E2E_TMP/program.err" ||
        fail "[$moment] no message about the lost server: $(cat "$E2E_TMP/program.err")"
    ok "[$moment] server killed: status $PROGRAM_STATUS after $elapsed ms"
done
