#pragma once

// The program's X windows: created unmapped on the root, described to the window manager, placed
// inside the frame it gives them, mapped, shown in a state and withdrawn.

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "winsys/backend.h"
#include "winsys/x11/connection.h"
#include "winsys/x11/frame_placement.h"
#include "winsys/x11/owners.h"
#include "winsys/x11/properties.h"
#include "winsys/x11/window_hints.h"
#include "winsys/x11/window_manager.h"

namespace winsys::x11 {

class FrameCache;

// A native window's position on the root and the frame around it.
struct Geometry {
    gfx::Rect native;
    Insets frame;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

struct NativeWindow {
    WindowOwner window;
    std::optional<NativeWindowDescription> described;  // what its properties say
    gfx::Rect outer;                          // the wanted outer bounds in the normal state
    std::optional<gfx::Size> kept_size;       // a window of fixed size: its size in whatever frame it gets
    gfx::Size size;                           // as the server tells in real events, from its creation on
    FramePlacement placement;
    bool shown = false;                       // mapped by us, not withdrawn
    std::optional<gfx::Rect> created_at;      // the geometry it was created with, until its first placement
    std::optional<gfx::Point> placed_at;      // where its placement last asked it to go
    std::optional<unsigned long> move_to_check;  // the request's serial, after a move in a measured frame
    bool viewable = false;                    // between MapNotify and UnmapNotify
    bool map_outstanding = false;             // mapped by us, and neither exposed nor minimized since
    bool framed = false;                      // a manager has reparented it into a window of its own
    bool hints_as_made = false;               // the state hints still ask for what describe() wrote
    bool focus_when_mapped = false;
    ShowState state = ShowState::Normal;      // as last asked for or reported
    gfx::Rect pending_expose;
    std::optional<Geometry> reported;
    std::optional<gfx::Point> root_position;  // of its top-left pixel, as events last told; none when unknown
    std::optional<gfx::Point> in_parent;      // its place in its parent, as events last told
    PropertyReply extents_read;               // a read of its _NET_FRAME_EXTENTS on its way
    bool extents_wanted = false;              // to be read once the map is done
    std::optional<Geometry> last_normal;      // the last geometry reported in the normal state
    bool restore_unchecked = false;           // mapped maximised, not yet seen at its placement
    bool focused = false;
    bool has_wm_state = false;                // WM_STATE is set, as its events have told

    NativeId id() const { return window.get(); }
    bool is_dialog() const { return described && described->role == WindowRole::Dialog; }
    bool resizable() const { return described && described->resizable && !is_dialog(); }
    // The window that leads the program's group of windows: its owner, or itself.
    Window group_leader() const { return described && described->owner ? described->owner : window.get(); }
};

class NativeWindows {
public:
    NativeWindows(Connection& connection, const WindowHints& hints, const WindowManager& manager,
                  FrameCache& frames);

    // A new unmapped window at `at` on the root. The server's answer is not awaited: should it
    // refuse the window, its error comes later, and refuse_creation() takes it.
    NativeWindow* create(const gfx::Rect& at);
    // An error of the request of `serial`: true when that request created one of these windows,
    // which is then among those take_refused() hands over, to be forgotten.
    bool refuse_creation(unsigned long serial);
    std::vector<NativeId> take_refused() { return std::exchange(m_refused, {}); }
    NativeWindow* find(NativeId id);
    bool contains(NativeId id) const { return m_windows.contains(static_cast<Window>(id)); }
    void erase(NativeId id) { m_windows.erase(static_cast<Window>(id)); }
    // The window is gone from the server: it is forgotten without a request about it.
    void forget(NativeId id);
    // The window is one of the program's, or was until another client destroyed it: then requests
    // already on their way to it fail, and that is no fault of the program's.
    bool could_be_gone(Window w) const { return find_const(w) || m_destroyed_outside.contains(w); }
    // A window mapped and not painted yet, or a reply on its way: the program waits for the server.
    bool awaiting_server() const;
    // The first viewable top-level window, or null.
    NativeWindow* main_window();
    template <typename Visit>
    void for_each(Visit&& visit) {
        for (auto& [w, nw] : m_windows) visit(nw);
    }

    // Writes what the manager reads to choose the window's frame and title, where it differs
    // from what its properties say already.
    void describe(NativeWindow& nw, const NativeWindowDescription& description);
    // Starts the frame's estimate: known without asking, or asked of a manager that answers.
    void expect_frame(NativeWindow& nw, std::optional<Insets> known);
    // The window, once its frame is estimated: waits for the manager's answer (at most half a
    // second) if it is still due.
    NativeWindow* find_placed_waiting(NativeId id, const WindowManager::InputWait& wait_for_input);
    // The manager reports the window's frame.
    void report_extents(NativeWindow& nw, std::optional<Insets> extents);
    Insets frame_of(const NativeWindow& nw) const { return nw.placement.frame(m_manager.running()); }

    // The window's frame is to fill `outer` in the normal state. A window of fixed size keeps the
    // size it gets now, and its frame stays centred there whatever frame the manager gives it.
    void set_outer(NativeWindow& nw, const gfx::Rect& outer);
    // Sizes the native window so that with its frame it fills nw.outer. `Keep` resizes a window
    // that stays where it was last placed without asking for that position again.
    enum class Position { Ask, Keep };
    void place(NativeWindow& nw, Position position = Position::Ask);
    void map(NativeWindow& nw, ShowState state);
    void change_state(NativeWindow& nw, ShowState state);
    void withdraw(NativeWindow& nw);
    void activate(NativeWindow& nw);

    // The manager tells where the window is at `got` on the root, in an event of `serial`: after a
    // move made in a measured frame, a position misread is asked for again, once.
    void check_move(NativeWindow& nw, unsigned long serial, gfx::Point got);
    // The window, mapped maximised, is reported in the normal state for the first time: a manager
    // that saved its placement with the frame of a maximised window gives it back off by that
    // frame, so a restore a frame's border away from the placement asks for the placement again.
    void check_restore(NativeWindow& nw);

    enum class Extents { Known, ReadAgain };  // the reported frame as events left it, or read now
    // Corrects the placement once if the frame the window really got differs from the estimate.
    void settle_placement(NativeWindow& nw, Extents extents = Extents::ReadAgain);
    // The state as the window manager keeps it; none while it does not manage the window.
    std::optional<ShowState> managed_state(const NativeWindow& nw) const;

    // The pointer's shape over every window, those to come included.
    void set_cursor(Cursor cursor);

private:
    void learn(const NativeWindow& nw, const Insets& frame);
    void forget_creations_done();
    // The frame around the window as the window tree shows it: its top-level ancestor's outer
    // bounds around it. None when the tree shows no such frame.
    std::optional<Insets> measure_frame(const NativeWindow& nw) const;

    Connection& m_connection;
    const WindowHints& m_hints;
    const WindowManager& m_manager;
    FrameCache& m_frames;
    Cursor m_cursor = None;  // None: the root's
    const NativeWindow* find_const(Window w) const {
        const auto it = m_windows.find(w);
        return it == m_windows.end() ? nullptr : &it->second;
    }

    std::unordered_map<Window, NativeWindow> m_windows;
    std::unordered_set<Window> m_destroyed_outside;
    std::unordered_map<unsigned long, Window> m_creations;  // that the server may still refuse, by serial
    std::vector<NativeId> m_refused;
};

}  // namespace winsys::x11
