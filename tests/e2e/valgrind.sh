#!/usr/bin/env bash
# One whole run under valgrind's memcheck: start, a left press, the box, Enter, close. Status 0,
# no memory errors and no block definitely lost, with no suppressions: what the libraries keep
# for the whole process stays reachable, which is not an error.
# usage: valgrind.sh <vexmor> <e2e_wm_message>   (a build without sanitizers)
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message -- "$@"
command -v valgrind >/dev/null || fail "valgrind is not installed"
log=$E2E_TMP/valgrind.log
errors_status=99

start_desktop openbox "$wm_message"
show_main_window --within 10000 valgrind --tool=memcheck --error-exitcode=$errors_status --leak-check=full \
    --errors-for-leak-kinds=definite --show-leak-kinds=definite --track-origins=yes \
    --log-file="$log" "$program"
expect_placement "$window" openbox "100 100 400 300"

read -r _ _ width height <<<"$(native_geometry "$window")"
open_box --within 10000 $((width / 2)) $((height / 2))
xdotool key Return
wait_until 10000 program_window_count_is 1 || fail "Enter did not dismiss the box"
ok "press, box, Enter"

close_through_wm "$wm_message" "$window"
wait_program_exit 30000
summary=$(grep -E "ERROR SUMMARY|definitely lost|in use at exit" "$log" || true)
((PROGRAM_STATUS == 0)) || {
    sed -n '/Memcheck/,$p' "$log" | tail -n 80 >&2
    fail "status $PROGRAM_STATUS under valgrind ($errors_status: memcheck found errors)"
}
grep -q "ERROR SUMMARY: 0 errors" "$log" || fail "memcheck reports errors: $summary"
! grep -q "X error" "$E2E_TMP/program.err" || fail "the program made requests the server refused"
ok "status 0 under memcheck: $(tr '\n' ';' <<<"$summary" | sed 's/==[0-9]*== *//g')"
