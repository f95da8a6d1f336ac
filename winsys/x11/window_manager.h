#pragma once

// The window manager as a client sees it: whether one runs and which, whether it says in advance
// how it will frame a window, and its answer to that question.

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <span>

#include "winsys/x11/connection.h"

namespace winsys::x11 {

class WindowManager {
public:
    // Knows of no manager until refresh().
    explicit WindowManager(Connection& connection);

    bool running() const { return m_check != None; }
    // The window through which the running manager names itself; None without a manager.
    Window check_window() const { return m_check; }
    // The manager answers _NET_REQUEST_FRAME_EXTENTS.
    bool answers_frame_requests() const { return m_answers_frame_requests; }

    // Tells the program's own windows, which are never taken for a manager's.
    using OwnWindows = std::function<bool(Window)>;
    // Reads again which manager runs and what it supports. True when another manager runs now
    // (or none), which may frame windows otherwise.
    bool refresh(const OwnWindows& is_own);
    // A manager starts, quits or is replaced: the event tells that refresh() is due.
    bool is_change(const XEvent& event) const;

    // Asks how the manager will frame the unmapped window; the answer comes as a property event.
    void ask_frame(Window w) const;
    // Waits until `wait_for_input` (which returns false once the deadline has passed) brings the
    // answer to ask_frame(), for at most the time a manager is given to answer. Only the answer is
    // taken from the queue; every other event stays for dispatch. None when no answer came.
    using InputWait = std::function<bool(Clock::time_point deadline)>;
    std::optional<Insets> await_frame(Window w, const InputWait& wait_for_input) const;

private:
    Window watched_self_named(std::span<const unsigned long> named, const OwnWindows& is_own) const;

    Connection& m_connection;
    Window m_check = None;
    bool m_answers_frame_requests = false;
};

}  // namespace winsys::x11
