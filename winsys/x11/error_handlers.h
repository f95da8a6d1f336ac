#pragma once

// Xlib's process-wide error callbacks, and a trap that turns the protocol errors of a few requests
// into a result instead of a log line.

#include <X11/Xlib.h>

#include <functional>

namespace winsys::x11 {

// Protocol errors are logged to standard error and the program goes on; a broken connection ends
// the process with one line and a non-zero status.
void install_error_handlers();

// While a trap lives, the protocol errors of its display are recorded by the trap instead of being
// logged. Traps nest; they belong to the thread that talks to the display.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    // A trap that takes only the errors `takes` accepts; the others go on to the traps around it,
    // or to the log.
    using Filter = std::function<bool(const XErrorEvent& error)>;
    ErrorTrap(Display* display, Filter takes);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request made so far and tells whether any of the
    // trap's failed.
    bool failed();

private:
    friend bool record_protocol_error(Display* display, const XErrorEvent& error);
    void settle();

    Display* m_display;
    ErrorTrap* m_outer;
    unsigned long m_first_serial;  // of the first request made while the trap lives
    bool m_failed = false;
    Filter m_takes;  // empty: every error of the trap's requests
};

}  // namespace winsys::x11
