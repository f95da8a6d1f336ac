// Another X client that tells a client's windows what is not so, for the end-to-end scripts.
//
//   e2e_hostile extents <window> <left> <right> <top> <bottom>
//       writes _NET_FRAME_EXTENTS on the window, as only its window manager should
//   e2e_hostile extents-from-the-start <left> <right> <top> <bottom> <ms>
//       prints "ready" once it watches for new windows; waits for the next window of class Vexmor
//       and writes the extents on it before it is mapped, and again each time someone else writes
//       others, until <ms> after it is mapped; then writes back the last extents someone else
//       wrote, prints the window and ends
//   e2e_hostile configure <window> <x> <y> <width> <height>
//       sends it a ConfigureNotify of that geometry
//   e2e_hostile notice map|unmap|reparent|destroy <window>
//       sends it a MapNotify, UnmapNotify, ReparentNotify (to the root) or DestroyNotify
//   e2e_hostile state <window> hidden|iconic
//       writes _NET_WM_STATE with _NET_WM_STATE_HIDDEN, or WM_STATE in IconicState
//   e2e_hostile name-check <window>
//       names the window on the root as the manager's check window and rewrites _NET_SUPPORTED,
//       then gives the root its own values back
//   e2e_hostile client-messages <window> <count> <seed>
//       sends it client messages of random types, formats and data (never WM_DELETE_WINDOW)
//   e2e_hostile bad-properties <window> <seed>
//       writes the properties a client reads, on the window and on the root, in wrong formats,
//       types and lengths; gives the root its own values back at the end
//   e2e_hostile input <window> <count> <seed>
//       sends it random key, button, motion, crossing, focus and expose events, but no left
//       press inside it
//   e2e_hostile spare-box <window>
//       prints the unmapped window that is transient for the window, if there is one
//
// Events go to the window's own client only, as sent with no event mask: the window manager, which
// watches the same events of its clients, would take them in too and change the window for real.
// After each command that tells the window something, the tool waits until the window's client
// has answered a _NET_WM_PING sent after it: by then the client has handled what it was told.
// Exit status 0 on success, 1 on a failure or a timeout (with a line on stderr), 2 on bad usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kPingTimeout = 5s;

// Windows go while the tool talks about them; what the server refuses is no failure of the tool's.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// A property as it was, to be written back.
struct SavedProperty {
    bool existed = false;
    Atom type = None;
    int format = 0;
    std::vector<unsigned char> bytes;  // for format 32, longs as Xlib hands them over
    int items = 0;
};

class Hostile {
public:
    explicit Hostile(Display* d) : m_display(d), m_root(DefaultRootWindow(d)) {
        XSetErrorHandler(ignore_errors);
        XSelectInput(m_display, m_root, SubstructureNotifyMask);  // ping replies, new windows
    }

    int extents(Window w, const std::array<long, 4>& sides) {
        write_longs(w, atom("_NET_FRAME_EXTENTS"), XA_CARDINAL, sides);
        return synced(w);
    }

