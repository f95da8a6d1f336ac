# Writes the seed corpus of the event fuzzer (the encoding is described at the top of
# event_fuzzer.cpp):  python3 tests/fuzz/make_corpus.py tests/fuzz/corpus
import os, struct, sys
out = sys.argv[1]
PRESS, RELEASE, MOTION, KEY, EXPOSE, CONFIGURE, RESTORE, CLOSE, DOUBLE, PING, APPEAR, WRITE_STATE, DESTROY = range(13)
NORMAL, MINIMIZED, MAXIMIZED = range(3)
# The header: when a shown window reaches the screen, the desktop's device scale, whether a window
# manager runs and, when given, its frame's left, top, right and bottom.
def header(late_map=False, scale=1, manager=True, frame=None):
    bits = int(late_map) | (scale - 1) << 1 | (0 if manager else 8) | (0 if frame is None else 16)
    return bytes([bits]) + (b''.join(struct.pack('<H', (v + 256) % 512) for v in frame) if frame else b'')
MAIN, BOX = 0, 1
OTHER, ENTER, ESCAPE, SPACE, TAB, C, INSERT = range(7)
SHIFT, CTRL = 0x10, 0x20  # held with a key
def op(kind, target=MAIN, batch=False): return bytes([kind | target << 4 | (0x80 if batch else 0)])
def c(v): return struct.pack('<h', v)
def pt(x, y): return c(x) + c(y)
def at(x, y): return b'\x01' + pt(x, y)          # an input point, taken as it is
def ext(sel, v): return bytes([sel]) + c(v)
def small(v): return ext(0, v)                   # 0..1023
ZERO = ext(1, 0)
def signed(v): return ext(2, v)                  # any 16-bit value
def huge(v): return ext(3, v)                    # v * 2^14
def press(x, y, t=MAIN, button=0, mods=0, batch=False): return op(PRESS, t, batch) + bytes([button, mods]) + at(x, y)
def release(x, y, t=MAIN, button=0, mods=4, batch=False): return op(RELEASE, t, batch) + bytes([button, mods]) + at(x, y)
def key(k, t=MAIN, batch=False): return op(KEY, t, batch) + bytes([k])
def expose(l, tp, r, b, t=MAIN, batch=False): return op(EXPOSE, t, batch) + pt(l, tp) + pt(r, b)
def configure(x, y, w, h, t=MAIN, batch=False): return op(CONFIGURE, t, batch) + pt(x, y) + w + h
def ping(t=MAIN, batch=False): return op(PING, t, batch)
def appear(t=MAIN, batch=False): return op(APPEAR, t, batch)
def write_state(state, t=MAIN, batch=False): return op(WRITE_STATE, t, batch) + bytes([state])
def destroy(t=MAIN, batch=False): return op(DESTROY, t, batch)

