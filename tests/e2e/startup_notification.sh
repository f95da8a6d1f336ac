#!/usr/bin/env bash
# Startup notification, with a launcher of the tests' own: the program started with an id takes it
# from its environment, names it on its main window before the map, seeds the window's user time
# from the id's _TIME part, and ends the launch with a "remove:" message of the exact id, quoted
# and escaped, within a second of its window's map. Started without an id, it names none.
# usage: startup_notification.sh <vexmor> <e2e_wm_message> <e2e_launcher> openbox|nowm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message mode -- "$1" "$2" "$4"
launcher=$3
require_file "$launcher" "the e2e_launcher tool"

start_desktop "$mode" "$wm_message"
id='vexmor-test/42 "quoted" \ back_TIME31337'
escaped='vexmor-test/42 \"quoted\" \\ back_TIME31337'
"$launcher" "$id" 5000 >"$E2E_TMP/launcher.out" 2>"$E2E_TMP/launcher.err" &
launcher_pid=$!
E2E_PIDS+=("$launcher_pid")
wait_until 5000 grep -qx ready "$E2E_TMP/launcher.out" || fail "the launcher did not start: $(cat "$E2E_TMP/launcher.err")"

DESKTOP_STARTUP_ID=$id show_main_window "$program"
wait "$launcher_pid" || fail "no remove: message: $(cat "$E2E_TMP/launcher.err")"
message=$(sed -n 2p "$E2E_TMP/launcher.out")
[[ $message == "remove: ID=\"$escaped\"" ]] || fail "the launch ended with '$message'"
ok "the launch ends with $message"
after=$(sed -n 's/^after map: \(-\?[0-9]*\) ms$/\1/p' "$E2E_TMP/launcher.out")
[[ -n $after ]] && ((after > -1000 && after < 1000)) || fail "the remove: came $(sed -n 3p "$E2E_TMP/launcher.out")"
ok "within a second of the map: $after ms"

expect_property "$window" _NET_STARTUP_ID "(UTF8_STRING) = \"$escaped\""
expect_property "$window" _NET_WM_USER_TIME "(CARDINAL) = 31337"
close_main_window "$wm_message"

# Without an id, the window names none.
show_main_window "$program"
[[ $(xprop -id "$window" _NET_STARTUP_ID) == *"not found"* ]] || fail "an id with none given: $(xprop -id "$window" _NET_STARTUP_ID)"
[[ $(xprop -id "$window" _NET_WM_USER_TIME) == *"not found"* ]] || fail "a user time with no launch: $(xprop -id "$window" _NET_WM_USER_TIME)"
ok "started without an id, the window names none"
close_main_window "$wm_message"
