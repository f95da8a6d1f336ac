#!/usr/bin/env bash
# The window manager goes away and another one takes over: openbox ends (TERM), crashes (KILL) or
# is replaced by a new openbox (--replace). Each time the window stays where it was: its frame is
# at 100,100 and 400x300 again in the new manager's frame, its title and hints are unchanged, it
# is painted again, its box still opens centred on the frame, and at the end it closes with status 0.
# usage: wm_restart.sh <vexmor> <e2e_wm_message>
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message -- "$@"

start_desktop openbox "$wm_message"
wm_pid=${E2E_PIDS[-1]}
show_main_window "$program"
expect_placement "$window" openbox "100 100 400 300"

hints="WM_NAME _NET_WM_NAME WM_CLASS WM_NORMAL_HINTS"
# shellcheck disable=SC2086 # the names are separate arguments
xprop -id "$window" $hints >"$E2E_TMP/hints.before"
grep -qxF 'WM_NAME(STRING) = "Vexmor - Basic MFC Window"' "$E2E_TMP/hints.before" &&
    grep -qxF '_NET_WM_NAME(UTF8_STRING) = "Vexmor - Basic MFC Window"' "$E2E_TMP/hints.before" &&
    grep -qxF 'WM_CLASS(STRING) = "vexmor", "Vexmor"' "$E2E_TMP/hints.before" ||
    fail "unexpected title or class before any restart: $(cat "$E2E_TMP/hints.before")"

root_id=$(xwininfo -root | awk '/Window id:/ {print $4}')
parent_is_root() { [[ $(parent_of "$window") == "$root_id" ]]; }
framed() { ! parent_is_root; }

for how in TERM replace KILL; do
    E2E_CASE=$how
    old_pid=$wm_pid
    if [[ $how == replace ]]; then
        openbox --replace >>"$E2E_TMP/openbox.log" 2>&1 &
        wm_pid=$!
        E2E_PIDS+=("$wm_pid")
    elif [[ $how == KILL ]]; then
        kill -KILL "$old_pid"
        { wait "$old_pid" || true; } 2>/dev/null  # at once, and reaped without the shell's notice
    else
        kill -TERM "$old_pid"
    fi
    wait_until 5000 pid_ended "$old_pid" || fail "the old openbox did not end"
    { wait "$old_pid" || true; } 2>/dev/null
    if [[ $how != replace ]]; then
        wait_until 5000 parent_is_root || fail "the window was not handed back to the root"
        "$wm_message" ping "$window" 2000 || fail "no answer to a ping without a window manager"
        program_running || fail "the program ended with its window manager"
        openbox >>"$E2E_TMP/openbox.log" 2>&1 &
        wm_pid=$!
        E2E_PIDS+=("$wm_pid")
    fi
    "$wm_message" wait-wm 10000 || fail "the new openbox did not come up: $(tail -n 5 "$E2E_TMP/openbox.log")"
    wait_until 5000 framed || fail "the new openbox did not frame the window"
    expect_placement "$window" openbox "100 100 400 300"

    # shellcheck disable=SC2086
    xprop -id "$window" $hints >"$E2E_TMP/hints.after"
    diff "$E2E_TMP/hints.before" "$E2E_TMP/hints.after" >&2 || fail "the title or the hints changed"
    ok "[$how] $hints unchanged"

    wait_client_frame "not painted again"
    ok "[$how] painted again: banner, rule and greeting on the background"
done
E2E_CASE=

# The program knows the new frame: its box opens centred on it, and Enter dismisses it.
open_box
wait_until 5000 box_centred_on "$box" "$window" ||
    fail "box frame $(outer_geometry "$box") is not centred on $(outer_geometry "$window")"
xdotool key Return
wait_until 5000 program_window_count_is 1 || fail "Enter did not dismiss the box"
ok "the box opens centred on the new frame, and Enter dismisses it"

close_main_window "$wm_message"