seeds = {
  'press_opens_box_then_enter': press(150, 150) + key(ENTER, BOX),
  # Windows shown before the manager maps them: painted unseen, resized and exposed meanwhile.
  'late_map': configure(110, 130, small(300), small(200)) + appear() + press(150, 150)
                  + expose(0, 0, 20, 20, BOX) + appear(BOX) + key(ENTER, BOX)
                  + press(100, 100) + configure(100, 100, small(500), small(300)) + appear(BOX, True)
                  + expose(0, 0, 600, 600) + key(ESCAPE, BOX),
  'resize_storm': b''.join(configure(104 + i, 123 + i, small(50 + 37 * i), small(40 + 23 * i), batch=i % 3 != 0)
                           for i in range(24))
                  + expose(0, 0, 2000, 2000) + op(RESTORE) + press(20, 20) + key(ESCAPE, BOX),
  'configure_zero_and_huge': configure(100, 100, ZERO, ZERO) + expose(-5, -5, 5, 5)
                  + configure(100, 100, signed(-300), small(200)) + press(1, 1)
                  + configure(-32768, 0, signed(32767), small(5))
                  + configure(0, -32768, small(3), huge(32767))
                  + op(RESTORE),
  'pings_while_box_open': ping() + press(200, 100, mods=1) + ping(MAIN, True) + ping(BOX, True)
                  + expose(0, 0, 400, 300, MAIN, True) + configure(120, 120, small(300), small(200), MAIN, True) + ping(BOX)
                  + press(10, 10, MAIN) + op(CLOSE, MAIN) + ping(BOX, True) + key(SPACE, BOX),
  'double_click_and_closes': op(DOUBLE) + at(150, 150) + op(CLOSE, MAIN, True) + release(150, 150, BOX, batch=True)
                  + op(MOTION, BOX) + at(30, 30) + op(CLOSE, BOX) + press(150, 150, button=2) + press(150, 150, button=1, mods=3)
                  + key(TAB) + key(OTHER),
  # A window far larger than a desktop, exposed whole turn after turn until the user shrinks it.
  'large_window_exposed_turn_after_turn': configure(0, 0, signed(4000), signed(3000))
                  + b''.join(expose(0, 0, 4000, 3000) + op(RESTORE, MAIN, True) for _ in range(20)),
  # Presses that reach the queue together: the first opens the box, the others find the owner disabled.
  # The box copied with Ctrl+C and Ctrl+Insert, and keys that copy nothing, then dismissed.
  'box_copied': press(150, 150) + key(C | CTRL, BOX) + key(INSERT | CTRL, BOX, True) + key(C | SHIFT, BOX)
                  + key(INSERT, BOX) + key(ENTER | CTRL, BOX),
  'presses_queued_together': press(150, 150, batch=True) + press(300, 50, batch=True) + release(300, 50, batch=True)
                  + press(20, 250) + key(ENTER, BOX) + press(390, 290, batch=True) + key(ESCAPE, BOX),
  # A desktop of high density: sizes and exposures that fall inside the program's pixels.
  'scaled_odd_sizes_and_the_box': configure(101, 121, small(601), small(401)) + expose(3, 5, 8, 6)
                  + press(4, 300) + press(301, 205) + expose(1, 1, 7, 9, BOX) + op(MOTION, BOX) + at(151, 153)
                  + release(151, 153, BOX) + key(SPACE, BOX),
  'scaled_late_map': appear() + press(500, 400) + appear(BOX) + key(ENTER, BOX)
                  + configure(7, 8, small(1000), small(700)) + op(DOUBLE) + at(2, 2) + op(RESTORE),
  # Another client destroys the open box, which counts as dismissed; later the main window itself.
  'box_then_main_destroyed': press(150, 150) + destroy(BOX) + press(150, 150) + expose(0, 0, 50, 50, BOX)
                  + destroy(MAIN, True) + ping(MAIN),
  'main_destroyed_under_its_box': press(150, 150) + ping(BOX, True) + destroy(MAIN),
  # States another client writes, the box's included, and what the user does meanwhile.
  'states_written': write_state(MINIMIZED) + press(150, 150) + write_state(MAXIMIZED, BOX)
                  + write_state(NORMAL, BOX, True) + key(ENTER, BOX) + write_state(MAXIMIZED) + expose(0, 0, 500, 500)
                  + write_state(NORMAL) + op(RESTORE),
  # A window the user makes larger while another client says it is minimised: it is exposed, and painted.
  'resized_while_said_minimised': configure(10, 0, ZERO, small(1)) + write_state(MINIMIZED) + appear()
                  + configure(7, 8, small(1000), small(700)),
  # No manager: the windows are their own frames, and a box opens and is dismissed.
  'no_manager': configure(50, 60, small(300), small(200)) + press(150, 150) + write_state(MINIMIZED, BOX)
                  + key(ESCAPE, BOX) + op(CLOSE),
  # Frames of wild insets: negative, wider than the window and at the limits the fuzzer takes.
  'negative_frame': press(100, 100) + configure(0, 0, small(200), small(100), BOX) + key(ENTER, BOX),
  'frame_wider_than_the_window': press(10, 10) + op(RESTORE) + key(SPACE, BOX),
  'frame_at_the_limits': press(1, 1) + configure(-32768, -32768, signed(32767), signed(32767)) + destroy(BOX),
}
headers = {'late_map': header(late_map=True), 'scaled_odd_sizes_and_the_box': header(scale=2),
           'scaled_late_map': header(late_map=True, scale=3),
           'no_manager': header(manager=False), 'resized_while_said_minimised': header(late_map=True, scale=2),
           'negative_frame': header(frame=(-7, -30, -1, 0)),
           'frame_wider_than_the_window': header(late_map=True, frame=(255, 200, 255, 200)),
           'frame_at_the_limits': header(scale=2, frame=(255, -256, -256, 255))}
for name, data in seeds.items():
    with open(os.path.join(out, name), 'wb') as f:
        f.write(headers.get(name, header()) + data)
