#!/usr/bin/python3
"""What a screen reader finds of vexmor through AT-SPI (pyatspi), a client the program did not write.

usage: accessibility.py tree <name> <x> <y> <width> <height>
           the application's tree, with its main window where X says it is (inside the manager's
           frame), then the events and the tree when a left press opens the box, and the box's OK
           pressed through its action, twice over
       accessibility.py absent <name>
           no application of that name registers within two seconds
       accessibility.py present <name>
           an application of that name registers within ten seconds
       accessibility.py busy <name> <seconds>
           reads the application's tree, names, states, texts and extents over and over for that
           long, as a screen reader reviewing the window would
Prints "ok: ..." lines; a failure prints "FAIL: ..." and exits 1.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

FRAME_TITLE = "Vexmor - Basic MFC Window"
BANNER, GREETING = "Vexmor Plenvarith", "Hello World from MFC"
MESSAGE = "Left mouse button pressed"


def fail(why):
    print(f"FAIL: {why}", file=sys.stderr)
    sys.exit(1)


def ok(what):
    print(f"ok: {what}", flush=True)


def wait_for(what, predicate, seconds=5.0):
    """Serves AT-SPI's events until the predicate holds; fails after the given time."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            fail(f"{what} within {seconds} s")
        time.sleep(0.02)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def states(obj):
    return {pyatspi.stateToString(s) for s in obj.getState().getStates()}


def extents(obj):
    e = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.width, e.height)


def children(obj, role=None):
    return [c for c in obj if c is not None and (role is None or c.getRole() == role)]


def only(items, what):
    if len(items) != 1:
        fail(f"want one {what}, have {len(items)}")
    return items[0]


def expect_states(obj, what, present=(), absent=()):
    have = states(obj)
    missing = set(present) - have
    extra = set(absent) & have
    if missing or extra:
        fail(f"{what}: states {sorted(have)} lack {sorted(missing)} or hold {sorted(extra)}")


def label_texts(window):
    labels = children(window, pyatspi.ROLE_LABEL)
    texts = {}
    for label in labels:
        text = label.queryText()
        whole = text.getText(0, -1)
        if whole != label.name or text.characterCount != len(whole):
            fail(f"label {label.name!r}: text {whole!r} of {text.characterCount} characters")
        texts[whole] = label
    return texts


def within(inner, outer):
    x, y, w, h = inner
    ox, oy, ow, oh = outer
    return w > 0 and h > 0 and x >= ox and y >= oy and x + w <= ox + ow and y + h <= oy + oh


def check_frame(app, name, native):
    if app.getRole() != pyatspi.ROLE_APPLICATION:
        fail(f"the application's role is {app.getRoleName()}")
    frame = only(children(app), "top-level window before the box")
    if frame.getRole() != pyatspi.ROLE_FRAME or frame.name != FRAME_TITLE:
        fail(f"main window: {frame.getRoleName()} {frame.name!r}")
    wait_for("the frame ACTIVE", lambda: "active" in states(frame))
    expect_states(frame, "the frame", ("active", "enabled", "sensitive", "showing", "visible"), ("modal",))
    if extents(frame) != native:
        fail(f"the frame's extents {extents(frame)}, X says {native}")
    ok(f"application {name!r}: frame {frame.name!r} at {native}, active")

    texts = label_texts(frame)
    if set(texts) != {BANNER, GREETING}:
        fail(f"the frame's labels are {sorted(texts)}")
    # The banner is drawn at (30, 30) of the client area, inside a client edge of 2; the greeting
    # is centred in the client area.
    bx, by, bw, bh = extents(texts[BANNER])
    if (bx, by) != (native[0] + 32, native[1] + 32) or bw < 100 or bh < 10:
        fail(f"the banner's extents {(bx, by, bw, bh)} in a window at {native}")
    gx, gy, gw, gh = extents(texts[GREETING])
    centre = (native[0] + native[2] / 2, native[1] + native[3] / 2)
    if abs(gx + gw / 2 - centre[0]) > 2 or abs(gy + gh / 2 - centre[1]) > 2 or gw < 100:
        fail(f"the greeting's extents {(gx, gy, gw, gh)} are not centred on {centre}")
    ok(f"labels {BANNER!r} at {(bx, by, bw, bh)} and {GREETING!r} at {(gx, gy, gw, gh)}")
    return frame


class Events:
    KINDS = ("window:create", "window:activate", "window:deactivate", "window:destroy",
             "object:state-changed:focused", "object:state-changed:enabled", "object:children-changed")

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.on_event, *self.KINDS)

    def on_event(self, event):
        try:
            self.seen.append((event.type, event.source.getRole(), event.source.name, event.detail1))
        except Exception:  # an object gone before its event is read
            pass

    def has(self, kind, role, name=None, detail1=None):
        return any(t.startswith(kind) and r == role and (name is None or n == name) and
                   (detail1 is None or d == detail1) for t, r, n, d in self.seen)