    int extents_from_the_start(const std::array<long, 4>& sides, std::chrono::milliseconds after_map) {
        const Atom extents = atom("_NET_FRAME_EXTENTS");
        const Atom wm_class = XA_WM_CLASS;
        const auto deadline = Clock::now() + 10s;
        std::optional<Clock::time_point> until;
        Window target = None;
        std::optional<std::vector<long>> theirs;  // the last extents someone else wrote
        XSync(m_display, False);  // the selection on the root is in place
        std::printf("ready\n");
        std::fflush(stdout);
        for (;;) {
            const auto wait_until = until ? std::min(*until, deadline) : deadline;
            XEvent e;
            if (!next_event(e, wait_until)) {
                if (!until) return failed("no window of class Vexmor was mapped within 10 s");
                break;
            }
            // The class may be written before the selection here takes effect, or after.
            const auto take_if_vexmor = [&](Window w) {
                if (target != None || !is_vexmor(w)) return;
                target = w;
                write_longs(target, extents, XA_CARDINAL, sides);
                // A window mapped before the selection here took effect sends this client no
                // MapNotify: a program that maps at once, with its frame remembered, can be that quick.
                if (is_mapped(target)) until = Clock::now() + after_map;
            };
            if (e.type == CreateNotify && e.xcreatewindow.parent == m_root && target == None) {
                XSelectInput(m_display, e.xcreatewindow.window, PropertyChangeMask | StructureNotifyMask);
                take_if_vexmor(e.xcreatewindow.window);
            } else if (e.type == PropertyNotify && e.xproperty.atom == wm_class) {
                take_if_vexmor(e.xproperty.window);
            } else if (e.type == PropertyNotify && e.xproperty.window == target && e.xproperty.atom == extents &&
                       e.xproperty.state == PropertyNewValue) {
                const std::vector<long> now = longs(target, extents);
                if (now != std::vector<long>(sides.begin(), sides.end())) {
                    theirs = now;
                    write_longs(target, extents, XA_CARDINAL, sides);
                }
            } else if (e.type == MapNotify && e.xmap.window == target && !until) {
                until = Clock::now() + after_map;
            }
        }
        if (theirs) {
            write_longs(target, extents, XA_CARDINAL, *theirs);
        } else {
            XDeleteProperty(m_display, target, extents);
        }
        std::printf("0x%lx\n", target);
        return synced(target);
    }

