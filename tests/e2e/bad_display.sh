#!/usr/bin/env bash
# DISPLAY unset, empty or naming nothing that can be opened: the program fails at once with one
# line that names the display, and a non-zero status. (A display number with no server behind
# it is faults.sh's.) This Xlib reaches a local socket only by number (":<n>", "unix:<n>"): a path
# in DISPLAY fails in either spelling even when the socket exists, so both are tried.
# usage: bad_display.sh <vexmor>
source "$(dirname "$0")/lib.sh"
take_arguments program -- "$@"

start_x  # a running display, for a screen it does not have
running=${DISPLAY%.*}

# what DISPLAY is | the one line the program prints
cases=(
    "<unset>|vexmor: cannot open display '' (DISPLAY is not set)"
    "|vexmor: cannot open display '' (DISPLAY is empty)"
    "nonsense|vexmor: cannot open display 'nonsense'"
    "$running.5|vexmor: cannot open display '$running.5'"
    "/tmp/nonexistent-socket:0|vexmor: cannot open display '/tmp/nonexistent-socket:0'"
    "unix:/nonexistent/path:0|vexmor: cannot open display 'unix:/nonexistent/path:0'"
)
for case in "${cases[@]}"; do
    value=${case%%|*} want=${case#*|}
    started=$(now_ms)
    status=0
    if [[ $value == "<unset>" ]]; then
        env -u DISPLAY timeout 5 "$program" >/dev/null 2>"$E2E_TMP/err" || status=$?
    else
        DISPLAY=$value timeout 5 "$program" >/dev/null 2>"$E2E_TMP/err" || status=$?
    fi
    elapsed=$(($(now_ms) - started))
    ((status != 0 && status != 124)) || fail "[DISPLAY=$value] status $status, want a failure of its own"
    ((elapsed < 2000)) || fail "[DISPLAY=$value] it took $elapsed ms to fail"
    [[ $(cat "$E2E_TMP/err") == "$want" ]] ||
        fail "[DISPLAY=$value] want the one line \"$want\", got: $(head -c 2000 "$E2E_TMP/err")"
    ok "[DISPLAY=$value] status $status in $elapsed ms: $want"
done
