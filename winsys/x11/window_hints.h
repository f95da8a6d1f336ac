#pragma once

// What a top-level window tells the window manager about itself, in the ICCCM, EWMH and Motif
// conventions: its class, its process, its title, its kind and owner, what the manager may do
// with it, its state and its size.

#include <X11/Xlib.h>

#include <string>
#include <string_view>

#include "graphics/geometry.h"
#include "winsys/backend.h"
#include "winsys/x11/connection.h"

namespace winsys::x11 {

class WindowHints {
public:
    // Reads the host's name and the program's command line, which every window names.
    explicit WindowHints(const Connection& connection);

    // WM_CLASS: the program's name, and the same capitalised.
    void set_class(Window w, std::string_view app_name) const;
    // The process behind the window, for the manager to ping, name or end it. The command that
    // starts the program again goes on the leader only, not on the windows it owns, such as boxes:
    // a session manager would otherwise start it once for each.
    void set_identity(Window w, Window leader) const;
    // The window that leads the program's windows (WM_CLIENT_LEADER).
    void set_client_leader(Window w, Window leader) const;
    // The title is Windows-1252, written both as UTF-8 and as Latin-1.
    void set_title(Window w, std::string_view cp1252) const;
    // The protocols it speaks, its type, its owner and the functions the manager may offer.
    void set_role(Window w, const NativeWindowDescription& description) const;
    // The state to map it in, and the group of windows it belongs to, which managers raise,
    // minimise and list together.
    void set_wm_hints(Window w, Window group_leader, int initial_state) const;
    // A box is modal and has no task-bar or pager entry of its own, as its owner has one.
    void set_net_wm_state(Window w, bool box, bool maximized) const;
    // The time of the user's action that brought the window up, so that a manager that guards
    // the focus against windows nobody asked for lets it take the focus.
    void set_user_time(Window w, Time time) const;
    // Where its frame's top-left corner goes and how large the window is; a window of fixed size
    // has it as its least and greatest.
    void set_normal_hints(Window w, gfx::Point outer_corner, gfx::Size native, bool resizable) const;

private:
    void set_allowed_functions(Window w, const NativeWindowDescription& description) const;

    const Connection& m_connection;
    Display* m_dpy;
    std::string m_host;
    std::string m_command;
};

}  // namespace winsys::x11
