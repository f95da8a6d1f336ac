# Shared by the end-to-end scripts (source it): a private X server, optionally openbox, the
# program under test, bounded waits, and what the X server knows about a window. Everything
# started here is stopped by the EXIT trap.

set -euo pipefail

for tool in Xvfb openbox xdotool xprop xwininfo import convert; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/vexmor-e2e.XXXXXX")
E2E_PIDS=()   # stopped in reverse order: program, window manager, X server
PROGRAM_PID=
PROGRAM_STATUS=

e2e_cleanup() {
    local i
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do kill "${E2E_PIDS[i]}" 2>/dev/null || true; done
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do { wait "${E2E_PIDS[i]}" || true; } 2>/dev/null; done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [[ -s $E2E_TMP/program.err ]]; then
        echo "--- the program's standard error:" >&2
        tail -n 20 "$E2E_TMP/program.err" >&2
    fi
    exit 1
}
ok() { echo "ok: $*"; }

require_file() { [[ -x ${1:-} ]] || fail "no executable at '${1:-}' ($2)"; }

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

# start_window_manager openbox|nowm <wm_message tool>: with openbox, waits until it handles requests.
start_window_manager() {
    case $1 in
        nowm) ;;
        openbox)
            openbox >"$E2E_TMP/openbox.log" 2>&1 &
            E2E_PIDS+=("$!")
            "$2" wait-wm 10000 || fail "openbox did not come up: $(tail -n 5 "$E2E_TMP/openbox.log")"
            ;;
        *) fail "unknown mode '$1' (openbox or nowm)" ;;
    esac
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

# The program's windows (those with its _NET_WM_PID), one id per line, oldest first.
program_windows() { xdotool search --pid "$PROGRAM_PID" 2>/dev/null | sort -n; }

# program_window_count_is <n>
program_window_count_is() { [[ $(program_windows | grep -c .) == "$1" ]]; }

# wait_main_window: prints the id of the program's first window once it exists.
wait_main_window() {
    wait_until 10000 program_window_count_is_at_least 1 ||
        fail "the program showed no window within 10 s"
    program_windows | head -n 1
}
program_window_count_is_at_least() { (($(program_windows | grep -c .) >= $1)); }

# ---- What the server knows about a window

# property_is <id> <name> <expected text after the name, e.g. '(STRING) = "x"'>
property_is() { [[ $(xprop -id "$1" "$2") == "$2$3" ]]; }

expect_property() {
    local actual
    actual=$(xprop -id "$1" "$2")
    [[ $actual == "$2$3" ]] || fail "expected $2$3, found: $actual"
    ok "$2$3"
}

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

# "x y width height" of the frame around the window: its geometry plus _NET_FRAME_EXTENTS.
outer_geometry() {
    local x y w h l r t b
    read -r x y w h <<<"$(native_geometry "$1")"
    read -r l r t b <<<"$(frame_extents "$1")"
    l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

outer_geometry_is() { [[ $(outer_geometry "$1") == "$2" ]]; }
native_geometry_is() { [[ $(native_geometry "$1") == "$2" ]]; }

# expect_placement <id> <mode> "x y width height": the outer frame under openbox (which must have
# framed the window), the window itself without a window manager.
expect_placement() {
    local id=$1 mode=$2 want=$3
    if [[ $mode == openbox ]]; then
        wait_until 5000 outer_geometry_is "$id" "$want" ||
            fail "outer frame: want $want, have $(outer_geometry "$id") (extents: $(frame_extents "$id"))"
        local l r t b
        read -r l r t b <<<"$(frame_extents "$id")"
        ((${t:-0} > 0)) || fail "openbox gave the window no title bar (_NET_FRAME_EXTENTS: '$(frame_extents "$id")')"
        ok "outer frame $want (native $(native_geometry "$id"), extents $l $r $t $b)"
    else
        wait_until 5000 native_geometry_is "$id" "$want" ||
            fail "window: want $want, have $(native_geometry "$id")"
        [[ -z $(frame_extents "$id") ]] || fail "no window manager, yet _NET_FRAME_EXTENTS is $(frame_extents "$id")"
        ok "window $want"
    fi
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