    bool is_mapped(Window w) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, w, &attributes) != 0 && attributes.map_state != IsUnmapped;
    }

    int configure(Window w, int x, int y, int width, int height) {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.event = w;
        e.xconfigure.window = w;
        e.xconfigure.x = x;
        e.xconfigure.y = y;
        e.xconfigure.width = width;
        e.xconfigure.height = height;
        e.xconfigure.above = None;
        XSendEvent(m_display, w, False, NoEventMask, &e);
        return synced(w);
    }

    int notice(std::string_view kind, Window w) {
        XEvent e{};
        if (kind == "map") {
            e.type = MapNotify;
        } else if (kind == "unmap") {
            e.type = UnmapNotify;
        } else if (kind == "reparent") {
            e.type = ReparentNotify;
            e.xreparent.parent = m_root;
        } else if (kind == "destroy") {
            e.type = DestroyNotify;
        } else {
            return usage();
        }
        // The event and the window come first in each of these events, as in XAnyEvent.
        e.xmap.event = w;
        e.xmap.window = w;
        XSendEvent(m_display, w, False, NoEventMask, &e);
        return synced(w);
    }

    int state(Window w, std::string_view which) {
        if (which == "hidden") {
            const std::array<long, 1> hidden{static_cast<long>(atom("_NET_WM_STATE_HIDDEN"))};
            write_longs(w, atom("_NET_WM_STATE"), XA_ATOM, hidden);
        } else if (which == "iconic") {
            write_longs(w, atom("WM_STATE"), atom("WM_STATE"), std::array<long, 2>{IconicState, None});
        } else {
            return usage();
        }
        return synced(w);
    }

    // The client, if it takes the root's word, takes its own window for the manager's.
    int name_check(Window w) {
        const Atom check = atom("_NET_SUPPORTING_WM_CHECK");
        const Atom supported = atom("_NET_SUPPORTED");
        const SavedProperty saved_check = save(m_root, check);
        const SavedProperty saved_supported = save(m_root, supported);
        write_longs(m_root, check, XA_WINDOW, std::array<long, 1>{static_cast<long>(w)});
        XChangeProperty(m_display, m_root, supported, XA_ATOM, 32, PropModeAppend, nullptr, 0);
        if (const int status = synced(w)) return status;
        restore(m_root, check, saved_check);
        restore(m_root, supported, saved_supported);
        return synced(w);
    }

    int client_messages(Window w, int count, unsigned seed) {
        std::mt19937 random(seed);
        const std::vector<Atom> types = {atom("WM_PROTOCOLS"),  atom("_NET_WM_STATE"),     atom("_NET_ACTIVE_WINDOW"),
                                         atom("WM_CHANGE_STATE"), atom("_NET_CLOSE_WINDOW"), atom("_NET_WM_MOVERESIZE"),
                                         atom("_NET_REQUEST_FRAME_EXTENTS"), atom("_VEXMOR_HOSTILE"), None, XA_STRING};
        const std::vector<Atom> protocols = {atom("_NET_WM_PING"), atom("WM_TAKE_FOCUS"), atom("_NET_WM_SYNC_REQUEST"),
                                             atom("_VEXMOR_HOSTILE"), None, 0x7fffffff};
        const Atom wm_protocols = atom("WM_PROTOCOLS");
        for (int i = 0; i < count; ++i) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = random() % 4 == 0 ? m_root : w;
            e.xclient.message_type = types[random() % types.size()];
            e.xclient.format = std::array{8, 16, 32}[random() % 3];
            for (long& item : e.xclient.data.l) item = static_cast<long>(random());
            if (e.xclient.message_type == wm_protocols) {
                e.xclient.format = 32;
                e.xclient.data.l[0] = static_cast<long>(protocols[random() % protocols.size()]);
            }
            XSendEvent(m_display, w, False, NoEventMask, &e);
        }
        return synced(w);
    }

    int bad_properties(Window w, unsigned seed) {
        std::mt19937 random(seed);
        const std::vector<Atom> on_window = {atom("_NET_FRAME_EXTENTS"), atom("WM_STATE"), atom("_NET_WM_STATE")};
        const std::vector<Atom> on_root = {atom("_NET_SUPPORTING_WM_CHECK"), atom("_NET_SUPPORTED"),
                                           atom("_VEXMOR_FRAME_EXTENTS")};
        std::map<Atom, SavedProperty> saved;
        for (Atom a : on_root) saved[a] = save(m_root, a);
        // Each kind of wrong value in turn, for each property, and the client takes in each.
        for (int kind = 0; kind < 6; ++kind) {
            for (Atom a : on_window) write_wrong(w, a, kind, random);
            for (Atom a : on_root) write_wrong(m_root, a, kind, random);
            if (const int status = synced(w)) return status;
        }
        for (Atom a : on_root) restore(m_root, a, saved[a]);
        return synced(w);
    }

    int input(Window w, int count, unsigned seed) {
        std::mt19937 random(seed);
        const auto coordinate = [&] { return static_cast<int>(static_cast<short>(random())); };
        for (int i = 0; i < count; ++i) {
            XEvent e{};
            e.xany.window = w;
            switch (random() % 7) {
                case 0:
                case 1: {
                    const bool press = random() % 2 == 0;
                    e.xbutton.type = press ? ButtonPress : ButtonRelease;
                    e.xbutton.window = w;
                    e.xbutton.root = m_root;
                    e.xbutton.x = coordinate();
                    e.xbutton.y = coordinate();
                    e.xbutton.state = static_cast<unsigned>(random());
                    e.xbutton.time = random();
                    // A left press inside the window would open a box: a left press lies outside.
                    e.xbutton.button = 2 + static_cast<unsigned>(random() % 254);
                    if (random() % 3 == 0) {
                        e.xbutton.button = Button1;
                        if (press) e.xbutton.x = -1 - static_cast<int>(random() % 1000);
                    }
                    break;
                }
                case 2:
                    e.xkey.type = random() % 2 ? KeyPress : KeyRelease;
                    e.xkey.window = w;
                    e.xkey.root = m_root;
                    e.xkey.keycode = 8 + static_cast<unsigned>(random() % 248);
                    e.xkey.state = static_cast<unsigned>(random());
                    e.xkey.time = random();
                    break;
                case 3:
                    e.xmotion.type = MotionNotify;
                    e.xmotion.window = w;
                    e.xmotion.x = coordinate();
                    e.xmotion.y = coordinate();
                    e.xmotion.state = static_cast<unsigned>(random());
                    break;
                case 4:
                    e.xcrossing.type = random() % 2 ? EnterNotify : LeaveNotify;
                    e.xcrossing.window = w;
                    e.xcrossing.x = coordinate();
                    e.xcrossing.y = coordinate();
                    e.xcrossing.detail = static_cast<int>(random() % 5);
                    break;
                case 5:
                    e.xfocus.type = random() % 2 ? FocusIn : FocusOut;
                    e.xfocus.window = w;
                    e.xfocus.mode = static_cast<int>(random() % 4);
                    e.xfocus.detail = static_cast<int>(random() % 8);
                    break;
                default:
                    e.xexpose.type = Expose;
                    e.xexpose.window = w;
                    e.xexpose.x = static_cast<int>(random() % 65536);
                    e.xexpose.y = static_cast<int>(random() % 65536);
                    e.xexpose.width = static_cast<int>(random() % 65536);
                    e.xexpose.height = static_cast<int>(random() % 65536);
                    e.xexpose.count = static_cast<int>(random() % 3);
                    break;
            }
            XSendEvent(m_display, w, False, NoEventMask, &e);
        }
        return synced(w);
    }

    int spare_box(Window owner) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, m_root, &root, &parent, &children, &count)) return failed("cannot list the windows");
        const std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
        for (unsigned i = 0; i < count; ++i) {
            Window transient_for = None;
            XWindowAttributes attributes{};
            if (XGetTransientForHint(m_display, children[i], &transient_for) && transient_for == owner &&
                XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsUnmapped) {
                std::printf("0x%lx\n", children[i]);
                return 0;
            }
        }
        return 1;
    }

    static int usage() {
        std::fprintf(stderr,
                     "usage: e2e_hostile extents <window> <left> <right> <top> <bottom>\n"
                     "       e2e_hostile extents-from-the-start <left> <right> <top> <bottom> <ms>\n"
                     "       e2e_hostile configure <window> <x> <y> <width> <height>\n"
                     "       e2e_hostile notice map|unmap|reparent|destroy <window>\n"
                     "       e2e_hostile state <window> hidden|iconic\n"
                     "       e2e_hostile name-check <window>\n"
                     "       e2e_hostile client-messages|input <window> <count> <seed>\n"
                     "       e2e_hostile bad-properties <window> <seed>\n"
                     "       e2e_hostile spare-box <window>\n");
        return 2;
    }

