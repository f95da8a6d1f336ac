#pragma once

// What the backend makes of the data other clients send: property items, client messages,
// configure events and selection requests, as Xlib hands them over. Any client may write or send
// any of these, so every function takes any value and keeps its answer within what it documents.
// Pure: Xlib's types and constants only, no calls.

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <span>

#include "graphics/geometry.h"
#include "winsys/backend.h"

namespace winsys::x11 {

// The atoms of _NET_WM_STATE that a show state depends on.
struct StateAtoms {
    Atom hidden = None;
    Atom maximized_vert = None;
    Atom maximized_horz = None;
};

// The show state a manager gives a window, from WM_STATE's items (the state first) and the atoms
// of _NET_WM_STATE: none while WM_STATE is absent or withdrawn; minimized when iconic or hidden;
// maximized when maximized both ways; otherwise normal.
std::optional<ShowState> managed_state_from(std::span<const unsigned long> wm_state,
                                            std::span<const unsigned long> net_wm_state, const StateAtoms& atoms);

// The remembered frame of a top-level window: the manager's check window, then the sides as in
// _NET_FRAME_EXTENTS. None unless the window is `manager` and the sides make a frame
// (frame_from_sides) on a screen of `screen`.
std::optional<Insets> remembered_frame_from(std::span<const unsigned long> items, Window manager, gfx::Size screen);

// Whether a client message is the WM_PROTOCOLS message of `protocol` (WM_DELETE_WINDOW, _NET_WM_PING).
bool is_protocol_message(const XEvent& event, Atom wm_protocols, Atom protocol);

// What a ConfigureNotify tells: a synthetic one, which any client may send, only the position the
// manager announces relative to the root; a real one only the window's size and its place in its
// parent.
struct ConfigureNews {
    std::optional<gfx::Point> announced;
    std::optional<gfx::Size> size;
    std::optional<gfx::Point> in_parent;
};
ConfigureNews configure_news(const XConfigureEvent& configure);

// Whether a selection request made at `request` (CurrentTime for any) falls in an ownership that
// began at `since` (CurrentTime when unknown).
bool request_in_time(Time request, Time since);

// The pairs of a MULTIPLE request, each a target and a property: false, leaving them as they are,
// unless they are a non-empty even list. Otherwise each pair whose target is `multiple`, whose
// property is None or that `convert` refuses has its property replaced by None.
bool answer_multiple(std::span<unsigned long> pairs, Atom multiple, const std::function<bool(Atom, Atom)>& convert);

}  // namespace winsys::x11
