# Shared by the end-to-end scripts (source it): a private X server, optionally openbox, the
# program under test, bounded waits, and what the X server knows about a window. Everything
# started here is stopped by the EXIT trap.

set -euo pipefail

# require_tools <tool>...: each is on PATH, or the script fails at once.
require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
    done
}
require_tools Xvfb openbox xdotool xprop xwininfo import convert

E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-e2e.XXXXXX")
E2E_PIDS=()   # stopped in reverse order: program, window manager, X server
declare -A E2E_STOPPED_BY=()  # a process stopped by ending another: a D-Bus session by its manager
PROGRAM_PID=
PROGRAM_STATUS=

# stop_all: stops everything started here and waits for it, so that another X server may start.
stop_all() {
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        kill "${E2E_STOPPED_BY[${E2E_PIDS[i]}]:-${E2E_PIDS[i]}}" 2>/dev/null || true
    done
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do { wait "${E2E_PIDS[i]}" || true; } 2>/dev/null; done
    E2E_PIDS=()
    E2E_STOPPED_BY=()
    wait_until 5000 session_ended || {
        echo "FAIL: what the manager's D-Bus session started still runs: $(session_processes | tr '\n' ' ')" >&2
        return 1
    }
}

# Everything started is stopped, and a test that leaves a process of its D-Bus session behind fails.
e2e_cleanup() {
    local status=$?
    ((status == 0)) || [[ -n $E2E_FAILED ]] ||
        echo "FAIL: ${E2E_CASE:+[$E2E_CASE] }${E2E_UNCHECKED:-exit status $status}" >&2
    stop_all || status=1
    rm -rf "$E2E_TMP"
    exit "$status"
}
trap e2e_cleanup EXIT

# E2E_CASE, when a script sets it, names the case it is running; a failure names it first.
E2E_CASE=

fail() {
    E2E_FAILED=1
    echo "FAIL: ${E2E_CASE:+[$E2E_CASE] }$*" >&2
    if [[ -s $E2E_TMP/program.err ]]; then
        echo "--- the program's standard error:" >&2
        tail -n 20 "$E2E_TMP/program.err" >&2
    fi
    exit 1
}
ok() { echo "ok: $*"; }

# A command that fails where nothing checks it ends the script (set -e); the EXIT trap then says
# which, and where.
E2E_FAILED= E2E_UNCHECKED=
set -E
trap 'E2E_UNCHECKED="\"$BASH_COMMAND\" failed with status $? (${BASH_SOURCE[0]##*/}:$LINENO)"' ERR

require_file() { [[ -x ${1:-} ]] || fail "no executable at '${1:-}' ($2)"; }

# take_arguments <name>... -- "$@": sets the named variables from the script's first arguments, in
# order: program, wm_message, stress, cover, clipboard_manager, hostile, showcmd and relay must name
# executables (the program, the e2e tools, the show-command driver, the counting relay); build a configured build
# directory; version and linkage (static or shared) what the build was configured with; mode is
# openbox unless given.
# shellcheck disable=SC2034  # set here for the scripts that use them
program='' wm_message='' stress='' cover='' clipboard_manager='' hostile='' showcmd='' relay='' build='' version='' linkage='' mode=''
take_arguments() {
    local names=() name
    while [[ $1 != -- ]]; do names+=("$1"); shift; done
    shift
    for name in "${names[@]}"; do
        local given=${1:-}
        case $name in
            program) require_file "$given" "the program" ;;
            wm_message) require_file "$given" "the e2e_wm_message tool" ;;
            stress) require_file "$given" "the e2e_stress tool" ;;
            cover) require_file "$given" "the e2e_cover tool" ;;
            clipboard_manager) require_file "$given" "the e2e_clipboard_manager tool" ;;
            hostile) require_file "$given" "the e2e_hostile tool" ;;
            showcmd) require_file "$given" "the vexmor_showcmd driver" ;;
            relay) require_file "$given" "the e2e_x_delay relay" ;;
            build) [[ -f $given/CMakeCache.txt ]] || fail "no configured build directory at '$given'" ;;
            version) [[ $given =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "'$given' is not a version" ;;
            linkage) [[ $given == static || $given == shared ]] || fail "linkage '$given': static or shared" ;;
            mode) given=${given:-openbox} ;;
            *) fail "take_arguments: unknown argument name '$name'" ;;
        esac
        printf -v "$name" '%s' "$given"
        shift || true
    done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until <ms> <command...>: runs the command until it succeeds; fails after ms.
