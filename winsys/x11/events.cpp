#include "winsys/x11/events.h"

#include <X11/Xutil.h>

#include <utility>

#include "winsys/x11/frame_placement.h"
#include "winsys/x11/input.h"
#include "winsys/x11/parse.h"

namespace winsys::x11 {
namespace {

// These notices tell what the server did to a window. One that another client sent tells nothing
// of the kind, and believed it would have the program stop painting a window on screen, or forget
// one that is there.
bool is_sent_notice(const XEvent& event) {
    switch (event.type) {
        case MapNotify:
        case UnmapNotify:
        case ReparentNotify:
        case DestroyNotify: return event.xany.send_event;
        default: return false;
    }
}

}  // namespace

EventTranslator::EventTranslator(Connection& connection, WindowManager& manager, FrameCache& frames,
                                 NativeWindows& windows)
    : m_connection(connection), m_manager(manager), m_frames(frames), m_windows(windows) {}

EventTranslator::Handler EventTranslator::handler_of(int type) {
    switch (type) {
        case Expose: return &EventTranslator::on_expose;
        case ConfigureNotify: return &EventTranslator::on_configure;
        case MapNotify: return &EventTranslator::on_map;
        case UnmapNotify: return &EventTranslator::on_unmap;
        case ReparentNotify: return &EventTranslator::on_reparent;
        case DestroyNotify: return &EventTranslator::on_destroy;
        case PropertyNotify: return &EventTranslator::on_property;
        case ClientMessage: return &EventTranslator::on_client_message;
        case ButtonPress:
        case ButtonRelease: return &EventTranslator::on_button;
        case MotionNotify: return &EventTranslator::on_motion;
        case KeyPress:
        case KeyRelease: return &EventTranslator::on_key;
        case FocusIn:
        case FocusOut: return &EventTranslator::on_focus;
        default: return nullptr;
    }
}

void EventTranslator::handle(XEvent& event, BackendEvents& sink) {
    if (is_protocol(event, AtomName::NetWmPing)) return answer_ping(event);  // whatever loop is running
    if (m_manager.is_change(event)) return refresh_window_manager(sink);
    NativeWindow* nw = m_windows.find(event.xany.window);
    const Handler handler = handler_of(event.type);
    if (nw && handler && !is_sent_notice(event)) (this->*handler)(*nw, event, sink);
}

bool EventTranslator::is_protocol(const XEvent& event, AtomName protocol) const {
    return is_protocol_message(event, m_connection[AtomName::WmProtocols], m_connection[protocol]);
}

void EventTranslator::answer_ping(const XEvent& ping) {
    XEvent reply = ping;
    reply.xclient.window = m_connection.root();
    XSendEvent(m_connection.display(), m_connection.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &reply);
    XFlush(m_connection.display());
}

// Another manager frames windows its own way, or none frames them: the frame reported of each is
// out of date, also when the same one is back after a client made it seem gone.
void EventTranslator::refresh_window_manager(BackendEvents& sink) {
    if (!refresh_manager(m_manager, m_frames, [this](Window w) { return m_windows.contains(w); })) return;
    m_windows.for_each([&](NativeWindow& nw) {
        if (nw.reported) report_geometry(nw, nw.reported->native, sink);
    });
}

// Exposures come in series; the last one of a series (count 0) reports the whole series.
void EventTranslator::on_expose(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    const XExposeEvent& expose = event.xexpose;
    nw.pending_expose = nw.pending_expose.united(gfx::Rect::from_size(expose.x, expose.y, expose.width, expose.height));
    if (expose.count > 0) return;
    sink.on_expose(nw.id(), std::exchange(nw.pending_expose, gfx::Rect{}));
    nw.map_outstanding = false;
    if (nw.extents_wanted) read_extents(nw);
}

// Any client may send a synthetic ConfigureNotify, so only the server's real ones tell the
// window's size (ICCCM).
void EventTranslator::on_configure(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    const ConfigureNews news = configure_news(event.xconfigure);
    nw.root_position = root_position_after(nw, news);
    if (news.size) nw.size = *news.size;
    if (news.in_parent) nw.in_parent = news.in_parent;
    if (!nw.viewable) return;
    const gfx::Point at = known_root_position(nw);
    m_windows.check_move(nw, event.xconfigure.serial, at);
    report_geometry(nw, gfx::Rect::from_size(at.x, at.y, nw.size.width, nw.size.height), sink);
}

// Where a configure leaves the window on the root, when it tells. A synthetic one, which a manager
// sends when it moves the window, gives the place on the root, as does a real one of a window the
// root holds. A real one of a framed window gives its place in the frame: a manager that names
// itself tells of each move of its frame with a synthetic one, so a shift in the frame moves the
// window on the root by as much. A manager that names itself nowhere may move its frame unsaid.
std::optional<gfx::Point> EventTranslator::root_position_after(const NativeWindow& nw, const ConfigureNews& news) const {
    if (news.announced) return news.announced;
    if (!nw.framed) return news.in_parent;
    if (!m_manager.running() || !nw.root_position || !nw.in_parent) return std::nullopt;
    return gfx::Point{nw.root_position->x + news.in_parent->x - nw.in_parent->x,
                      nw.root_position->y + news.in_parent->y - nw.in_parent->y};
}

void EventTranslator::on_map(NativeWindow& nw, XEvent&, BackendEvents& sink) {
    nw.viewable = true;
    const Window w = nw.window.get();
    if (std::exchange(nw.focus_when_mapped, false)) XSetInputFocus(m_connection.display(), w, RevertToParent, CurrentTime);
    // The frame and the position usually came in before the map: asking for them again would hold
    // up the manager, which is still at work on the frame, and so the first frame.
    if (m_manager.running()) {
        if (!nw.placement.has_extents() && !nw.extents_read.pending() && !nw.extents_wanted) read_extents(nw);
        update_state(nw, sink);
    } else {
        report_state(nw, ShowState::Normal, sink);  // nobody to minimize or maximize it
    }
    if (const auto at = nw.root_position) {
        report_geometry(nw, gfx::Rect::from_size(at->x, at->y, nw.size.width, nw.size.height), sink);
    } else {
        refresh_geometry(nw, sink);
    }
    m_windows.settle_placement(nw, NativeWindows::Extents::Known);
}

// Also part of a manager's restart, which is not a close.
void EventTranslator::on_unmap(NativeWindow& nw, XEvent&, BackendEvents&) {
    nw.viewable = false;
    nw.map_outstanding = false;
    if (nw.extents_wanted) read_extents(nw);
}

// A manager that quits hands the window back to the root at its frame's corner, where the next one
// frames it again. One that crashes leaves the window inside where the frame was, with the dead
// frame's _NET_FRAME_EXTENTS: the window moves to that corner itself, as the manager would have, or
// the next frame would sit shifted by the old frame's sides.
void EventTranslator::on_reparent(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    const XReparentEvent& reparent = event.xreparent;
    const Window root = m_connection.root();
    // The root tells when a manager starts, quits or is replaced, but a crash shows first as the
    // window handed back. Asking on every framing would hold up each new window's first frame.
    if (reparent.parent == root || !m_manager.running()) refresh_window_manager(sink);
    nw.root_position.reset();
    nw.in_parent = gfx::Point{reparent.x, reparent.y};
    nw.framed = reparent.parent != root;
    if (reparent.parent == root && !m_manager.running()) {
        const Insets dead = m_connection.read_frame_extents(nw.window.get()).value_or(Insets{});
        if (dead.left != 0 || dead.top != 0) {
            XMoveWindow(m_connection.display(), nw.window.get(), reparent.x - dead.left, reparent.y - dead.top);
        }
    }
    refresh_geometry(nw, sink);
}

// Another client destroyed the window: it is gone, and nothing is asked of it again.
void EventTranslator::on_destroy(NativeWindow& nw, XEvent&, BackendEvents& sink) {
    const NativeId id = nw.id();
    m_windows.forget(id);
    sink.on_destroyed(id);
}

void EventTranslator::on_property(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    const Atom atom = event.xproperty.atom;
    if (atom == m_connection[AtomName::NetFrameExtents]) {
        read_extents(nw);
    } else if (atom == m_connection[AtomName::WmState] || atom == m_connection[AtomName::NetWmState]) {
        if (atom == m_connection[AtomName::WmState]) nw.has_wm_state = event.xproperty.state == PropertyNewValue;
        update_state(nw, sink);
        m_windows.settle_placement(nw);
    }
}

// The frame is reported as the manager frames the window, in the moment before its first paint:
// the read waits until that paint is asked for, and its reply is taken when it has come, so that
// neither the paint nor anything else waits for it.
void EventTranslator::read_extents(NativeWindow& nw) {
    nw.extents_wanted = nw.map_outstanding;
    if (nw.extents_wanted) return;
    nw.extents_read = PropertyReply(m_connection.display(), nw.window.get(), m_connection[AtomName::NetFrameExtents], 4);
}

bool EventTranslator::take_replies(BackendEvents& sink) {
    bool taken = false;
    m_windows.for_each([&](NativeWindow& nw) {
        const auto extents = nw.extents_read.take_if_come();
        if (!extents) return;
        taken = true;
        m_windows.report_extents(nw, frame_from_sides(extents->values, m_connection.screen_size()));
        if (nw.reported) report_geometry(nw, nw.reported->native, sink);
        m_windows.settle_placement(nw, NativeWindows::Extents::Known);
    });
    return taken;
}

void EventTranslator::on_client_message(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    if (is_protocol(event, AtomName::WmDeleteWindow)) sink.on_close_request(nw.id());
}

void EventTranslator::on_button(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    const XButtonEvent& button = event.xbutton;
    const auto which = mouse_button(button.button);
    if (!which) return;
    m_connection.set_last_input_time(button.time);
    sink.on_button(nw.id(), *which, button.type == ButtonPress, {button.x, button.y}, input_state(button.state),
                   static_cast<std::uint32_t>(button.time));
}

void EventTranslator::on_motion(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    sink.on_motion(nw.id(), {event.xmotion.x, event.xmotion.y}, input_state(event.xmotion.state));
}

// The server repeats a held key as a release and a press of it at the same time: such a release
// is not the user's, and the key is still down. The press may reach the socket a moment after the
// release, so a release waits a little for it.
bool EventTranslator::is_repeat(const XKeyEvent& release) const {
    using namespace std::chrono_literals;
    // Well inside the interval between a held key's repeats, and too short for a user to notice.
    constexpr auto kRepeatPressWait = 5ms;
    Display* dpy = m_connection.display();
    if (release.type != KeyRelease || !m_connection.event_within(kRepeatPressWait)) return false;
    XEvent next;
    XPeekEvent(dpy, &next);
    return next.type == KeyPress && next.xkey.window == release.window && next.xkey.keycode == release.keycode &&
           next.xkey.time == release.time;
}

void EventTranslator::on_key(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    XKeyEvent& key = event.xkey;
    if (is_repeat(key)) return;
    m_connection.set_last_input_time(key.time);
    sink.on_key(nw.id(), key_of(XLookupKeysym(&key, 0)), key.type == KeyPress, input_state(key.state));
}

void EventTranslator::on_focus(NativeWindow& nw, XEvent& event, BackendEvents& sink) {
    const XFocusChangeEvent& focus = event.xfocus;
    if (focus.detail == NotifyPointer) return;  // the pointer's window, not ours
    const bool focused = focus.type == FocusIn;
    if (nw.focused == focused) return;
    nw.focused = focused;
    sink.on_focus(nw.id(), focused);
}

void EventTranslator::update_state(NativeWindow& nw, BackendEvents& sink) {
    if (!m_manager.running()) return;
    if (const auto state = m_windows.managed_state(nw)) report_state(nw, *state, sink);
}

void EventTranslator::report_state(NativeWindow& nw, ShowState state, BackendEvents& sink) {
    if (state == ShowState::Minimized && std::exchange(nw.map_outstanding, false) && nw.extents_wanted) {
        read_extents(nw);  // no paint comes
    }
    if (nw.state == state) return;
    nw.state = state;
    sink.on_state(nw.id(), state);
}

// Where the window is on the root: as events told, or asked when they did not.
gfx::Point EventTranslator::known_root_position(NativeWindow& nw) {
    if (!nw.root_position) nw.root_position = m_connection.root_position_of(nw.window.get());
    return nw.root_position.value_or(gfx::Point{});
}

void EventTranslator::refresh_geometry(NativeWindow& nw, BackendEvents& sink) {
    if (!nw.viewable) return;
    const auto geometry = m_connection.geometry_of(nw.window.get());
    if (!geometry) return;
    nw.size = geometry->rect.size();
    nw.in_parent = gfx::Point{geometry->rect.left, geometry->rect.top};
    nw.root_position.reset();
    const gfx::Point at = known_root_position(nw);
    report_geometry(nw, gfx::Rect::from_size(at.x, at.y, nw.size.width, nw.size.height), sink);
}

void EventTranslator::report_geometry(NativeWindow& nw, const gfx::Rect& native, BackendEvents& sink) {
    if (!nw.viewable) return;
    const Geometry geometry{native, m_windows.frame_of(nw)};
    if (nw.reported == geometry) return;
    nw.reported = geometry;
    if (nw.state == ShowState::Normal) nw.last_normal = geometry;
    sink.on_configure(nw.id(), geometry.native, geometry.frame);
}

}  // namespace winsys::x11
