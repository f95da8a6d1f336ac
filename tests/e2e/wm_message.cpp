// Plays the window manager's part towards a client window, for the end-to-end scripts.
//
//   e2e_wm_message close <window>            send WM_DELETE_WINDOW, as a manager's close button does
//   e2e_wm_message ping <window> [ms]        send _NET_WM_PING; succeed when the reply reaches the root
//   e2e_wm_message unmaximize <window>       ask the manager to drop the maximized state
//   e2e_wm_message native <window>           print the window's root position and size: x y width height
//   e2e_wm_message outer <window>            the same for the frame, from _NET_FRAME_EXTENTS (none: 0)
//   e2e_wm_message wait-wm [ms]              wait until a manager answers _NET_REQUEST_FRAME_EXTENTS
//   e2e_wm_message wait-framing [ms]         wait until a manager frames a new window (one without EWMH)
//
// Exit status 0 on success, 1 on a failure or a timeout (with a line on stderr), 2 on bad usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Extents {
    long left = 0, right = 0, top = 0, bottom = 0;
};

class Tool {
public:
    explicit Tool(Display* d) : m_display(d), m_root(DefaultRootWindow(d)) {}

    int close(Window w) {
        send_protocol(w, atom("WM_DELETE_WINDOW"), CurrentTime);
        return 0;
    }

    // The client answers by sending the same message to the root, with the window in data.l[2].
    int ping(Window w, std::chrono::milliseconds timeout) {
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        const Time stamp = 0x5EED0000UL + static_cast<Time>(w & 0xFFFF);
        send_protocol(w, atom("_NET_WM_PING"), stamp);
        const auto is_reply = [&](const XEvent& e) {
            return e.type == ClientMessage && e.xclient.window == m_root &&
                   static_cast<Atom>(e.xclient.data.l[0]) == atom("_NET_WM_PING") &&
                   static_cast<Time>(e.xclient.data.l[1]) == stamp &&
                   static_cast<Window>(e.xclient.data.l[2]) == w;
        };
        if (wait_for(is_reply, Clock::now() + timeout)) return 0;
        std::fprintf(stderr, "wm_message: no answer to _NET_WM_PING within %lld ms\n",
                     static_cast<long long>(timeout.count()));
        return 1;
    }

    int unmaximize(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("_NET_WM_STATE");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 0;  // remove
        e.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        e.xclient.data.l[2] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        e.xclient.data.l[3] = 2;  // a pager or the user
        XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        return 0;
    }

    int print_geometry(Window w, bool with_frame) {
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        Window root = None, child = None;
        if (!XGetGeometry(m_display, w, &root, &x, &y, &width, &height, &border, &depth) ||
            !XTranslateCoordinates(m_display, w, m_root, 0, 0, &x, &y, &child)) {
            std::fprintf(stderr, "wm_message: no window 0x%lx\n", w);
            return 1;
        }
        const Extents e = with_frame ? frame_extents(w).value_or(Extents{}) : Extents{};
        std::printf("%ld %ld %ld %ld\n", x - e.left, y - e.top, width + e.left + e.right, height + e.top + e.bottom);
        return 0;
    }

    // A manager that has set its check window may still be starting, and one that is starting may
    // drop requests; one that answers a request for the frame of a new window handles events.
    int wait_wm(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        XSelectInput(m_display, m_root, PropertyChangeMask);
        while (longs(m_root, atom("_NET_SUPPORTING_WM_CHECK")).empty()) {
            if (!wait_for([](const XEvent& e) { return e.type == PropertyNotify; }, deadline)) return timed_out();
        }
        XSetWindowAttributes a{};
        a.event_mask = PropertyChangeMask;
        const Window probe = XCreateWindow(m_display, m_root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWEventMask, &a);
        const Atom extents = atom("_NET_FRAME_EXTENTS");
        const auto is_answer = [&](const XEvent& ev) {
            return ev.type == PropertyNotify && ev.xproperty.window == probe && ev.xproperty.atom == extents;
        };
        bool answered = false;
        while (!answered && Clock::now() < deadline) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = probe;
            e.xclient.message_type = atom("_NET_REQUEST_FRAME_EXTENTS");
            e.xclient.format = 32;
            XSendEvent(m_display, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
            answered = wait_for(is_answer, std::min(deadline, Clock::now() + 100ms));
        }
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        return answered ? 0 : timed_out();
    }

    // A manager that names itself nowhere (twm) shows that it handles events by putting a new
    // window in a frame of its own. The window asks to be where it is, so that none asks the user.
    int wait_framing(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        XSetWindowAttributes a{};
        a.event_mask = StructureNotifyMask;
        const Window probe = XCreateWindow(m_display, m_root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                           CopyFromParent, CWEventMask, &a);
        const std::unique_ptr<XSizeHints, int (*)(void*)> hints(XAllocSizeHints(), XFree);
        hints->flags = USPosition | USSize;
        XSetWMNormalHints(m_display, probe, hints.get());
        bool framed = false;
        while (!framed && Clock::now() < deadline) {
            XMapWindow(m_display, probe);
            framed = wait_for([&](const XEvent& e) { return e.type == ReparentNotify && e.xreparent.window == probe; },
                              std::min(deadline, Clock::now() + 100ms));
        }
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        return framed ? 0 : timed_out();
    }

private:
    static int timed_out() {
        std::fprintf(stderr, "wm_message: no window manager answered in time\n");
        return 1;
    }

    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    void send_protocol(Window w, Atom protocol, Time time) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom("WM_PROTOCOLS");
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(protocol);
        e.xclient.data.l[1] = static_cast<long>(time);
        e.xclient.data.l[2] = static_cast<long>(w);
        XSendEvent(m_display, w, False, NoEventMask, &e);
        XFlush(m_display);
    }

    std::vector<unsigned long> longs(Window w, Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(m_display, w, property, 0, 16, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data);
        const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
        if (status != Success || format != 32 || !data) return {};
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        return {items, items + count};
    }

    std::optional<Extents> frame_extents(Window w) {
        const auto v = longs(w, atom("_NET_FRAME_EXTENTS"));
        if (v.size() < 4) return std::nullopt;
        return Extents{static_cast<long>(v[0]), static_cast<long>(v[1]), static_cast<long>(v[2]),
                       static_cast<long>(v[3])};
    }

    template <typename Predicate>
    bool wait_for(Predicate matches, Clock::time_point deadline) {
        for (;;) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (matches(e)) return true;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    Display* m_display;
    Window m_root;
};

int usage() {
    std::fprintf(stderr,
                 "usage: e2e_wm_message close|ping|unmaximize|native|outer <window> [ms]\n"
                 "       e2e_wm_message wait-wm|wait-framing [ms]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    const XDisplay display("wm_message");
    if (!display) return 1;
    Tool tool(display.get());
    const auto milliseconds = [&](int index) {
        return std::chrono::milliseconds(argc > index ? std::strtol(argv[index], nullptr, 10) : 2000);
    };
    if (command == "wait-wm") return tool.wait_wm(milliseconds(2));
    if (command == "wait-framing") return tool.wait_framing(milliseconds(2));
    if (argc < 3) return usage();
    const Window window = std::strtoul(argv[2], nullptr, 0);
    if (command == "close") return tool.close(window);
    if (command == "ping") return tool.ping(window, milliseconds(3));
    if (command == "unmaximize") return tool.unmaximize(window);
    if (command == "native") return tool.print_geometry(window, false);
    if (command == "outer") return tool.print_geometry(window, true);
    return usage();
}
