#include "winsys/x11/window_manager.h"

#include <algorithm>
#include <vector>

#include "winsys/x11/error_handlers.h"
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
    refresh([](Window) { return false; });  // the program has no window yet
}

// The running manager's window is watched: its destruction tells that the manager has gone, as the
// root does not. Selecting input on a window replaces what the program selected there before, so
// only a manager's window is watched, never one of the program's own nor the root. The manager may
// go before the selection: the reply that follows tells of that too.
bool WindowManager::refresh(const OwnWindows& is_own) {
    Display* dpy = m_connection.display();
    const Window previous = m_check;
    m_check = None;
    m_answers_frame_requests = false;
    if (const Window named = self_named_check(is_own); named != None) {
        ErrorTrap trap(dpy);
        XSelectInput(dpy, named, StructureNotifyMask);
        const auto supported =
            read_longs(dpy, m_connection.root(), m_connection[AtomName::NetSupported], kMaxSupported);
        if (!trap.failed()) {
            m_check = named;
            m_answers_frame_requests =
                std::ranges::count(supported, m_connection[AtomName::NetRequestFrameExtents]) > 0;
        }
    }
    return m_check != previous;
}

// A manager names a window of its own on the root, and that window names itself. A name left
// behind by a manager that died points at nothing, or at a window another client has made since,
// the program's own among them. Returns the window that names itself, or None.
Window WindowManager::self_named_check(const OwnWindows& is_own) const {
    Display* dpy = m_connection.display();
    const Atom check = m_connection[AtomName::NetSupportingWmCheck];
    const auto named = read_longs(dpy, m_connection.root(), check, 1);
    if (named.empty()) return None;
    const Window w = named[0];
    if (w == None || w == m_connection.root() || is_own(w)) return None;
    ErrorTrap trap(dpy);
    const auto self = read_longs(dpy, w, check, 1);
    return !trap.failed() && !self.empty() && self[0] == w ? w : None;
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