wait_until() {
    local deadline=$(($(now_ms) + $1))
    shift
    until "$@"; do
        (($(now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# start_x [depth [Xvfb options...]]: a private Xvfb on a free display number; exports DISPLAY.
start_x() {
    local depth=${1:-24} number_file=$E2E_TMP/display
    shift || true
    : >"$number_file"
    Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 "1280x1024x$depth" "$@" \
        3>"$number_file" 2>"$E2E_TMP/xvfb.log" &
    E2E_XVFB_PID=$!
    E2E_PIDS+=("$E2E_XVFB_PID")
    wait_until 10000 test -s "$number_file" || fail "Xvfb did not start: $(tail -n 5 "$E2E_TMP/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$number_file")"
}

# ---- A D-Bus session of the test's own, for the managers that want one (metacity, xfwm4)

E2E_SESSION_HOME=$E2E_TMP/session

# start_in_session <name> <command...>: runs the command in a D-Bus session of its own
# (dbus-run-session), with a home, configuration, cache, data and runtime folder of its own and the
# GSettings kept in memory, so that nothing of the user's is read or written, and no accessibility
# bus. The session is stopped by stopping the command: dbus-run-session then ends the bus, and the
# services the bus started (xfwm4's xfconfd) end with it.
start_in_session() {
    local name=$1 home=$E2E_SESSION_HOME session
    shift
    mkdir -p "$home/config" "$home/cache" "$home/data" "$home/runtime"
    chmod 700 "$home/runtime"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data \
        XDG_RUNTIME_DIR=$home/runtime GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
        dbus-run-session -- sh -c 'echo $$ >"$0" && exec "$@"' "$E2E_TMP/$name.pid" "$@" \
        >"$E2E_TMP/$name.log" 2>&1 &
    session=$!
    E2E_PIDS+=("$session")
    wait_until 5000 test -s "$E2E_TMP/$name.pid" ||
        fail "$name did not start in a D-Bus session: $(tail -n 5 "$E2E_TMP/$name.log")"
    E2E_STOPPED_BY[$session]=$(cat "$E2E_TMP/$name.pid")
}

# session_processes: the processes still running with the session's runtime folder, one "pid name" a line.
session_processes() {
    local environ pid
    [[ -d $E2E_SESSION_HOME ]] || return 0
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/} pid=${pid%/environ}
        pid_ended "$pid" && continue
        grep -qzx "XDG_RUNTIME_DIR=$E2E_SESSION_HOME/runtime" "$environ" 2>/dev/null &&
            echo "$pid $(cat "/proc/$pid/comm" 2>/dev/null)"
    done
    return 0
}
session_ended() { [[ -z $(session_processes) ]]; }

# start_window_manager openbox|icewm|twm|metacity|xfwm4|nowm <wm_message tool>: with a manager,
# waits until it handles requests. icewm, which takes screens openbox refuses (a DirectColor default
# visual), keeps what it writes in a home of its own. twm, a manager with no EWMH (no check window,
# no frame extents), reads the tests' own configuration, in a home of its own too, and shows that it
# runs only by framing a window. metacity and xfwm4 run in a D-Bus session of the test's own
# (start_in_session), without compositing and without a session manager.
start_window_manager() {
    local ready=wait-wm
    [[ $1 == nowm ]] && return
    [[ $1 =~ ^(openbox|icewm|twm|metacity|xfwm4)$ ]] ||
        fail "unknown mode '$1' (openbox, icewm, twm, metacity, xfwm4 or nowm)"
    command -v "$1" >/dev/null || fail "$1 is not installed"
    case $1 in
        openbox) openbox >"$E2E_TMP/openbox.log" 2>&1 & ;;
        icewm)
            mkdir -p "$E2E_TMP/home"
            HOME=$E2E_TMP/home icewm >"$E2E_TMP/icewm.log" 2>&1 &
            ;;
        twm)
            mkdir -p "$E2E_TMP/home"
            LC_ALL=C HOME=$E2E_TMP/home twm -f "$E2E_LIB_DIR/twmrc" >"$E2E_TMP/twm.log" 2>&1 &
            ready=wait-framing
            ;;
        metacity) start_in_session metacity metacity --compositor=none --sm-disable ;;
        xfwm4) start_in_session xfwm4 xfwm4 --compositor=off ;;
    esac
    [[ -n ${E2E_STOPPED_BY[$!]:-} ]] || E2E_PIDS+=("$!")
    "$2" "$ready" 10000 || fail "$1 did not come up: $(tail -n 5 "$E2E_TMP/$1.log")"
}