private:
    static int failed(const char* why) {
        std::fprintf(stderr, "hostile: %s\n", why);
        return 1;
    }

    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    template <std::size_t N>
    void write_longs(Window w, Atom property, Atom type, const std::array<long, N>& items) {
        XChangeProperty(m_display, w, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(N));
    }
    void write_longs(Window w, Atom property, Atom type, const std::vector<long>& items) {
        XChangeProperty(m_display, w, property, type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
    }

    std::vector<long> longs(Window w, Atom property) {
        const SavedProperty p = save(w, property);
        if (p.format != 32) return {};
        const auto* items = reinterpret_cast<const long*>(p.bytes.data());
        return {items, items + p.items};
    }

    SavedProperty save(Window w, Atom property) {
        SavedProperty p;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(m_display, w, property, 0, 1 << 16, False, AnyPropertyType, &p.type,
                                              &p.format, &count, &after, &data);
        const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
        if (status != Success || p.type == None) return p;
        p.existed = true;
        p.items = static_cast<int>(count);
        const std::size_t item_size = p.format == 32 ? sizeof(long) : static_cast<std::size_t>(p.format / 8);
        if (data) p.bytes.assign(data, data + count * item_size);
        return p;
    }

    void restore(Window w, Atom property, const SavedProperty& p) {
        if (!p.existed) {
            XDeleteProperty(m_display, w, property);
            return;
        }
        XChangeProperty(m_display, w, property, p.type, p.format, PropModeReplace, p.bytes.data(), p.items);
    }

    // Values of the wrong format, type or length, each kind a different way to be wrong.
    void write_wrong(Window w, Atom property, int kind, std::mt19937& random) {
        std::array<long, 8> items{};
        for (long& item : items) item = static_cast<long>(random()) - static_cast<long>(random());
        const std::string text = "hostile";
        switch (kind) {
            case 0:
                XChangeProperty(m_display, w, property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
                break;
            case 1: {
                const std::array<short, 5> shorts{-1, 20000, 3, 4, 5};
                XChangeProperty(m_display, w, property, XA_CARDINAL, 16, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(shorts.data()), 5);
                break;
            }
            case 2:
                XChangeProperty(m_display, w, property, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
                break;
            case 3:
                XChangeProperty(m_display, w, property, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(items.data()), 1);
                break;
            case 4:
                XChangeProperty(m_display, w, property, XA_STRING, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
                break;
            default: XDeleteProperty(m_display, w, property); break;
        }
    }

    bool is_vexmor(Window w) {
        XClassHint hint{};
        if (!XGetClassHint(m_display, w, &hint)) return false;
        const bool found = hint.res_class && std::strcmp(hint.res_class, "Vexmor") == 0;
        XFree(hint.res_name);
        XFree(hint.res_class);
        return found;
    }

    bool next_event(XEvent& e, Clock::time_point deadline) {
        for (;;) {
            if (XPending(m_display)) {
                XNextEvent(m_display, &e);
                return true;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    // Waits until the window's client answers a ping sent now, so has handled what came before.
    int synced(Window w) {
        const Atom ping = atom("_NET_WM_PING");
        const Time stamp = 0x4057110UL + m_pings++;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("WM_PROTOCOLS");
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping);
        e.xclient.data.l[1] = static_cast<long>(stamp);
        e.xclient.data.l[2] = static_cast<long>(w);
        XSendEvent(m_display, w, False, NoEventMask, &e);
        const auto deadline = Clock::now() + kPingTimeout;
        XEvent reply;
        while (next_event(reply, deadline)) {
            if (reply.type == ClientMessage && reply.xclient.window == m_root &&
                static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                static_cast<Time>(reply.xclient.data.l[1]) == stamp) {
                return 0;
            }
        }
        return failed("the client did not answer a ping afterwards");
    }

    Display* m_display;
    Window m_root;
    unsigned long m_pings = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Hostile::usage();
    const std::string_view command = argv[1];
    const auto number = [&](int i) { return i < argc ? std::strtol(argv[i], nullptr, 0) : 0L; };
    const auto sides = [&](int from) {
        return std::array<long, 4>{number(from), number(from + 1), number(from + 2), number(from + 3)};
    };
    const XDisplay display("hostile");
    if (!display) return 1;
    Hostile hostile(display.get());
    if (command == "extents-from-the-start" && argc == 7) {
        return hostile.extents_from_the_start(sides(2), std::chrono::milliseconds(number(6)));
    }
    const Window window = std::strtoul(argv[command == "notice" ? 3 : 2], nullptr, 0);
    if (command == "extents" && argc == 7) return hostile.extents(window, sides(3));
    if (command == "configure" && argc == 7) {
        return hostile.configure(window, static_cast<int>(number(3)), static_cast<int>(number(4)),
                                 static_cast<int>(number(5)), static_cast<int>(number(6)));
    }
    if (command == "notice" && argc == 4) return hostile.notice(argv[2], window);
    if (command == "state" && argc == 4) return hostile.state(window, argv[3]);
    if (command == "name-check" && argc == 3) return hostile.name_check(window);
    if (command == "client-messages" && argc == 5) {
        return hostile.client_messages(window, static_cast<int>(number(3)), static_cast<unsigned>(number(4)));
    }
    if (command == "bad-properties" && argc == 4) {
        return hostile.bad_properties(window, static_cast<unsigned>(number(3)));
    }
    if (command == "input" && argc == 5) {
        return hostile.input(window, static_cast<int>(number(3)), static_cast<unsigned>(number(4)));
    }
    if (command == "spare-box" && argc == 3) return hostile.spare_box(window);
    return Hostile::usage();
}
