#pragma once

// X events turned into the window system's native events: one function for each kind of event.

#include <X11/Xlib.h>

#include "winsys/backend.h"
#include "winsys/x11/ahead.h"
#include "winsys/x11/connection.h"
#include "winsys/x11/native_window.h"
#include "winsys/x11/parse.h"
#include "winsys/x11/window_manager.h"

namespace winsys::x11 {

class EventTranslator {
public:
    EventTranslator(Connection& connection, WindowManager& manager, FrameCache& frames, NativeWindows& windows);

    void handle(XEvent& event, BackendEvents& sink);
    // Handles the replies that have come to reads sent while handling events, without waiting for
    // any; false when none had come.
    bool take_replies(BackendEvents& sink);

private:
    using Handler = void (EventTranslator::*)(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    static Handler handler_of(int type);

    void on_expose(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_configure(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_map(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_unmap(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_reparent(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_destroy(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_property(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_client_message(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_button(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_motion(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_key(NativeWindow& nw, XEvent& event, BackendEvents& sink);
    void on_focus(NativeWindow& nw, XEvent& event, BackendEvents& sink);

    bool is_protocol(const XEvent& event, AtomName protocol) const;
    bool is_repeat(const XKeyEvent& release) const;
    void answer_ping(const XEvent& ping);
    void refresh_window_manager(BackendEvents& sink);
    void update_state(NativeWindow& nw, BackendEvents& sink);
    void report_state(NativeWindow& nw, ShowState state, BackendEvents& sink);
    std::optional<gfx::Point> root_position_after(const NativeWindow& nw, const ConfigureNews& news) const;
    gfx::Point known_root_position(NativeWindow& nw);
    void read_extents(NativeWindow& nw);
    void refresh_geometry(NativeWindow& nw, BackendEvents& sink);
    void report_geometry(NativeWindow& nw, const gfx::Rect& native, BackendEvents& sink);

    Connection& m_connection;
    WindowManager& m_manager;
    FrameCache& m_frames;
    NativeWindows& m_windows;
};

}  // namespace winsys::x11