# start_desktop <mode> <wm_message tool> [depth [Xvfb options...]]: the X server, then the
# window manager of the mode.
start_desktop() {
    local mode=$1 wm_message=$2
    shift 2
    start_x "$@"
    start_window_manager "$mode" "$wm_message"
}

# kill_x: kills the X server at once, and reaps it without the shell's notice.
kill_x() {
    kill -KILL "$E2E_XVFB_PID"
    { wait "$E2E_XVFB_PID" || true; } 2>/dev/null
}

# start_program <binary> [args...]: in the background, output kept in $E2E_TMP/program.{out,err}.
start_program() {
    "$@" >"$E2E_TMP/program.out" 2>"$E2E_TMP/program.err" &
    PROGRAM_PID=$!
    E2E_PIDS+=("$PROGRAM_PID")
}

program_running() {
    [[ -e /proc/$PROGRAM_PID ]] || return 1
    local state
    state=$(sed 's/.*) //' "/proc/$PROGRAM_PID/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [[ $state != Z ]]
}
program_ended() { ! program_running; }

# wait_program_exit <ms>: sets PROGRAM_STATUS.
wait_program_exit() {
    wait_until "$1" program_ended || fail "the program did not exit within $1 ms"
    PROGRAM_STATUS=0
    wait "$PROGRAM_PID" || PROGRAM_STATUS=$?
}

# The program's windows (those with its _NET_WM_PID), one id per line, oldest first. xdotool
# search ends at a BadWindow, with status 1 as when nothing matches, when a window goes while it
# walks the window tree, as windows of the program, its manager and the tests' tools do at any
# time: a search that ends with an X error is made again.
program_windows() {
    local found attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        if found=$(xdotool search --pid "$PROGRAM_PID" 2>"$E2E_TMP/search.err"); then
            sort -n <<<"$found"
            return 0
        fi
        grep -q "X Error" "$E2E_TMP/search.err" || return 1  # no window matches
    done
    fail "xdotool search ended with an X error $attempt times in a row: $(head -n 1 "$E2E_TMP/search.err")"
}

# program_window_count_is <n>
program_window_count_is() { [[ $(program_windows | grep -c .) == "$1" ]]; }

# wait_main_window: prints the id of the program's first window once it exists.
wait_main_window() {
    wait_until 10000 program_window_count_is_at_least 1 ||
        fail "the program showed no window within 10 s"
    program_windows | head -n 1
}
program_window_count_is_at_least() { (($(program_windows | grep -c .) >= $1)); }

# show_main_window [--within <ms>] <binary> [args...]: starts the program and sets $window to its
# main window once that is viewable (within 5000 ms unless told).
show_main_window() {
    local within=5000
    if [[ $1 == --within ]]; then within=$2; shift 2; fi
    start_program "$@"
    window=$(wait_main_window)
    wait_until "$within" is_viewable "$window" || fail "the window was never mapped"
}

# start_main_window <program> <wm_message tool> <mode> [depth [Xvfb options...]]: the X server
# and the window manager of the mode, then the program; sets $window to its main window once that
# is mapped with its outer frame at 100,100 and 400x300 in size.
start_main_window() {
    local program=$1 wm_message=$2 mode=$3
    shift 3
    start_desktop "$mode" "$wm_message" "$@"
    show_main_window "$program"
    expect_placement "$window" "$mode" "100 100 400 300"
}

# close_main_window <wm_message tool>: closes $window as a window manager's close button does, and
# expects the program to end cleanly within 5 s.
close_main_window() {
    close_through_wm "$1" "$window"
    expect_clean_exit 5000
}

# ---- The message box

# open_box [--within <ms>] [<x> <y>]: a real left press at that point of the main window $window
# (200,150 unless told); sets $box to the message box it opens, once that is viewable and has the
# input focus (each within 5000 ms unless told).
open_box() {
    local within=5000 x y
    if [[ ${1:-} == --within ]]; then within=$2; shift 2; fi
    read -r x y _ _ <<<"$(native_geometry "$window")"
    xdotool mousemove $((x + ${1:-200})) $((y + ${2:-150})) click 1
    wait_until "$within" program_window_count_is 2 || fail "no message box after a left press"
    box=$(program_windows | grep -vx "$window" | head -n 1)
    wait_until "$within" is_viewable "$box" || fail "the message box was never mapped"
    wait_focus "$box" "$within"
}

# close_box <wm_message tool>: closes $box as a window manager's close button does, and waits until
# it has gone.
close_box() {
    close_through_wm "$1" "$box"
    wait_until 5000 program_window_count_is 1 || fail "the message box did not close"
}

# expect_box_layout <box>: text and button where a message box puts them, on the dialog face.
expect_box_layout() {
    local box=$1 width height text button button_left button_top
    local face=212,208,200 black=0,0,0 shot=$E2E_TMP/box.png
    read -r _ _ width height <<<"$(native_geometry "$box")"
    # One line of 17 pixels between margins of 16, then 16, the button's 23 and 12.
    ((height == 16 + 17 + 16 + 23 + 12)) || fail "the box's client area is ${width}x$height, want a height of 84"
    button_left=$(((width - 75) / 2)) button_top=$((height - 12 - 23))
    # The box may be mapped a moment before its first paint reaches the screen.
    corners_are_face() {
        local corner
        snapshot "$box" "$shot" || return 1
        for corner in "0 0" "$((width - 1)) 0" "0 $((height - 1))" "$((width - 1)) $((height - 1))"; do
            # shellcheck disable=SC2086  # x y
            [[ $(image_colour_at "$shot" $corner) == "$face" ]] || return 1
        done
    }
    wait_until 3000 corners_are_face || fail "the box's corners are not the dialog face"
    # The text, 20 pixels in from either side (a glyph's bearing may add one), above the button.
    text=$(ink_box "$shot" 0 0 "$width" "$button_top" "$face")
    read -r tx ty tw th <<<"$text"
    ((tx >= 20 && tx <= 22 && width - tx - tw >= 20 && width - tx - tw <= 22 && ty >= 16 && ty + th <= 16 + 17)) ||
        fail "the text's ink at ($text) is not one line 20 pixels in from the sides of a box $width wide"
    # The default button: the only ink below the text, its black frame 75x23 at the computed place.
    button=$(ink_box "$shot" 0 "$button_top" "$width" $((height - button_top)) "$face")
    [[ $button == "$button_left $button_top 75 23" ]] ||
        fail "the button is at ($button), want ($button_left $button_top 75 23)"
    for side in "$button_left $button_top 75 1" "$button_left $((button_top + 22)) 75 1" \
        "$button_left $button_top 1 23" "$((button_left + 74)) $button_top 1 23"; do
        # shellcheck disable=SC2086  # x y width height
        [[ $(image_colours "$shot" $side) == "$black" ]] || fail "the button's frame ($side) is not black"
    done
    [[ -n $(ink_box "$shot" $((button_left + 20)) $((button_top + 5)) 35 13 "$face") ]] || fail "no label on the button"
    ok "box ${width}x$height: text at ($text), OK button 75x23 at ($button_left,$button_top)"
}

# has_focus <id>: the window has the input focus.
has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }

# wait_focus <id> [ms]: waits until the window has the input focus (5000 ms unless told).
wait_focus() {
    wait_until "${2:-5000}" has_focus "$1" ||
        fail "the input focus is on $(xdotool getwindowfocus 2>/dev/null), not on $1"
}

# ---- What the server knows about a window

# property_is <id> <name> <expected text after the name, e.g. '(STRING) = "x"'>
property_is() { [[ $(xprop -id "$1" "$2") == "$2$3" ]]; }

expect_property() {
    local actual
    actual=$(xprop -id "$1" "$2")
    [[ $actual == "$2$3" ]] || fail "expected $2$3, found: $actual"
    ok "$2$3"
}

# wm_state_is <id> Normal|Iconic: the WM_STATE the window manager gave the window.
wm_state_is() { xprop -id "$1" WM_STATE | grep -q "window state: $2"; }

# parent_of <id>: the window's parent (the window manager's frame, or the root).
parent_of() { xwininfo -id "$1" -tree | awk '/Parent window id:/ {print $4}'; }

map_state() { xwininfo -id "$1" | awk '/Map State:/ {print $3}'; }
is_viewable() { [[ $(map_state "$1") == IsViewable ]]; }

# "x y width height" of the window itself, in root coordinates.
native_geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
                             /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}'
}

