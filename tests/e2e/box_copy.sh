#!/usr/bin/env bash
# Ctrl+C in the box copies it as text, as a message box does on the platform the program comes
# from: the caption, the text and the buttons' labels between rules of 27 dashes, each label
# followed by three spaces. There the lines end with CR LF; on X they end with LF, as text on a
# selection does. xclip, a client we did not write, reads the block back from CLIPBOARD in each
# encoding the program offers, byte for byte; the box stays open. C and Insert without Control copy
# nothing, Ctrl+Insert copies as Ctrl+C does. At exit the program hands the text to a clipboard
# manager (SAVE_TARGETS), and one that never answers holds up the exit for a bounded time only.
# usage: box_copy.sh <vexmor> <e2e_wm_message> <e2e_clipboard_manager> openbox|nowm|twm
source "$(dirname "$0")/lib.sh"
take_arguments program wm_message clipboard_manager mode -- "$@"
command -v xclip >/dev/null || fail "xclip is not installed"

rule=---------------------------
expected=$E2E_TMP/expected
printf '%s\n' "$rule" "$(basename "$program")" "$rule" "Left mouse button pressed" "$rule" "OK   " "$rule" >"$expected"

# pasted_is <file> [xclip arguments...]: what CLIPBOARD holds, read by xclip, is the file's bytes.
pasted_is() {
    local want=$1
    shift
    timeout 5 xclip -o -selection clipboard "$@" >"$E2E_TMP/pasted" 2>"$E2E_TMP/xclip.err" && cmp -s "$E2E_TMP/pasted" "$want"
}

# expect_pasted <what> [xclip arguments...]: within 5 s, the expected block.
expect_pasted() {
    local what=$1
    shift
    wait_until 5000 pasted_is "$expected" "$@" ||
        fail "$what: xclip $* read: $(od -c "$E2E_TMP/pasted" | head -n 12) (xclip: $(cat "$E2E_TMP/xclip.err")); want: $(od -c "$expected")"
    ok "$what: xclip ${*:-(no target)} reads the block"
}

clipboard_has_owner() { timeout 5 xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1; }

# expect_box_open <after what>: the box answers a ping and is still shown.
expect_box_open() {
    "$wm_message" ping "$box" 2000 || fail "no answer to a ping after $1"
    program_window_count_is 2 && is_viewable "$box" || fail "$1 closed the box"
}

# start_clipboard_manager keep <file> | ignore: returns once it owns CLIPBOARD_MANAGER.
start_clipboard_manager() {
    : >"$E2E_TMP/manager.out"
    "$clipboard_manager" "$@" >"$E2E_TMP/manager.out" 2>"$E2E_TMP/manager.err" &
    MANAGER_PID=$!
    E2E_PIDS+=("$MANAGER_PID")
    wait_until 5000 grep -qx ready "$E2E_TMP/manager.out" ||
        fail "the clipboard manager did not start: $(cat "$E2E_TMP/manager.err")"
}

start_main_window "$program" "$wm_message" "$mode"
open_box

E2E_CASE=ctrl+c
xdotool key ctrl+c
expect_pasted "Ctrl+C"
for target in UTF8_STRING STRING TEXT; do expect_pasted "Ctrl+C" -t "$target"; done
targets=$(xclip -o -selection clipboard -t TARGETS | sort | paste -sd' ')
[[ $targets == "MULTIPLE STRING TARGETS TEXT TIMESTAMP UTF8_STRING" ]] || fail "TARGETS: $targets"
ok "TARGETS: $targets"
! timeout 5 xclip -o -selection clipboard -t image/png >/dev/null 2>&1 || fail "xclip read image/png from the program"
ok "a target the program does not offer is refused"
expect_box_open "Ctrl+C"
ok "the box is still open after Ctrl+C"

# Another client takes the clipboard and lets it go after one paste; the program does not take it
# back unless Control is held.
E2E_CASE="keys without control"
printf other >"$E2E_TMP/other"
timeout 20 xclip -i -selection clipboard -quiet -loops 1 "$E2E_TMP/other" >/dev/null 2>&1 &
E2E_PIDS+=("$!")
wait_until 5000 pasted_is "$E2E_TMP/other" || fail "xclip did not take the clipboard"
wait_until 5000 eval '! clipboard_has_owner' || fail "xclip kept the clipboard after its one paste"
for key in c Insert shift+c shift+Insert; do
    xdotool key "$key"
    expect_box_open "$key"
    ! clipboard_has_owner || fail "$key without Control put something on the clipboard: $(xclip -o -selection clipboard)"
done
ok "C and Insert without Control copy nothing"

E2E_CASE=ctrl+Insert
xdotool key ctrl+Insert
expect_pasted "Ctrl+Insert"
expect_box_open "Ctrl+Insert"

# A clipboard manager asked at exit keeps the block.
E2E_CASE="exit with a clipboard manager"
xdotool key Return
wait_until 5000 program_window_count_is 1 || fail "Enter did not dismiss the box after copying"
start_clipboard_manager keep "$E2E_TMP/kept"
close_main_window "$wm_message"
wait_until 5000 pid_ended "$MANAGER_PID" || fail "the clipboard manager was not handed the text"
manager_status=0
wait "$MANAGER_PID" || manager_status=$?
((manager_status == 0)) || fail "the clipboard manager failed ($manager_status): $(cat "$E2E_TMP/manager.err")"
grep -qx "asked: UTF8_STRING STRING" "$E2E_TMP/manager.out" || fail "SAVE_TARGETS named: $(cat "$E2E_TMP/manager.out")"
cmp -s "$E2E_TMP/kept" "$expected" || fail "the manager kept $(od -c "$E2E_TMP/kept" | head -n 12)"
ok "at exit the clipboard manager is asked for UTF8_STRING and STRING, and keeps the block"

# One that never answers: the program still ends, after waiting for it a bounded time.
E2E_CASE="exit with a silent clipboard manager"
show_main_window "$program"
open_box
xdotool key ctrl+c
expect_pasted "Ctrl+C"
xdotool key Return
wait_until 5000 program_window_count_is 1 || fail "Enter did not dismiss the box"
start_clipboard_manager ignore
closed_at=$(now_ms)
close_main_window "$wm_message"
grep -q "^asked:" "$E2E_TMP/manager.out" || fail "the silent manager was never asked"
ok "a manager that never answers is waited for $(($(now_ms) - closed_at)) ms, and the program ends"
