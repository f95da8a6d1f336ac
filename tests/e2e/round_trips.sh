#!/usr/bin/env bash
# The times the program waits for the server's reply to a request, counted by the relay between
# them (x_delay, without delay): from the connection to its first drawing, and from a left press
# to the box's first drawing. Each start is counted, the display's first (the manager's frame
# asked) and a later one (the frame remembered on the root); a count past its row's fails, as each
# round trip costs a remote display its link's time twice.
# usage: round_trips.sh <vexmor> <e2e_wm_message> <x_delay> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message relay mode -- "$@"

# The most round trips each start may take, by mode: the first start's, a later one's, and from the
# press to the box. Inside Xlib's connection set-up there are four of them.
case $mode in
    openbox) limits=(8 7 0) ;;
    nowm) limits=(6 6 0) ;;
    # twm names itself nowhere: its frame is measured from the window tree, the box's too.
    twm) limits=(11 11 5) ;;
    *) fail "unknown mode '$mode'" ;;
esac

start_desktop "$mode" "$wm_message"

# count_start <case> <start-up limit>: the program through the relay, its window shown, its box
# opened, painted and closed, then the window closed; checks what the relay counted.
count_start() {
    E2E_CASE=$1
    local start_limit=$2 press_limit=${limits[2]} counts startup press
    : >"$E2E_TMP/relay.display"
    "$relay" --server "$DISPLAY" --displayfd 3 --limit 60 3>"$E2E_TMP/relay.display" >"$E2E_TMP/relay.out" 2>&1 &
    local relay_pid=$!
    E2E_PIDS+=("$relay_pid")
    wait_until 5000 test -s "$E2E_TMP/relay.display" || fail "the relay offered no display"
    start_program env DISPLAY="127.0.0.1:$(head -n 1 "$E2E_TMP/relay.display")" "$program"
    window=$(wait_main_window)
    wait_until 5000 is_viewable "$window" || fail "the window was never mapped"
    open_box
    expect_box_layout "$box"
    close_box "$wm_message"
    close_main_window "$wm_message"
    wait_until 5000 test -s "$E2E_TMP/relay.out" || fail "the relay counted nothing"
    counts=$(cat "$E2E_TMP/relay.out")
    [[ $counts =~ ^round\ trips:\ start-up\ ([0-9]+),\ press\ to\ box\ (-?[0-9]+), ]] ||
        fail "the relay said: $counts"
    startup=${BASH_REMATCH[1]} press=${BASH_REMATCH[2]}
    ((startup >= 4)) || fail "$startup round trips at start-up: Xlib's set-up alone takes four ($counts)"
    ((press >= 0)) || fail "the relay saw no press followed by a drawing ($counts)"
    ((startup <= start_limit)) || fail "$startup round trips at start-up, at most $start_limit wanted"
    ((press <= press_limit)) || fail "$press round trips from the press to the box, at most $press_limit wanted"
    ok "$startup round trips at start-up, $press from the press to the box"
}

count_start "the display's first start" "${limits[0]}"
count_start "a later start" "${limits[1]}"