# Each press lies apart from the one before, so that two never make a double click.
def press(native, turn):
    x, y = native[0] + native[2] // 2 + 20 * turn, native[1] + native[3] // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def open_box(app, native, frame, events, name, turn):
    events.seen.clear()
    press(native, turn)
    alert = wait_for("an alert", lambda: next(iter(children(app, pyatspi.ROLE_ALERT)), None))
    expected = [("window:create", pyatspi.ROLE_ALERT, name, None),
                ("window:activate", pyatspi.ROLE_ALERT, name, None),
                ("window:deactivate", pyatspi.ROLE_FRAME, FRAME_TITLE, None),
                ("object:state-changed:focused", pyatspi.ROLE_PUSH_BUTTON, "OK", 1),
                ("object:state-changed:enabled", pyatspi.ROLE_FRAME, FRAME_TITLE, 0),
                ("object:children-changed:add", pyatspi.ROLE_APPLICATION, name, None)]
    for kind, role, who, detail in expected:
        wait_for(f"{kind} from {who!r} (seen: {events.seen})", lambda: events.has(kind, role, who, detail))
    ok("events: " + ", ".join(f"{kind} of {who!r}" for kind, _, who, _ in expected))

    if alert.name != name or alert.description:
        fail(f"the alert is named {alert.name!r} with description {alert.description!r}")
    wait_for("the alert ACTIVE", lambda: "active" in states(alert))
    expect_states(alert, "the alert", ("active", "modal", "showing", "visible"))
    expect_states(frame, "the frame under the box", absent=("active", "enabled"))
    texts = label_texts(alert)
    if list(texts) != [MESSAGE] or not within(extents(texts[MESSAGE]), extents(alert)):
        fail(f"the alert's labels {[(t, extents(l)) for t, l in texts.items()]} in {extents(alert)}")
    button = only(children(alert, pyatspi.ROLE_PUSH_BUTTON), "push button")
    expect_states(button, "OK", ("focused", "focusable", "is default", "enabled"))
    action = button.queryAction()
    if button.name != "OK" or action.nActions != 1 or action.getName(0) != "click":
        fail(f"button {button.name!r} with {action.nActions} actions, the first {action.getName(0)!r}")
    if not within(extents(button), extents(alert)):
        fail(f"OK at {extents(button)} outside the alert at {extents(alert)}")
    ok(f"alert {alert.name!r}: modal, active, label {MESSAGE!r}, push button OK focused and default")
    return button


def click_ok(app, frame, button, events):
    events.seen.clear()
    if not button.queryAction().doAction(0):
        fail("OK's click action was refused")
    wait_for("the alert gone after click", lambda: not children(app, pyatspi.ROLE_ALERT))
    wait_for("children-changed:remove on the application",
             lambda: events.has("object:children-changed:remove", pyatspi.ROLE_APPLICATION))
    wait_for("window:destroy of the alert", lambda: events.has("window:destroy", pyatspi.ROLE_ALERT))
    wait_for("the frame's state-changed:enabled",
             lambda: events.has("object:state-changed:enabled", pyatspi.ROLE_FRAME, FRAME_TITLE, 1))
    wait_for("the frame enabled and active again", lambda: {"enabled", "active"} <= states(frame))
    ok("click closed the box (window:destroy, children-changed:remove); the frame is enabled and active again")


def main():
    what, name = sys.argv[1], sys.argv[2]
    if what == "absent":
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if application(name):
                fail(f"{name!r} registered with AT-SPI")
            time.sleep(0.1)
        ok(f"no application {name!r} in the accessibility tree")
        return
    app = wait_for(f"application {name!r} registered", lambda: application(name), 10)
    if what == "present":
        ok(f"application {name!r} in the accessibility tree")
        return
    if what == "busy":
        deadline, reads = time.monotonic() + float(sys.argv[3]), 0
        while time.monotonic() < deadline:
            for window in children(app):
                for child in children(window):
                    states(child), extents(child), child.name
                    reads += 1
        ok(f"{reads} objects read")
        return
    native = tuple(int(v) for v in sys.argv[3:7])
    frame = check_frame(app, name, native)
    events = Events()
    for turn in range(2):
        button = open_box(app, native, frame, events, name, turn)
        click_ok(app, frame, button, events)
        ok(f"box {turn + 1} closed by its click action")


if __name__ == "__main__":
    main()
