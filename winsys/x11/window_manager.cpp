#include "winsys/x11/window_manager.h"

#include <X11/Xlib-xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "winsys/x11/properties.h"

namespace winsys::x11 {
namespace {

using namespace std::chrono_literals;

// How long a manager is given to answer _NET_REQUEST_FRAME_EXTENTS.
constexpr auto kFrameAnswerWait = 500ms;
// _NET_SUPPORTED lists at most this many atoms here.
constexpr long kMaxSupported = 4096;

}  // namespace

WindowManager::WindowManager(Connection& connection) : m_connection(connection) {
    // Managers announce themselves on the root; watching it keeps this current without asking.
    XSelectInput(connection.display(), connection.root(), PropertyChangeMask);
}

// The root's properties are read together, then those of the window it names, as that question
// depends on the first answer.
bool WindowManager::refresh(const OwnWindows& is_own) {
    Display* dpy = m_connection.display();
    const Window previous = m_check;
    PropertyReply named(dpy, m_connection.root(), m_connection[AtomName::NetSupportingWmCheck], 1);
    PropertyReply supported(dpy, m_connection.root(), m_connection[AtomName::NetSupported], kMaxSupported);
    m_check = watched_self_named(named.take().values, is_own);
    m_answers_frame_requests =
        m_check != None && std::ranges::count(supported.take().values, m_connection[AtomName::NetRequestFrameExtents]) > 0;
    return m_check != previous;
}

// A manager names a window of its own on the root, and that window names itself. A name left
// behind by a manager that died points at nothing, or at a window another client has made since,
// the program's own among them. Returns the window that names itself, or None.
//
// That window is watched: its destruction tells that the manager has gone, as the root does not.
// Selecting input on a window replaces what the program selected there before, so only another
// client's window is watched, and only while it names itself. The watch goes out with the read of
// the window's own name, so that the manager cannot go unseen between the two; a window gone by
// then is no manager's.
Window WindowManager::watched_self_named(std::span<const unsigned long> named, const OwnWindows& is_own) const {
    if (named.empty()) return None;
    const Window w = named[0];
    if (w == None || w == m_connection.root() || is_own(w)) return None;
    xcb_connection_t* xcb = XGetXCBConnection(m_connection.display());
    const auto watch = [&](std::uint32_t events) {
        return xcb_change_window_attributes_checked(xcb, static_cast<xcb_window_t>(w), XCB_CW_EVENT_MASK, &events);
    };
    const xcb_void_cookie_t watched = watch(XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    const PropertyReply::Items self =
        PropertyReply(m_connection.display(), w, m_connection[AtomName::NetSupportingWmCheck], 1).take();
    // The reply has come after the watch's answer, so this waits for nothing.
    const std::unique_ptr<xcb_generic_error_t, void (*)(void*)> refused(xcb_request_check(xcb, watched), std::free);
    if (!refused && !self.window_gone && !self.values.empty() && self.values[0] == w) return w;
    if (!refused) xcb_discard_reply(xcb, watch(XCB_EVENT_MASK_NO_EVENT).sequence);  // it may go meanwhile
    return None;
}

bool WindowManager::is_change(const XEvent& event) const {
    if (event.type == PropertyNotify && event.xproperty.window == m_connection.root()) {
        return event.xproperty.atom == m_connection[AtomName::NetSupportingWmCheck] ||
               event.xproperty.atom == m_connection[AtomName::NetSupported];
    }
    return event.type == DestroyNotify && m_check != None && event.xdestroywindow.window == m_check;
}

void WindowManager::ask_frame(Window w) const {
    m_connection.send_to_root(w, m_connection[AtomName::NetRequestFrameExtents], {});
    XFlush(m_connection.display());
}

std::optional<Insets> WindowManager::await_frame(Window w, const InputWait& wait_for_input) const {
    struct Wanted {
        Window window;
        Atom property;
    } wanted{w, m_connection[AtomName::NetFrameExtents]};
    const auto is_answer = [](Display*, XEvent* event, XPointer arg) -> Bool {
        const auto* want = reinterpret_cast<const Wanted*>(arg);
        return event->type == PropertyNotify && event->xproperty.window == want->window &&
               event->xproperty.atom == want->property;
    };
    const auto deadline = Clock::now() + kFrameAnswerWait;
    XEvent answer;
    while (!XCheckIfEvent(m_connection.display(), &answer, is_answer, reinterpret_cast<XPointer>(&wanted))) {
        if (!wait_for_input(deadline)) return std::nullopt;
    }
    return m_connection.read_frame_extents(w);
}

}  // namespace winsys::x11
