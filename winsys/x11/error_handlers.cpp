#include "winsys/x11/error_handlers.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace winsys::x11 {

bool record_protocol_error(Display* display, const XErrorEvent& error);

namespace {

// Xlib calls its error handlers with no user data, so the trap collecting errors must be
// reachable from a plain function. This pointer is the only mutable global of the backend; it is
// non-null only while an ErrorTrap lives, and it is per thread like the traps themselves.
thread_local ErrorTrap* t_innermost_trap = nullptr;

int on_protocol_error(Display* display, XErrorEvent* error) {
    if (record_protocol_error(display, *error)) return 0;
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

// True when a trap on `display` that was set before the failed request took the error.
bool record_protocol_error(Display* display, const XErrorEvent& error) {
    for (ErrorTrap* trap = t_innermost_trap; trap; trap = trap->m_outer) {
        if (trap->m_display == display && error.serial >= trap->m_first_serial &&
            (!trap->m_takes || trap->m_takes(error))) {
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

// Earlier requests' errors are not this trap's: their serials come before its first.
ErrorTrap::ErrorTrap(Display* display)
    : m_display(display), m_outer(t_innermost_trap), m_first_serial(NextRequest(display)) {
    t_innermost_trap = this;
}

ErrorTrap::ErrorTrap(Display* display, Filter takes) : ErrorTrap(display) { m_takes = std::move(takes); }

ErrorTrap::~ErrorTrap() {
    settle();
    t_innermost_trap = m_outer;
}

bool ErrorTrap::failed() {
    settle();
    return m_failed;
}

// The server reports errors in the order of the requests, before any later reply. So once the
// reply to the last request made has been read, every error of the trap's requests is in, and
// only otherwise is a round trip needed.
void ErrorTrap::settle() {
    if (LastKnownRequestProcessed(m_display) + 1 < NextRequest(m_display)) XSync(m_display, False);
}

}  // namespace winsys::x11
