// Puts a client window under load, for the end-to-end scripts of faults, floods and soaks.
//
//   e2e_stress resize <window> <count> [width height]
//       resizes the window <count> times through a fixed series of sizes, the last one to
//       width x height when given; under a window manager the request goes through it, as a
//       user's drag does. Every few resizes it waits for the client to answer a ping, so the
//       storm stays a storm of work the client really does and not a backlog in its queue. It
//       returns once the window has its last size and the client has answered a ping after that.
//   e2e_stress cover <window> <count>
//       maps and unmaps a window over it <count> times, each unmap exposing all of it, and waits
//       for a ping after each.
//
// Exit status 0 on success, 1 on a failure or a timeout (with a line on stderr), 2 on bad usage.

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "tests/e2e/x_display.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kResizesPerPing = 10;
constexpr auto kPingTimeout = 5s;

class Stress {
public:
    Stress(Display* d, Window target) : m_display(d), m_root(DefaultRootWindow(d)), m_target(target) {
        XSelectInput(m_display, m_root, SubstructureNotifyMask);  // where ping replies arrive
    }

    // Ends once the window has its last size, which a window manager may give it well after the
    // last request, and the client has seen it.
    int resize(long count, std::optional<std::pair<int, int>> last) {
        std::pair<int, int> size;
        for (long i = 0; i < count; ++i) {
            size = i == count - 1 && last ? *last : size_in_series(i);
            XResizeWindow(m_display, m_target, static_cast<unsigned>(size.first), static_cast<unsigned>(size.second));
            if ((i + 1) % kResizesPerPing == 0 && !ping()) return 1;
        }
        return has_size(size) && ping() ? 0 : 1;
    }

    int cover(long count) {
        const auto geometry = root_geometry();
        if (!geometry) return 1;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = BlackPixel(m_display, DefaultScreen(m_display));
        const Window cover = XCreateWindow(m_display, m_root, geometry->x, geometry->y, geometry->width,
                                           geometry->height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                           CWOverrideRedirect | CWBackPixel, &a);
        bool answered = true;
        for (long i = 0; i < count && answered; ++i) {
            XMapRaised(m_display, cover);
            XUnmapWindow(m_display, cover);
            XFlush(m_display);
            // The ping lands at a different moment of the client's repaint each time.
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 20)));
            answered = ping();
        }
        XDestroyWindow(m_display, cover);
        XSync(m_display, False);
        return answered ? 0 : 1;
    }

private:
    struct Rectangle {
        int x, y;
        unsigned width, height;
    };

    // Sizes that grow and shrink in both directions by uneven steps, so that no two in a row are
    // the same and the greeting moves each time.
    static std::pair<int, int> size_in_series(long i) {
        return {200 + static_cast<int>((i * 37) % 401), 150 + static_cast<int>((i * 53) % 301)};
    }

    bool has_size(std::pair<int, int> size) {
        const auto deadline = Clock::now() + kPingTimeout;
        for (;;) {
            const auto geometry = root_geometry();
            if (!geometry) return false;
            if (static_cast<int>(geometry->width) == size.first && static_cast<int>(geometry->height) == size.second) {
                return true;
            }
            if (Clock::now() >= deadline) {
                std::fprintf(stderr, "stress: the window is %ux%u, not %dx%d, after %lld ms\n", geometry->width,
                             geometry->height, size.first, size.second, static_cast<long long>(kPingTimeout / 1ms));
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    std::optional<Rectangle> root_geometry() {
        Window root = None, child = None;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (!XGetGeometry(m_display, m_target, &root, &x, &y, &width, &height, &border, &depth) ||
            !XTranslateCoordinates(m_display, m_target, m_root, 0, 0, &x, &y, &child)) {
            std::fprintf(stderr, "stress: no window 0x%lx\n", m_target);
            return std::nullopt;
        }
        return Rectangle{x, y, width, height};
    }

    // _NET_WM_PING: the client sends it back to the root once it has read everything before it.
    bool ping() {
        const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        const Atom net_wm_ping = XInternAtom(m_display, "_NET_WM_PING", False);
        const Time stamp = ++m_pings;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m_target;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(net_wm_ping);
        e.xclient.data.l[1] = static_cast<long>(stamp);
        e.xclient.data.l[2] = static_cast<long>(m_target);
        XSendEvent(m_display, m_target, False, NoEventMask, &e);
        XFlush(m_display);
        const auto deadline = Clock::now() + kPingTimeout;
        for (;;) {
            while (XPending(m_display)) {
                XEvent reply;
                XNextEvent(m_display, &reply);
                if (reply.type == ClientMessage && reply.xclient.window == m_root &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == net_wm_ping &&
                    static_cast<Time>(reply.xclient.data.l[1]) == stamp &&
                    static_cast<Window>(reply.xclient.data.l[2]) == m_target) {
                    return true;
                }
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) {
                std::fprintf(stderr, "stress: no answer to ping %lu within %lld ms\n", stamp,
                             static_cast<long long>(kPingTimeout / 1ms));
                return false;
            }
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    Display* m_display;
    Window m_root;
    Window m_target;
    Time m_pings = 0;
};

int usage() {
    std::fprintf(stderr,
                 "usage: e2e_stress resize <window> <count> [width height]\n"
                 "       e2e_stress cover <window> <count>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string_view command = argv[1];
    const Window window = std::strtoul(argv[2], nullptr, 0);
    const long count = std::strtol(argv[3], nullptr, 10);
    if (!window || count <= 0) return usage();
    const XDisplay display("stress");
    if (!display) return 1;
    Stress stress(display.get(), window);
    if (command == "resize" && argc == 4) return stress.resize(count, std::nullopt);
    if (command == "resize" && argc == 6) {
        return stress.resize(count, std::pair{std::atoi(argv[4]), std::atoi(argv[5])});
    }
    if (command == "cover" && argc == 4) return stress.cover(count);
    return usage();
}
