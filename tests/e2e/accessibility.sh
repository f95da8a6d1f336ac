#!/usr/bin/env bash
# What a screen reader finds of the program through AT-SPI, on a private session bus
# (dbus-run-session) under openbox, and what the program does when nobody asks for it:
#   on         the status on (at-spi-bus-launcher --a11y=1): the tree, the events when the box
#              opens and OK's click action, checked by accessibility.py with pyatspi, and pings
#              answered while a client reads the tree
#   off        the status off: the program does not register and maps neither GLib nor ATK; the
#              status turned on later, it registers
#   late       no status service at first; one started after the first frame is found
#   nobus      no session bus: no bus daemon or launcher appears, and the first frame is as ever;
#              a bus address that leads nowhere is told once
#   noplugin   the status on, and no plug-in next to the program: told once, the box still works
#   installed  the program installed under a prefix finds its plug-in there
# Settings stay in memory (GSETTINGS_BACKEND), and the bus's and launcher's sockets in a folder of
# the test's own; nothing they started outlives the test.
# usage: accessibility.sh <vexmor> <e2e_wm_message> <case> [<build directory>]
case_name=${3:-}
if [[ $case_name != nobus && -z ${E2E_SESSION_BUS:-} ]]; then
    export E2E_SESSION_BUS=1
    exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message -- "$@"
E2E_CASE=$case_name
require_tools dbus-send
launcher=/usr/libexec/at-spi-bus-launcher
[[ -x $launcher ]] || fail "no $launcher (Debian's at-spi2-core)"
checker=$E2E_LIB_DIR/accessibility.py

# Every process started from here carries the mark, so that what the program may have started is
# found among the machine's other buses.
export VEXMOR_E2E_MARK="a11y-$$-$RANDOM"
export HOME=$E2E_TMP/home XDG_RUNTIME_DIR=$E2E_TMP/run GSETTINGS_BACKEND=memory
mkdir -m 700 -p "$HOME" "$XDG_RUNTIME_DIR"

# marked <process name>: the pids of processes of that name that carry the mark. The kernel keeps
# a process's name to its first 15 characters, as pgrep matches it.
marked() {
    local pid
    for pid in $(pgrep -x "${1:0:15}"); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "VEXMOR_E2E_MARK=$VEXMOR_E2E_MARK" && echo "$pid"
    done
    return 0
}

start_launcher() {
    "$launcher" --launch-immediately "$@" >"$E2E_TMP/launcher.log" 2>&1 &
    LAUNCHER_PID=$!
    E2E_PIDS+=("$LAUNCHER_PID")
    wait_until 5000 status_owned || fail "at-spi-bus-launcher did not take org.a11y.Bus: $(cat "$E2E_TMP/launcher.log")"
}
status_owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}

maps_toolkit() { grep -cE '/lib(glib|gobject|atk)-' "/proc/$PROGRAM_PID/maps" || true; }
expect_no_toolkit() {
    local n
    n=$(maps_toolkit)
    ((n == 0)) || fail "the program maps GLib or ATK: $(grep -E '/lib(glib|gobject|atk)-' "/proc/$PROGRAM_PID/maps" | head -n 3)"
    ok "neither GLib nor ATK mapped"
}

# The program's first frame, painted as ever.
start_checked_program() {
    show_main_window "$@"
    expect_placement "$window" openbox "100 100 400 300"
    wait_client_frame "the first frame"
}

expect_quiet() {
    [[ ! -s $E2E_TMP/program.err ]] || fail "the program said: $(head -n 3 "$E2E_TMP/program.err")"
}

expect_told_once() {
    local lines
    lines=$(grep -c "$1" "$E2E_TMP/program.err" || true)
    ((lines == 1)) || fail "want one line on '$1' on standard error, have $lines: $(head -n 5 "$E2E_TMP/program.err")"
    ok "told once: $(grep "$1" "$E2E_TMP/program.err")"
}

# Nothing the test started is left: the launcher, its bus and its registry go with the test's
# processes; only the session's own bus, which ends with dbus-run-session, may remain.
expect_nothing_left() {
    if [[ -n ${LAUNCHER_PID:-} ]]; then
        marked at-spi-bus-launcher | grep -qx "$LAUNCHER_PID" || fail "the running launcher is not found by its mark"
    fi
    stop_all
    local left
    left=$(marked at-spi-bus-launcher; marked at-spi2-registryd)
    [[ -z $left ]] || fail "left running: $(ps -o pid,comm -p "$(paste -sd, <<<"$left")")"
    local buses
    buses=$(marked dbus-daemon | grep -c . || true)
    ((buses <= ${1:-1})) || fail "$buses marked bus daemons left"
    ok "no launcher, registry or further bus left"
}

