#pragma once

// Work done ahead: what exists only so that a later step is faster. Nothing on the main roads
// depends on it being done; each piece is readied while the program is idle after its first
// frame, one at a time, when the window system asks.

#include <X11/Xlib.h>

#include <optional>

#include "winsys/backend.h"
#include "winsys/x11/arrow_cursor.h"
#include "winsys/x11/connection.h"
#include "winsys/x11/native_window.h"
#include "winsys/x11/owners.h"
#include "winsys/x11/properties.h"
#include "winsys/x11/window_manager.h"

namespace winsys::x11 {

// The frames the running manager gives windows of a kind, so that a new window is placed without
// asking the manager first. A box's frame is kept for as long as the manager runs. An ordinary
// top-level window's is kept in a property of the root window (_VEXMOR_FRAME_EXTENTS), keyed by
// the manager's window, for the program's next start on the display. A window that gets another
// frame all the same has its placement corrected once it is mapped, and the frame learned anew.
class FrameCache {
public:
    // Knows no frame until manager_changed().
    FrameCache(Connection& connection, const WindowManager& manager);

    // The frame a window of the kind described gets, when it is known.
    std::optional<Insets> known(const NativeWindowDescription& description) const;
    // A window of the kind described got `frame` from the running manager.
    void learned(const NativeWindowDescription& description, const Insets& frame);
    // Asks for the frame remembered on the root, for manager_changed() to take: asked before the
    // manager's identity, it comes with it.
    PropertyReply ask_remembered() const;
    // Another manager runs (or none): what the last one did says nothing of it. The remembered frame
    // is taken as ask_remembered() read it.
    void manager_changed(PropertyReply remembered);

    bool box_frame_known() const { return m_box_frame.has_value(); }

private:
    Connection& m_connection;
    const WindowManager& m_manager;
    std::optional<Insets> m_top_level_frame;
    std::optional<Insets> m_box_frame;
};

// Reads which manager runs, and the frame remembered for it with the same waits. True when another
// runs now (or none), which may frame windows otherwise.
bool refresh_manager(WindowManager& manager, FrameCache& frames, const WindowManager::OwnWindows& is_own);

// The pieces readied ahead: the arrow cursor, the next box's window, and the frame the manager
// gives a box.
class WorkAhead {
public:
    WorkAhead(Connection& connection, const WindowManager& manager, FrameCache& frames, NativeWindows& windows);

    // Readies one piece of work; false when nothing is left to ready, or nothing until an answer
    // from the server has come.
    bool step();
    // Whether an answer work ahead waits for has come: then there is work again.
    bool answer_come() { return m_arrow_maker && m_arrow_maker->answer_come(); }

    // A native window for the description, created at `native` unless the next box's window,
    // made ahead, serves it.
    NativeWindow* window_for(const NativeWindowDescription& description, const gfx::Rect& native);
    // The server refused to create the window: a spare box it refuses is not made again.
    void refused(NativeId id) { m_spare_box_refused |= id == m_spare_box; }

private:
    bool ready_arrow_cursor();
    bool spare_box_wanted() const;
    void ready_spare_box();
    bool box_frame_wanted() const;
    void ask_box_frame();

    Connection& m_connection;
    const WindowManager& m_manager;
    FrameCache& m_frames;
    NativeWindows& m_windows;
    std::optional<ArrowCursor> m_arrow_maker;  // until the arrow is made
    CursorOwner m_arrow;
    Window m_spare_box = None;
    bool m_spare_box_refused = false;
    Window m_box_frame_asked_of = None;  // the manager the box's frame was asked of
};

}  // namespace winsys::x11
