#!/usr/bin/env bash
# The connection goes while the program is busy or idle: the X server is killed in the middle of
# a storm of resizes, or a user's xkill closes the connection. Each time the program says so in
# one line and exits with a status of its own within two seconds: no hang, no signal, no core.
# (The server killed while idle or while the message box is open is faults.sh's.)
# usage: lost_connection.sh <vexmor> <e2e_wm_message> <e2e_stress> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message stress mode -- "$@"
command -v xkill >/dev/null || fail "xkill is not installed (x11-utils)"
program=$(realpath "$program") wm_message=$(realpath "$wm_message") stress=$(realpath "$stress")

# A crash would leave a core here: the kernel writes "core" into the working directory.
ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)"
[[ $(cat /proc/sys/kernel/core_pattern) == core* ]] ||
    echo "note: cores go to '$(cat /proc/sys/kernel/core_pattern)', so only the status shows a crash"
mkdir "$E2E_TMP/run"
cd "$E2E_TMP/run"

storm_started() { [[ $(native_geometry "$window") != "$1" ]]; }

# A write that meets the closed connection before a read has seen it raises SIGPIPE, which by
# default kills the program without a word. The moment is too narrow to hit on demand, so the
# disposition is checked: SIGPIPE (13) must be ignored or caught.
sigpipe_survivable() {
    local ignored caught
    ignored=$(awk '/^SigIgn:/ {print $2}' "/proc/$PROGRAM_PID/status")
    caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$PROGRAM_PID/status")
    (((0x$ignored | 0x$caught) & (1 << 12)))
}

# how: server (kill -KILL the X server) or xkill; while: idle or storm
for case in "server storm" "xkill idle" "xkill storm"; do
    read -r how while <<<"$case"
    E2E_CASE=$case
    start_desktop "$mode" "$wm_message"
    show_main_window "$program"
    sigpipe_survivable || fail "SIGPIPE would kill the program: $(grep -E '^Sig(Ign|Cgt)' "/proc/$PROGRAM_PID/status")"
    if [[ $while == storm ]]; then
        placed=$(native_geometry "$window")
        "$stress" resize "$window" 1000000 >/dev/null 2>&1 &
        E2E_PIDS+=("$!")
        wait_until 5000 storm_started "$placed" || fail "the resizes did not begin"
        sleep 0.2
    fi
    started=$(now_ms)
    if [[ $how == server ]]; then
        kill_x
    else
        xkill -id "$window" >/dev/null || fail "xkill failed"
    fi
    wait_program_exit 2000
    elapsed=$(($(now_ms) - started))
    ((PROGRAM_STATUS > 0 && PROGRAM_STATUS < 128)) ||
        fail "status $PROGRAM_STATUS, want an exit status of 1 to 127 (above 128: killed by a signal)"
    lines=$(grep -c . "$E2E_TMP/program.err" || true)
    [[ $lines == 1 ]] && grep -qx "vexmor: lost the connection to the X server" "$E2E_TMP/program.err" ||
        fail "want one line about the lost connection on stderr, got $lines: $(head -c 2000 "$E2E_TMP/program.err")"
    cores=$(compgen -G "core*" || true)
    [[ -z $cores ]] || fail "the program dumped core: $cores"
    ok "[$case] status $PROGRAM_STATUS after $elapsed ms: $(cat "$E2E_TMP/program.err")"
done
