#include "winsys/x11/error_handlers.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace winsys::x11 {

bool record_protocol_error(Display* display);

namespace {

// Xlib calls its error handlers with no user data, so the trap collecting errors must be
// reachable from a plain function. This pointer is the only mutable global of the backend; it is
// non-null only while an ErrorTrap lives, and it is per thread like the traps themselves.
thread_local ErrorTrap* t_innermost_trap = nullptr;

int on_protocol_error(Display* display, XErrorEvent* error) {
    if (record_protocol_error(display)) return 0;
    char text[256];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vexmor: X error: %s (request %d)\n", text, error->request_code);
    return 0;
}

// The connection is gone, so nothing of Xlib may be called any more, and stdio may hold a lock.
[[noreturn]] int on_io_error(Display*) {
    constexpr std::string_view message = "vexmor: lost the connection to the X server\n";
    [[maybe_unused]] const auto written = write(STDERR_FILENO, message.data(), message.size());
    _exit(1);
}

}  // namespace

// True when a trap on `display` took the error.
bool record_protocol_error(Display* display) {
    for (ErrorTrap* trap = t_innermost_trap; trap; trap = trap->m_outer) {
        if (trap->m_display == display) {
            trap->m_failed = true;
            return true;
        }
    }
    return false;
}

void install_error_handlers() {
    XSetErrorHandler(on_protocol_error);
    XSetIOErrorHandler(on_io_error);
}

ErrorTrap::ErrorTrap(Display* display) : m_display(display), m_outer(t_innermost_trap) {
    XSync(m_display, False);  // earlier requests' errors are not this trap's
    t_innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
    XSync(m_display, False);
    t_innermost_trap = m_outer;
}

bool ErrorTrap::failed() {
    XSync(m_display, False);
    return m_failed;
}

}  // namespace winsys::x11