# "left right top bottom" from _NET_FRAME_EXTENTS; empty when the window has none.
frame_extents() {
    local line
    line=$(xprop -id "$1" _NET_FRAME_EXTENTS)
    [[ $line == *" = "* ]] && tr -d ',' <<<"${line#*= }"
    return 0
}

# top_level_of <id>: the window's ancestor that is a child of the root (a manager's frame), or the
# window itself when the root is its parent.
top_level_of() {
    local id=$1 parent root
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    while parent=$(parent_of "$id") && [[ -n $parent && $parent != "$root" ]]; do id=$parent; done
    echo "$id"
}

# "x y width height" of the top-level window, its border included.
tree_outer_geometry() {
    xwininfo -id "$(top_level_of "$1")" |
        awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} /^ *Width:/ {w = $2}
             /^ *Height:/ {h = $2} /Border width:/ {b = $3} END {print x, y, w + 2 * b, h + 2 * b}'
}

# "x y width height" of the frame around the window: its geometry plus _NET_FRAME_EXTENTS, or,
# from a manager that reports no frame (twm), the top-level window that holds it.
outer_geometry() {
    local x y w h l r t b
    read -r l r t b <<<"$(frame_extents "$1")"
    if [[ -z $l && $(top_level_of "$1") != "$1" ]]; then
        tree_outer_geometry "$1"
        return
    fi
    read -r x y w h <<<"$(native_geometry "$1")"
    l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

outer_geometry_is() { [[ $(outer_geometry "$1") == "$2" ]]; }
native_geometry_is() { [[ $(native_geometry "$1") == "$2" ]]; }

# expect_placement <id> <mode> "x y width height": the outer frame under a window manager (which
# must have framed the window), the window itself without one.
expect_placement() {
    local id=$1 mode=$2 want=$3
    if [[ $mode == twm ]]; then
        # twm reports no frame: the frame is the window that holds the program's, with a title bar.
        wait_until 5000 outer_geometry_is "$id" "$want" ||
            fail "twm's frame: want $want, have $(outer_geometry "$id") (native $(native_geometry "$id"))"
        local ny fy
        read -r _ ny _ _ <<<"$(native_geometry "$id")"
        read -r _ fy _ _ <<<"$(outer_geometry "$id")"
        ((ny - fy > 2)) || fail "twm gave the window no title bar (window at y $ny, frame at y $fy)"
        ok "outer frame $want (twm's frame window $(top_level_of "$id"), native $(native_geometry "$id"))"
    elif [[ $mode != nowm ]]; then
        wait_until 5000 outer_geometry_is "$id" "$want" ||
            fail "outer frame: want $want, have $(outer_geometry "$id") (extents: $(frame_extents "$id"))"
        local l r t b
        read -r l r t b <<<"$(frame_extents "$id")"
        ((${t:-0} > 0)) || fail "$mode gave the window no title bar (_NET_FRAME_EXTENTS: '$(frame_extents "$id")')"
        ok "outer frame $want (native $(native_geometry "$id"), extents $l $r $t $b)"
    else
        wait_until 5000 native_geometry_is "$id" "$want" ||
            fail "window: want $want, have $(native_geometry "$id")"
        [[ -z $(frame_extents "$id") ]] || fail "no window manager, yet _NET_FRAME_EXTENTS is $(frame_extents "$id")"
        ok "window $want"
    fi
}

# box_centred_on <box> <id>: the box's outer frame is centred on the window's, to a pixel each way.
box_centred_on() {
    local ox oy ow oh bx by bw bh
    read -r ox oy ow oh <<<"$(outer_geometry "$2")"
    read -r bx by bw bh <<<"$(outer_geometry "$1")"
    local dx=$(((2 * bx + bw) - (2 * ox + ow))) dy=$(((2 * by + bh) - (2 * oy + oh)))
    ((dx >= -2 && dx <= 2 && dy >= -2 && dy <= 2))
}

# close_through_wm <wm_message tool> <id>: what a window manager's close button sends.
close_through_wm() { "$1" close "$2" || fail "could not send WM_DELETE_WINDOW"; }

# expect_clean_exit <ms>
expect_clean_exit() {
    wait_program_exit "$1"
    ((PROGRAM_STATUS == 0)) || fail "exit status $PROGRAM_STATUS, want 0"
    ! grep -q "X error" "$E2E_TMP/program.err" || fail "the program made requests the server refused"
    ok "exit status 0, no X errors"
}

# ---- Load, pixels and memory

# Both figures below are counted from the page tables (smaps): the totals in /proc/<pid>/status
# are per-CPU estimates that can be hundreds of KiB off on a machine with many processors.

# The program's resident set in KiB.
program_rss_kib() { awk '/^Rss:/ {print $2}' "/proc/$PROGRAM_PID/smaps_rollup"; }

# The resident memory only the program can have grown, in KiB: its heap and other anonymous pages.
# Pages of its libraries and fonts, which the resident set also counts, come in as code paths run
# for the first time and go when the kernel needs them back.
program_own_kib() { awk '/^Anonymous:/ {kib += $2} END {print kib + 0}' "/proc/$PROGRAM_PID/smaps"; }

# window_pixels <id>: one "x y r,g,b" line per pixel of the window's contents.
window_pixels() {
    import -window "$1" "$E2E_TMP/pixels.png" 2>/dev/null || return 1
    convert "$E2E_TMP/pixels.png" -type TrueColor -depth 8 txt:- |
        sed -n 's/^\([0-9]*\),\([0-9]*\): *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3,\4,\5/p'
}

# client_frame_faults <pixels file> <window width> <window height>: checks a dump of window_pixels
# against what the main window shows in its client area, which begins where the background does
# inside the client edge: the banner from (30,30) within 200 columns, the rule on row 50 from
# column 25 to 259, the greeting alone below the rule, and the background everywhere else. Prints "ok <greeting x> <y>",
# the greeting's ink centre relative to the client area's centre in half pixels, or what is wrong.
client_frame_faults() {
    awk -v width="$2" -v height="$3" '
        { colour[$1, $2] = $3 }
        END {
            white = "255,255,255"; black = "0,0,0"
            for (left = 0; left < 8 && colour[left, int(height / 2)] != white; left++) {}
            for (top = 0; top < 8 && colour[int(width / 2), top] != white; top++) {}
            if (left == 8 || top == 8) { print "no background inside the client edge"; exit }
            cw = width - 2 * left; ch = height - 2 * top
            minx = cw; miny = ch; maxx = -1; maxy = -1
            for (y = 0; y < ch; y++) for (x = 0; x < cw; x++) {
                c = colour[x + left, y + top]
                ink = c != white
                if (y == 50) {
                    if (ink != (x >= 25 && x < 260) || (ink && c != black)) {
                        printf "client pixel (%d,50) is %s\n", x, c; exit
                    }
                } else if (ink && y < 50) {
                    if (x < 30 || y < 30 || x >= 230) { printf "stray ink %s at client (%d,%d)\n", c, x, y; exit }
                } else if (ink) {
                    if (x < minx) minx = x; if (x > maxx) maxx = x
                    if (y < miny) miny = y; if (y > maxy) maxy = y
                }
            }
            if (maxx < 0) { print "no greeting below the rule"; exit }
            if (maxx - minx > 250 || maxy - miny > 30) {
                printf "ink below the rule spans (%d,%d)-(%d,%d): more than the greeting\n", minx, miny, maxx, maxy
                exit
            }
            print "ok", minx + maxx - (cw - 1), miny + maxy - (ch - 1)
        }' "$1"
}

# client_frame_shows <width> <height>: the main window $window is that size and shows its client
# area as client_frame_faults wants it; leaves the verdict in CLIENT_FRAME_VERDICT.
client_frame_shows() {
    native_geometry_is "$window" "$(native_geometry "$window" | cut -d' ' -f1,2) $1 $2" || return 1
    window_pixels "$window" >"$E2E_TMP/frame" || return 1
    CLIENT_FRAME_VERDICT=$(client_frame_faults "$E2E_TMP/frame" "$1" "$2")
    [[ $CLIENT_FRAME_VERDICT == ok* ]]
}

# wait_client_frame <what> [<width> <height>]: waits until client_frame_shows that size (the
# window's present size unless told), within 5 s; sets GREETING to the greeting's offset from the
# centre, "x y" in half pixels.
wait_client_frame() {
    local what=$1 width=${2:-} height=${3:-}
    [[ -n $height ]] || read -r _ _ width height <<<"$(native_geometry "$window")"
    CLIENT_FRAME_VERDICT=
    wait_until 5000 client_frame_shows "$width" "$height" ||
        fail "$what, at ${width}x$height (now $(native_geometry "$window")): ${CLIENT_FRAME_VERDICT:-no picture of the window}"
    # shellcheck disable=SC2034  # for the caller
    GREETING=${CLIENT_FRAME_VERDICT#ok }
}

# ---- Screenshots of a window, read with ImageMagick (coordinates are the window's own)

# snapshot <id> <file>: the part of the screen the window covers, as the user sees it now (what
# lies over the window included).
snapshot() {
    local x y w h
    read -r x y w h <<<"$(native_geometry "$1")"
    [[ -n $h ]] && import -window root -crop "${w}x$h+$x+$y" +repage "$2" 2>/dev/null
}

# greeting_shows <id> <width> <file>: the window, pictured into the file, shows its greeting.
greeting_shows() { snapshot "$1" "$3" && [[ -n $(ink_box "$3" 2 60 $(($2 - 4)) 100) ]]; }
# wait_greeting_painted <id> <width> <file>: waits for that, and keeps the picture in the file.
wait_greeting_painted() { wait_until 5000 greeting_shows "$@" || fail "no greeting was painted"; }

# image_colours <file> <x> <y> <width> <height>: the distinct colours of that part, "r,g,b" a line.
image_colours() {
    convert "$1" -crop "$4x$5+$2+$3" +repage -unique-colors -type TrueColor -depth 8 txt:- |
        sed -n 's/^[0-9]*,[0-9]*: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1,\2,\3/p'
}

# image_colour_at <file> <x> <y>
image_colour_at() { image_colours "$1" "$2" "$3" 1 1; }

# ink_box <file> <x> <y> <width> <height> [background r,g,b]: "x y width height" of the smallest
# rectangle holding every pixel of that part that is not the background (white unless given);
# nothing when the part is all background.
ink_box() {
    local box
    box=$(convert "$1" -crop "$4x$5+$2+$3" +repage -bordercolor "rgb(${6:-255,255,255})" -border 1 \
        -format '%@' info: 2>/dev/null)
    [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] && ((BASH_REMATCH[1] > 0)) || return 0
    echo "$((BASH_REMATCH[3] - 1 + $2)) $((BASH_REMATCH[4] - 1 + $3)) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# whitened <file> <out> <"x y width height">...: a copy with those rectangles painted white.
whitened() {
    local in=$1 out=$2 draw=() rect x y w h
    shift 2
    for rect in "$@"; do
        read -r x y w h <<<"$rect"
        draw+=(-draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))")
    done
    convert "$in" +antialias -fill white "${draw[@]}" "$out"
}

# differing_pixels <file a> <file b> <x> <y> <width> <height>: how many pixels of that part differ.
differing_pixels() {
    local geometry="$5x$6+$3+$4"
    convert "$1" -crop "$geometry" +repage "$E2E_TMP/part_a.png"
    convert "$2" -crop "$geometry" +repage "$E2E_TMP/part_b.png"
    compare -metric AE "$E2E_TMP/part_a.png" "$E2E_TMP/part_b.png" null: 2>&1 || true
}

# ---- A plain window laid over the screen (the e2e_cover tool)

COVER_PID=

# pid_ended <pid>: gone or a zombie.
pid_ended() { [[ ! -e /proc/$1 ]] || [[ $(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) == Z ]]; }

# start_cover <e2e_cover tool> <x> <y> <width> <height> [0xRRGGBB]: returns once it is shown.
start_cover() {
    : >"$E2E_TMP/cover.out"
    "$@" >"$E2E_TMP/cover.out" 2>"$E2E_TMP/cover.err" &
    COVER_PID=$!
    E2E_PIDS+=("$COVER_PID")
    wait_until 5000 test -s "$E2E_TMP/cover.out" || fail "the cover was not shown: $(cat "$E2E_TMP/cover.err")"
}

# remove_cover: unmaps it and waits until it has gone.
remove_cover() {
    kill -TERM "$COVER_PID"
    wait_until 5000 pid_ended "$COVER_PID" || fail "the cover did not go within 5 s"
    local status=0
    wait "$COVER_PID" || status=$?
    ((status == 0)) || fail "the cover tool ended with status $status: $(cat "$E2E_TMP/cover.err")"
}

# keep_screen <name>: with E2E_SHOTS naming a folder, keeps a screenshot of the whole screen there.
keep_screen() { [[ -z ${E2E_SHOTS:-} ]] || import -window root "$E2E_SHOTS/$1.png"; }