start_desktop openbox "$wm_message"
case $case_name in
    on)
        start_launcher --a11y=1
        start_checked_program "$program"
        /usr/bin/python3 "$checker" tree vexmor $(native_geometry "$window") || fail "accessibility.py tree"
        (($(maps_toolkit) > 0)) || fail "the tree was read, yet no ATK is mapped"
        # While a client reads the tree without pause, the manager's pings are answered at once.
        /usr/bin/python3 "$checker" busy vexmor 3 >"$E2E_TMP/busy.out" 2>&1 &
        busy=$!
        sleep 0.5
        for _ in $(seq 10); do
            "$wm_message" ping "$window" 250 || fail "a ping went unanswered for 250 ms while a client read the tree"
        done
        wait "$busy" || fail "the busy client failed: $(cat "$E2E_TMP/busy.out")"
        ok "10 pings answered within 250 ms each while a client read the tree ($(cat "$E2E_TMP/busy.out"))"
        keep_screen accessibility_on
        close_main_window "$wm_message"
        expect_quiet
        expect_nothing_left
        ;;
    off)
        start_launcher
        start_checked_program "$program"
        /usr/bin/python3 "$checker" absent vexmor || fail "accessibility.py absent"
        expect_no_toolkit
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
            string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null || fail "cannot turn the status on"
        /usr/bin/python3 "$checker" present vexmor || fail "accessibility.py present, once turned on"
        close_main_window "$wm_message"
        expect_quiet
        expect_nothing_left
        ;;
    late)
        start_checked_program "$program"
        start_launcher --a11y=1
        /usr/bin/python3 "$checker" present vexmor || fail "accessibility.py present, with the launcher started later"
        close_main_window "$wm_message"
        expect_quiet
        expect_nothing_left
        ;;
    nobus)
        E2E_CASE="nobus, unset"
        before=$(marked dbus-daemon; marked at-spi-bus-launcher)
        [[ -z $before ]] || fail "marked processes before the program: $before"
        env -u DBUS_SESSION_BUS_ADDRESS "$program" >"$E2E_TMP/program.out" 2>"$E2E_TMP/program.err" &
        PROGRAM_PID=$!
        E2E_PIDS+=("$PROGRAM_PID")
        window=$(wait_main_window)
        wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
        wait_client_frame "the first frame"
        open_box
        close_box "$wm_message"
        after=$(marked dbus-daemon; marked at-spi-bus-launcher)
        [[ -z $after ]] || fail "the program started $(ps -o pid,comm -p "$(paste -sd, <<<"$after")")"
        ok "no bus daemon or launcher started"
        expect_no_toolkit
        sockets=$(find "/proc/$PROGRAM_PID/fd" -lname 'socket:*' | wc -l)
        ((sockets == 1)) || fail "the program holds $sockets sockets, want the X connection alone"
        close_main_window "$wm_message"
        expect_quiet

        E2E_CASE="nobus, an address that leads nowhere"
        DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/nowhere" start_checked_program "$program"
        open_box
        close_box "$wm_message"
        close_main_window "$wm_message"
        expect_told_once "session bus"
        expect_nothing_left 0
        ;;
    noplugin)
        start_launcher --a11y=1
        mkdir -p "$E2E_TMP/bin"
        cp "$program" "$E2E_TMP/bin/vexmor"
        start_checked_program "$E2E_TMP/bin/vexmor"
        wait_until 5000 grep -q "plug-in" "$E2E_TMP/program.err" || fail "no word on the missing plug-in"
        open_box
        close_box "$wm_message"
        close_main_window "$wm_message"
        expect_told_once "plug-in"
        expect_nothing_left
        ;;
    installed)
        build=${4:-}
        [[ -f $build/CMakeCache.txt ]] || fail "no configured build directory at '$build'"
        cmake --install "$build" --prefix "$E2E_TMP/prefix" >"$E2E_TMP/install.log" 2>&1 ||
            fail "cmake --install failed: $(tail -n 5 "$E2E_TMP/install.log")"
        start_launcher --a11y=1
        start_checked_program "$E2E_TMP/prefix/bin/vexmor"
        /usr/bin/python3 "$checker" present vexmor || fail "the installed program did not register"
        close_main_window "$wm_message"
        expect_quiet
        expect_nothing_left
        ;;
    *) fail "unknown case '$case_name'" ;;
esac
