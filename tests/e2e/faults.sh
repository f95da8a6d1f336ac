#!/usr/bin/env bash
# Without an X server the program says so and fails at once; when the server goes away under it,
# it says so and fails within two seconds, also while the message box is open.
# usage: faults.sh <vexmor>
source "$(dirname "$0")/lib.sh"
take_arguments program -- "$@"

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
    E2E_CASE=$moment
    start_x
    show_main_window "$program"
    [[ $moment != message-box ]] || open_box
    started=$(now_ms)
    kill_x
    wait_program_exit 2000
    elapsed=$(($(now_ms) - started))
    ((PROGRAM_STATUS != 0)) || fail "the server died, yet the status is 0"
    grep -q "lost the connection to the X server" "$E2E_TMP/program.err" ||
        fail "no message about the lost server: $(cat "$E2E_TMP/program.err")"
    ok "[$moment] server killed: status $PROGRAM_STATUS after $elapsed ms"
done
