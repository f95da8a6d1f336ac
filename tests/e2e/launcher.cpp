// A launcher's side of startup notification, as a desktop's panel or menu plays it: it announces a
// launch with a "new:" message on the root window, then waits for the launched program's
// "remove:" message. Messages are X messages: client messages of 20 bytes each to the root, the
// first of type _NET_STARTUP_INFO_BEGIN and the rest _NET_STARTUP_INFO, naming the sender's window,
// the text ending with a NUL.
//
//   e2e_launcher <id> <ms>   announces the launch <id>, prints "ready", then waits at most <ms>
//                            for a "remove:" message and prints it, then how many milliseconds
//                            after the first window was mapped on the root it came (negative:
//                            before; a map is waited for up to a second after the message).
//                            Exit status 0 when one came, 1 otherwise.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "x_display.h"

namespace {

using Clock = std::chrono::steady_clock;

void send_message(Display* dpy, Window root, const std::string& text) {
    const Window sender = XCreateSimpleWindow(dpy, root, -1, -1, 1, 1, 0, 0, 0);
    const Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
    const std::size_t length = text.size() + 1;  // with the NUL
    for (std::size_t at = 0; at < length; at += 20) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = sender;
        event.xclient.message_type = at == 0 ? begin : more;
        event.xclient.format = 8;
        std::memcpy(event.xclient.data.b, text.c_str() + at, std::min<std::size_t>(20, length - at));
        XSendEvent(dpy, root, False, PropertyChangeMask, &event);
    }
    XDestroyWindow(dpy, sender);
    XSync(dpy, False);
}

bool wait_readable(Display* dpy, Clock::time_point deadline) {
    if (XPending(dpy) > 0) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(left)) > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: e2e_launcher <id> <ms>\n");
        return 2;
    }
    const std::string id = argv[1];
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::atoi(argv[2]));
    const XDisplay display("e2e_launcher");
    if (!display) return 1;
    Display* dpy = display.get();
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, PropertyChangeMask | SubstructureNotifyMask);
    const Atom begin = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
    send_message(dpy, root, "new: ID=\"" + id + "\" NAME=vexmor SCREEN=0");
    std::printf("ready\n");
    std::fflush(stdout);

    std::map<Window, std::string> pending;  // messages being put together, by sender
    std::optional<Clock::time_point> mapped;
    std::optional<Clock::time_point> removed;
    std::string message;
    auto until = deadline;
    while (!(removed && mapped) && wait_readable(dpy, until)) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == MapNotify && !mapped) mapped = Clock::now();
        if (removed || event.type != ClientMessage || event.xclient.format != 8) continue;
        if (event.xclient.message_type != begin && event.xclient.message_type != more) continue;
        std::string& text = pending[event.xclient.window];
        if (event.xclient.message_type == begin) text.clear();
        const char* bytes = event.xclient.data.b;
        const std::size_t used = strnlen(bytes, 20);
        text.append(bytes, used);
        if (used == 20) continue;  // the NUL is in a later piece
        if (text.rfind("remove:", 0) != 0) continue;
        message = std::exchange(text, {});
        removed = Clock::now();
        until = std::min(deadline, *removed + std::chrono::seconds(1));
    }
    if (removed) {
        std::printf("%s\n", message.c_str());
        if (mapped) {
            const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(*removed - *mapped).count();
            std::printf("after map: %lld ms\n", static_cast<long long>(after));
        } else {
            std::printf("after map: no map\n");
        }
        return 0;
    }
    std::fprintf(stderr, "e2e_launcher: no remove: message in time\n");
    return 1;
}
