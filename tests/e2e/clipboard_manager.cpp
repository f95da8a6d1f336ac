// Plays a clipboard manager's part for the end-to-end scripts: it owns CLIPBOARD_MANAGER and waits
// for a program to ask it to keep the clipboard (a conversion to SAVE_TARGETS).
//
//   e2e_clipboard_manager keep <file>   fetch CLIPBOARD as UTF8_STRING into the file, answer, and exit
//   e2e_clipboard_manager ignore        never answer; run until killed
//
// It prints "ready" once it owns the selection, and "asked: TARGET..." with the targets the
// program names when the request comes. Exit status 0 once it has kept the text, 1 on a failure
// (with a line on stderr), 2 on bad usage.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/x_display.h"
#include "winsys/x11/owners.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class Manager {
public:
    explicit Manager(Display* d)
        : m_display(d),
          m_window(d, XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)) {}

    bool take_selection() {
        XSetSelectionOwner(m_display, atom("CLIPBOARD_MANAGER"), m_window.get(), CurrentTime);
        if (XGetSelectionOwner(m_display, atom("CLIPBOARD_MANAGER")) != m_window.get()) {
            std::fprintf(stderr, "clipboard_manager: CLIPBOARD_MANAGER is another client's\n");
            return false;
        }
        std::puts("ready");
        std::fflush(stdout);
        return true;
    }

    // The request to keep the clipboard; other requests for the manager selection are refused.
    XSelectionRequestEvent wait_for_save() {
        for (;;) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& request = e.xselectionrequest;
            if (request.target == atom("SAVE_TARGETS")) {
                std::string line = "asked:";
                for (const Atom target : atoms(request.requestor, request.property)) line.append(" ").append(name_of(target));
                std::puts(line.c_str());
                std::fflush(stdout);
                return request;
            }
            reply(request, None);
        }
    }

    int keep(const XSelectionRequestEvent& request, const char* path) {
        const Atom kept = atom("KEPT");
        XConvertSelection(m_display, atom("CLIPBOARD"), atom("UTF8_STRING"), kept, m_window.get(), request.time);
        const auto notified = wait_for_notify(Clock::now() + 5s);
        if (!notified || notified->property != kept) {
            std::fprintf(stderr, "clipboard_manager: the owner %s UTF8_STRING\n", notified ? "refused" : "never sent");
            reply(request, None);
            return 1;
        }
        const std::string text = bytes(m_window.get(), kept);
        const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
        if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
            std::fprintf(stderr, "clipboard_manager: cannot write %s\n", path);
            return 1;
        }
        reply(request, request.property);
        XSync(m_display, False);
        return 0;
    }

    [[noreturn]] void idle() {
        for (;;) {
            XEvent e;
            XNextEvent(m_display, &e);
        }
    }

private:
    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    std::string name_of(Atom a) {
        const std::unique_ptr<char, int (*)(void*)> name(XGetAtomName(m_display, a), XFree);
        return name ? name.get() : "?";
    }

    void reply(const XSelectionRequestEvent& request, Atom property) {
        XEvent e{};
        e.xselection.type = SelectionNotify;
        e.xselection.requestor = request.requestor;
        e.xselection.selection = request.selection;
        e.xselection.target = request.target;
        e.xselection.property = property;
        e.xselection.time = request.time;
        XSendEvent(m_display, request.requestor, False, NoEventMask, &e);
        XFlush(m_display);
    }

    std::optional<XSelectionEvent> wait_for_notify(Clock::time_point deadline) {
        for (;;) {
            XEvent e;
            if (XCheckTypedWindowEvent(m_display, m_window.get(), SelectionNotify, &e)) return e.xselection;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left <= 0ms) return std::nullopt;
            XFlush(m_display);
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) > 0) XEventsQueued(m_display, QueuedAfterReading);
        }
    }

    std::vector<Atom> atoms(Window w, Atom property) {
        const std::string raw = bytes(w, property, 32);
        std::vector<Atom> list(raw.size() / sizeof(long));
        for (std::size_t i = 0; i < list.size(); ++i) list[i] = reinterpret_cast<const unsigned long*>(raw.data())[i];
        return list;
    }

    std::string bytes(Window w, Atom property, int want_format = 8) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(m_display, w, property, 0, 65536, False, AnyPropertyType, &type,
                                              &format, &count, &after, &data);
        const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
        if (status != Success || format != want_format || !data) return {};
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        return {reinterpret_cast<const char*>(data), count * unit};
    }

    Display* m_display;
    winsys::x11::WindowOwner m_window;
};

int usage() {
    std::fprintf(stderr, "usage: e2e_clipboard_manager keep <file> | ignore\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    if (command != "ignore" && !(command == "keep" && argc == 3)) return usage();
    const XDisplay display("clipboard_manager");
    if (!display) return 1;
    Manager manager(display.get());
    if (!manager.take_selection()) return 1;
    const XSelectionRequestEvent request = manager.wait_for_save();
    if (command == "keep") return manager.keep(request, argv[2]);
    manager.idle();
}
