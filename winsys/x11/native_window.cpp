#include "winsys/x11/native_window.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "winsys/x11/ahead.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/parse.h"
#include "winsys/x11/properties.h"

namespace winsys::x11 {
namespace {

constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | PropertyChangeMask | ButtonPressMask |
                               ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                               FocusChangeMask;

// Values of the window-manager conventions (EWMH).
constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

unsigned int clamped_extent(int size) { return static_cast<unsigned int>(std::max(1, size)); }

// What the manager reads to choose a window's frame and functions.
auto role_of(const NativeWindowDescription& d) {
    return std::tie(d.app_name, d.role, d.owner, d.resizable, d.minimize_box, d.maximize_box);
}

}  // namespace

NativeWindows::NativeWindows(Connection& connection, const WindowHints& hints, const WindowManager& manager,
                             FrameCache& frames)
    : m_connection(connection), m_hints(hints), m_manager(manager), m_frames(frames) {}

// The server fills nothing before a paint (no background), so a resize or an uncovered part shows
// no flash of a fill; every resize is painted anew (ForgetGravity). A window of another visual than
// the root's needs a colormap and a border pixel of that visual.
NativeWindow* NativeWindows::create(const gfx::Rect& at) {
    Display* dpy = m_connection.display();
    const ScreenVisual& visual = m_connection.visual();
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    attributes.bit_gravity = ForgetGravity;
    attributes.event_mask = kWindowEvents;
    attributes.cursor = m_cursor;
    unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWCursor;
    if (!visual.is_default()) {
        attributes.colormap = visual.colormap();
        attributes.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    forget_creations_done();
    const Window w = XCreateWindow(dpy, m_connection.root(), at.left, at.top, clamped_extent(at.width()),
                                   clamped_extent(at.height()), 0, visual.depth(), InputOutput, visual.visual(),
                                   mask, &attributes);
    m_creations.emplace(NextRequest(dpy) - 1, w);  // the creation's serial
    NativeWindow& nw = m_windows[w];
    nw.window = WindowOwner(dpy, w);
    nw.created_at = at;
    nw.size = {static_cast<int>(clamped_extent(at.width())), static_cast<int>(clamped_extent(at.height()))};
    return &nw;
}

// The server answers requests in order, so once it has answered a later one, a creation that
// brought no error has succeeded.
void NativeWindows::forget_creations_done() {
    const unsigned long answered = LastKnownRequestProcessed(m_connection.display());
    std::erase_if(m_creations, [&](const auto& creation) { return creation.first <= answered; });
}

bool NativeWindows::refuse_creation(unsigned long serial) {
    const auto it = m_creations.find(serial);
    if (it == m_creations.end()) return false;
    m_refused.push_back(it->second);
    m_creations.erase(it);
    return true;
}

NativeWindow* NativeWindows::find(NativeId id) {
    const auto it = m_windows.find(static_cast<Window>(id));
    return it == m_windows.end() ? nullptr : &it->second;
}

void NativeWindows::forget(NativeId id) {
    const auto it = m_windows.find(static_cast<Window>(id));
    if (it == m_windows.end()) return;
    it->second.window.release();
    m_windows.erase(it);
    m_destroyed_outside.insert(static_cast<Window>(id));
}

bool NativeWindows::awaiting_server() const {
    return std::ranges::any_of(m_windows, [](const auto& entry) {
        return entry.second.map_outstanding || entry.second.extents_read.pending();
    });
}

NativeWindow* NativeWindows::main_window() {
    for (auto& [w, nw] : m_windows) {
        if (nw.viewable && nw.described && nw.described->role == WindowRole::TopLevel) return &nw;
    }
    return nullptr;
}

// Each property written is a request for the server and an event for the program, so a window
// described before is told only what has changed. A window's title and identity go on it when it
// becomes the window described, so that tools that look for the program's windows find no other.
void NativeWindows::describe(NativeWindow& nw, const NativeWindowDescription& description) {
    const Window w = nw.window.get();
    const std::optional<NativeWindowDescription> was = std::exchange(nw.described, description);
    nw.outer = description.outer;
    nw.hints_as_made = true;
    if (was && role_of(*was) == role_of(description)) {
        if (was->title != description.title) m_hints.set_title(w, description.title);
        return;
    }
    m_hints.set_class(w, description.app_name);
    m_hints.set_title(w, description.title);
    m_hints.set_role(w, description);
    m_hints.set_wm_hints(w, nw.group_leader(), NormalState);
    m_hints.set_client_leader(w, nw.group_leader());
    // A modal dialog's frame may differ: the manager sees the state before the request.
    m_hints.set_net_wm_state(w, description.role == WindowRole::Dialog, false);
}

void NativeWindows::expect_frame(NativeWindow& nw, std::optional<Insets> known) {
    if (nw.placement.answer_due()) return;  // asked already, and the answer is on its way
    const bool asking = !known && m_manager.answers_frame_requests();
    nw.placement.expect(known, asking);
    if (asking) m_manager.ask_frame(nw.window.get());  // answered while the caller goes on
}

NativeWindow* NativeWindows::find_placed_waiting(NativeId id, const WindowManager::InputWait& wait_for_input) {
    NativeWindow* nw = find(id);
    if (nw && nw->placement.answer_due()) {
        const std::optional<Insets> answer = m_manager.await_frame(nw->window.get(), wait_for_input);
        if (const auto taken = nw->placement.take_answer(answer)) learn(*nw, *taken);
        place(*nw);
    }
    return nw;
}

void NativeWindows::report_extents(NativeWindow& nw, std::optional<Insets> extents) {
    if (const auto answer = nw.placement.report_extents(extents)) {
        learn(nw, *answer);
        place(nw);
    }
}

void NativeWindows::learn(const NativeWindow& nw, const Insets& frame) {
    if (m_manager.running() && nw.described) m_frames.learned(*nw.described, frame);
}

void NativeWindows::set_outer(NativeWindow& nw, const gfx::Rect& outer) {
    nw.outer = outer;
    nw.last_normal.reset();
    nw.kept_size.reset();
    if (!nw.resizable()) nw.kept_size = placed_within(outer, frame_of(nw)).size();
    place(nw);
}

// A window that is not mapped takes its placement with the map: the manager is asked to grant
// every configure request of a window on the root, one by one, and would come to the map only
// after them.
void NativeWindows::place(NativeWindow& nw, Position position) {
    if (!nw.shown) return;
    const Insets frame = frame_of(nw);
    if (nw.kept_size) nw.outer = centred_around(nw.outer, *nw.kept_size, frame);
    const gfx::Rect native = placed_within(nw.outer, frame);
    // Before the request, so that a fixed size does not hold it back.
    m_hints.set_normal_hints(nw.window.get(), {nw.outer.left, nw.outer.top}, native.size(), nw.resizable());
    const gfx::Point at{native.left, native.top};
    const bool stays = std::exchange(nw.placed_at, at) == at;
    if (std::exchange(nw.created_at, std::nullopt) == native) return;  // created there
    if (position == Position::Keep && stays) {
        XResizeWindow(m_connection.display(), nw.window.get(), clamped_extent(native.width()),
                      clamped_extent(native.height()));
        return;
    }
    if (position == Position::Keep) nw.move_to_check = NextRequest(m_connection.display());
    XMoveResizeWindow(m_connection.display(), nw.window.get(), native.left, native.top,
                      clamped_extent(native.width()), clamped_extent(native.height()));
}

void NativeWindows::map(NativeWindow& nw, ShowState state) {
    const Window w = nw.window.get();
    if (nw.last_normal) nw.outer = outer_of(nw.last_normal->native, nw.last_normal->frame);  // where the user left it
    // A manager may rewrite the state of a window it withdraws, so only a first map can count on
    // what describe() wrote.
    if (!std::exchange(nw.hints_as_made, false) || state != ShowState::Normal) {
        m_hints.set_wm_hints(w, nw.group_leader(), state == ShowState::Minimized ? IconicState : NormalState);
        m_hints.set_net_wm_state(w, nw.is_dialog(), state == ShowState::Maximized);
    }
    nw.state = state;
    nw.shown = true;
    nw.map_outstanding = true;
    place(nw);
    if (!m_manager.running() && nw.is_dialog()) nw.focus_when_mapped = true;
    // A window stays where it was stacked when it was made, and one made ahead may have had its
    // owner raised over it since. Without a manager to stack it, it goes on top as it is shown.
    if (m_manager.running()) {
        XMapWindow(m_connection.display(), w);
    } else {
        XMapRaised(m_connection.display(), w);
    }
    settle_placement(nw);
}

void NativeWindows::change_state(NativeWindow& nw, ShowState state) {
    Display* dpy = m_connection.display();
    const Window w = nw.window.get();
    if (state == ShowState::Minimized) {
        XIconifyWindow(dpy, w, m_connection.screen());
        return;
    }
    if (nw.state == ShowState::Minimized) XMapWindow(dpy, w);  // de-iconifies
    if (state == ShowState::Maximized || nw.state == ShowState::Maximized) {
        m_connection.send_to_root(w, m_connection[AtomName::NetWmState],
                                  {state == ShowState::Maximized ? kNetWmStateAdd : kNetWmStateRemove,
                                   static_cast<long>(m_connection[AtomName::NetWmStateMaximizedVert]),
                                   static_cast<long>(m_connection[AtomName::NetWmStateMaximizedHorz]),
                                   kSourceApplication, 0});
    }
}

void NativeWindows::withdraw(NativeWindow& nw) {
    XWithdrawWindow(m_connection.display(), nw.window.get(), m_connection.screen());
    nw.shown = false;
    nw.map_outstanding = false;
}

void NativeWindows::activate(NativeWindow& nw) {
    Display* dpy = m_connection.display();
    const Window w = nw.window.get();
    XRaiseWindow(dpy, w);
    if (m_manager.running()) {
        m_connection.send_to_root(w, m_connection[AtomName::NetActiveWindow],
                                  {kSourceApplication, static_cast<long>(m_connection.last_input_time()), 0, 0, 0});
    } else if (nw.viewable) {
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    } else {
        nw.focus_when_mapped = true;
    }
}

void NativeWindows::settle_placement(NativeWindow& nw, Extents extents) {
    const FramePlacement::Conditions now{.managed = m_manager.running(),
                                         .shown = nw.shown,
                                         .viewable = nw.viewable,
                                         .normal = nw.state == ShowState::Normal,
                                         .framed = nw.framed};
    FramePlacement::ExtentsReader read_again;
    if (extents == Extents::ReadAgain) read_again = [&] { return m_connection.read_frame_extents(nw.window.get()); };
    const auto measure = [&] { return measure_frame(nw); };
    if (const auto corrected = nw.placement.settle(now, read_again, measure)) {
        learn(nw, *corrected);  // the next window of its kind starts right
        // A manager that reports no frame may take a position asked for again as its frame's
        // inside (twm does), and shift the frame by its border, so a frame that stays is resized only.
        place(nw, m_manager.running() ? Position::Ask : Position::Keep);
        XFlush(m_connection.display());
    }
}

void NativeWindows::check_move(NativeWindow& nw, unsigned long serial, gfx::Point got) {
    if (!nw.move_to_check || serial < *nw.move_to_check || !nw.placed_at) return;
    nw.move_to_check.reset();
    const Insets frame = frame_of(nw);
    const gfx::Rect native = placed_within(nw.outer, frame);
    const gfx::Point wanted{native.left + frame.left, native.top + frame.top};
    if (const auto again = asked_again(*nw.placed_at, wanted, got)) {
        XMoveWindow(m_connection.display(), nw.window.get(), again->x, again->y);
        XFlush(m_connection.display());
    }
}

// A round trip for each level of the tree above the window, and two for where the frame and the
// window are. The frame may go meanwhile, with its manager.
std::optional<Insets> NativeWindows::measure_frame(const NativeWindow& nw) const {
    Display* dpy = m_connection.display();
    const Window root = m_connection.root();
    const Window w = nw.window.get();
    ErrorTrap trap(dpy);
    Window top = w;
    for (;;) {
        Window tree_root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const bool queried = XQueryTree(dpy, top, &tree_root, &parent, &children, &count) != 0;
        const std::unique_ptr<Window, int (*)(void*)> owned(children, XFree);
        if (!queried) return std::nullopt;
        if (parent == root || parent == None) break;
        top = parent;
    }
    if (top == w) return std::nullopt;  // on the root: no frame
    const auto frame = m_connection.geometry_of(top);
    const auto native_at = m_connection.root_position_of(w);
    if (!frame || !native_at) return std::nullopt;
    if (trap.failed()) return std::nullopt;
    // The geometry's corner is the border's; the border goes round both sides.
    const auto across = [&](int extent) {
        return static_cast<int>(std::min(static_cast<unsigned int>(extent) + 2 * frame->border, 65535u));
    };
    const gfx::Rect& at = frame->rect;
    const gfx::Rect outer = gfx::Rect::from_size(at.left, at.top, across(at.width()), across(at.height()));
    const gfx::Rect native = gfx::Rect::from_size(native_at->x, native_at->y, nw.size.width, nw.size.height);
    return frame_around(outer, native, m_connection.screen_size());
}

// Without WM_STATE there is nothing to read, which spares a round trip for each state property
// that the window gets before it is managed, its own included. Both properties are read together,
// though _NET_WM_STATE does not matter to a withdrawn or iconic window, so that a state change
// waits for the server once.
std::optional<ShowState> NativeWindows::managed_state(const NativeWindow& nw) const {
    if (!nw.has_wm_state) return std::nullopt;
    Display* dpy = m_connection.display();
    const Window w = nw.window.get();
    const StateAtoms atoms{.hidden = m_connection[AtomName::NetWmStateHidden],
                           .maximized_vert = m_connection[AtomName::NetWmStateMaximizedVert],
                           .maximized_horz = m_connection[AtomName::NetWmStateMaximizedHorz]};
    PropertyReply wm_state(dpy, w, m_connection[AtomName::WmState], 2);
    PropertyReply net_wm_state(dpy, w, m_connection[AtomName::NetWmState], 64);
    const std::vector<unsigned long> state = wm_state.take().values;
    if (state.empty() || state[0] == WithdrawnState || state[0] == IconicState) return managed_state_from(state, {}, atoms);
    return managed_state_from(state, net_wm_state.take().values, atoms);
}

void NativeWindows::set_cursor(Cursor cursor) {
    m_cursor = cursor;
    for (const auto& [w, nw] : m_windows) XDefineCursor(m_connection.display(), w, cursor);
}

}  // namespace winsys::x11
