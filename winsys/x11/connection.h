#pragma once

// The connection to the X server and what every part of the backend needs of it: the screen, the
// root window, the visual the windows are made with, the atoms, messages to the window manager and
// waiting for input.

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <optional>
#include <span>

#include "winsys/backend.h"
#include "winsys/x11/atoms.h"
#include "winsys/x11/owners.h"
#include "winsys/x11/visual.h"

namespace winsys::x11 {

using Clock = std::chrono::steady_clock;

class Connection {
public:
    Connection(DisplayPtr display, ScreenVisual visual);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* display() const { return m_display.get(); }
    int screen() const { return m_screen; }
    Window root() const { return m_root; }
    const ScreenVisual& visual() const { return m_visual; }
    ScreenVisual& visual() { return m_visual; }
    gfx::Size screen_size() const;
    Atom operator[](AtomName name) const { return m_atoms[name]; }

    // A client message to the window manager about `about`, as EWMH asks for requests.
    void send_to_root(Window about, Atom type, std::array<long, 5> data) const;
    // A window's place in its parent and its size, border excluded, and its border's width; none
    // when the window has gone.
    struct Geometry {
        gfx::Rect rect;
        unsigned int border = 0;
    };
    std::optional<Geometry> geometry_of(Window w) const;
    // Where the window's top-left pixel lies on the root; none when it has gone.
    std::optional<gfx::Point> root_position_of(Window w) const;
    // The frame a manager reports around the window (_NET_FRAME_EXTENTS); none when it has not, or
    // when the property holds no manager's frame.
    std::optional<Insets> read_frame_extents(Window w) const;

    // The time of the latest input event, which requests made for the user carry.
    Time last_input_time() const { return m_last_input_time; }
    void set_last_input_time(Time time) { m_last_input_time = time; }

    enum class Wait { TimedOut, Readable, Woken, Served };
    // Flushes, then waits until the server has sent something, the deadline passes, with a
    // wake-up descriptor, that descriptor is readable or one of the sources has served something
    // that concerns the window system. Events that the flush read in count as readable.
    Wait wait(std::optional<Clock::time_point> deadline, std::optional<int> wake_fd,
              std::span<PollSource* const> sources = {}) const;
    // Reads what the server has sent into Xlib's queue. A closed connection makes Xlib call the
    // I/O error handler here.
    void read_input() const;
    // True when the socket holds something to read; does not wait.
    bool input_pending() const;
    // Reads what the server sends within `wait`, and tells whether Xlib's queue holds an event.
    bool event_within(std::chrono::milliseconds wait) const;

private:
    DisplayPtr m_display;
    int m_screen;
    Window m_root;
    ScreenVisual m_visual;  // after the display, so that it goes first
    Atoms m_atoms;
    Time m_last_input_time = CurrentTime;
};

}  // namespace winsys::x11
