#include "winsys/x11/x11_backend.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "winsys/platform.h"
#include "winsys/x11/atoms.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/input.h"
#include "winsys/x11/owners.h"
#include "winsys/x11/presenter.h"
#include "winsys/x11/properties.h"
#include "winsys/x11/window_hints.h"

namespace winsys::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long to wait for the window manager's answer to _NET_REQUEST_FRAME_EXTENTS.
constexpr auto kFrameExtentsWait = 500ms;
// A remembered frame side beyond this came from somewhere else and is not taken.
constexpr unsigned long kMaxRememberedSide = 1024;

// How long the connection stays quiet after the first frame before work that can wait is done.
constexpr auto kQuietAfterFirstFrame = 20ms;
// Where a spare window is made: a box that takes it is placed with its map.
constexpr gfx::Rect kSpareGeometry{0, 0, 1, 1};

constexpr long kWindowEvents = ExposureMask | StructureNotifyMask | PropertyChangeMask | ButtonPressMask |
                               ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                               FocusChangeMask;

// Values of the window-manager conventions (EWMH).
constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

// ---- Windows

struct Geometry {
    gfx::Rect native;
    Insets frame;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// Where the native window goes so that with its frame it fills outer. Under NorthWest gravity the
// requested position is where the manager puts the frame's top-left corner.
gfx::Rect placed_within(const gfx::Rect& outer, const Insets& frame) {
    return gfx::Rect::from_size(outer.left, outer.top, std::max(1, outer.width() - frame.left - frame.right),
                                std::max(1, outer.height() - frame.top - frame.bottom));
}

// A top-level window with every decoration: the kind whose frame is remembered.
bool is_ordinary(const NativeWindowDescription& description) {
    return description.role == WindowRole::TopLevel && description.resizable && description.minimize_box &&
           description.maximize_box;
}

gfx::Rect outer_of(const Geometry& g) {
    return {g.native.left - g.frame.left, g.native.top - g.frame.top, g.native.right + g.frame.right,
            g.native.bottom + g.frame.bottom};
}

struct NativeWindow {
    WindowOwner window;
    WindowRole role = WindowRole::TopLevel;
    bool resizable = true;
    bool ordinary = false;                  // is_ordinary() as it was created
    gfx::Rect outer;                        // the wanted outer bounds in the normal state
    Insets estimate;                        // the frame expected before mapping
    bool estimate_answered = false;         // the estimate is the manager's answer, not a guess
    bool frame_asked = false;               // the manager's answer to create_window's question is due
    std::optional<Insets> extents;          // the frame as the window manager reports it, kept by its events
    bool shown = false;                     // mapped by us, not withdrawn
    std::optional<gfx::Rect> unmapped_at;   // the geometry it was created with, until its first map
    bool viewable = false;                  // between MapNotify and UnmapNotify
    bool hints_as_made = false;             // the state hints still ask for what describe() wrote
    bool placement_settled = false;         // the frame is known and the placement fits it
    bool focus_when_mapped = false;
    ShowState state = ShowState::Normal;    // as last asked for or reported
    gfx::Rect pending_expose;
    std::optional<Geometry> reported;
    std::optional<gfx::Rect> announced;     // the manager's last synthetic configure, while still true
    std::optional<Geometry> last_normal;    // the last geometry reported in the normal state
    bool focused = false;
    bool has_wm_state = false;              // WM_STATE is set, as its events have told
    std::optional<gfx::Color> filled_with;  // the server fills it with this at its map, until the first present

    NativeId id() const { return window.get(); }
};

struct SpareDialog {
    NativeWindow window;
    NativeWindowDescription description;  // what it was made for
};

}  // namespace

// ---- The connection and its windows

class X11Backend::Connection {
public:
    Connection(DisplayPtr display, WakePipe wake)
        : m_display(std::move(display)),
          m_dpy(m_display.get()),
          m_screen(DefaultScreen(m_dpy)),
          m_root(RootWindow(m_dpy, m_screen)),
          m_atoms(m_dpy),
          m_hints(m_dpy, m_atoms),
          m_presenter(m_dpy),
          m_wake(std::move(wake)) {
        // Managers announce themselves on the root; watching it keeps m_wm current without asking.
        XSelectInput(m_dpy, m_root, PropertyChangeMask);
        refresh_window_manager();
    }

    NativeId create_window(const NativeWindowDescription& description) {
        const std::optional<Insets> known = known_frame(description);
        gfx::Rect native = placed_within(description.outer, m_wm ? known.value_or(Insets{}) : Insets{});
        std::optional<SpareDialog> spare;
        if (description.role == WindowRole::Dialog) spare = std::exchange(m_spare_dialog, std::nullopt);
        std::optional<unsigned long> fill;
        if (description.background) fill = m_presenter.pixel_of(*description.background);
        WindowOwner window = spare ? std::move(spare->window.window) : WindowOwner(m_dpy, create_native(native, fill));
        const Window w = window.get();
        if (!w) return 0;
        NativeWindow& nw = m_windows[w];
        if (spare) {
            describe_again(nw, std::move(window), spare->description, description);
            native = kSpareGeometry;
        } else {
            describe(nw, std::move(window), description);
        }
        nw.unmapped_at = native;
        if (spare && fill) set_fill(w, *fill);
        if (fill) nw.filled_with = description.background;
        m_hints.set_identity(w, description.owner != 0);
        if (known) {
            take_estimate(nw, known);
        } else if (m_wm_answers_extents) {
            // Answered while the caller goes on; whatever needs the frame first waits for it.
            send_to_root(w, m_atoms[AtomName::NetRequestFrameExtents], {});
            nw.frame_asked = true;
            XFlush(m_dpy);
        } else {
            take_estimate(nw, std::nullopt);
        }
        return nw.id();  // the rest goes out with the next request that waits, or the map
    }

    void destroy_window(NativeId id) {
        m_windows.erase(static_cast<Window>(id));
        XFlush(m_dpy);
    }

    Insets frame_extents(NativeId id) {
        const NativeWindow* nw = find_placed(id);
        return nw ? frame_of(*nw) : Insets{};
    }

    void set_outer_bounds(NativeId id, const gfx::Rect& outer) {
        NativeWindow* nw = find_placed(id);
        if (!nw) return;
        nw->outer = outer;
        nw->last_normal.reset();
        apply_placement(*nw);
        XFlush(m_dpy);
    }

    void set_title(NativeId id, const std::string& title) {
        if (const NativeWindow* nw = find(id)) {
            m_hints.set_title(nw->window.get(), title);
            XFlush(m_dpy);
        }
    }

    void show(NativeId id, ShowState state) {
        NativeWindow* nw = find_placed(id);
        if (!nw) return;
        if (nw->shown) {
            change_state(*nw, state);
        } else {
            map(*nw, state);
        }
        XFlush(m_dpy);
    }

    void hide(NativeId id) {
        NativeWindow* nw = find(id);
        if (!nw || !nw->shown) return;
        XWithdrawWindow(m_dpy, nw->window.get(), m_screen);
        nw->shown = false;
        XFlush(m_dpy);
    }

    void activate(NativeId id) {
        NativeWindow* nw = find(id);
        if (!nw) return;
        const Window w = nw->window.get();
        XRaiseWindow(m_dpy, w);
        if (m_wm) {
            send_to_root(w, m_atoms[AtomName::NetActiveWindow],
                         {kSourceApplication, static_cast<long>(m_last_input_time), 0, 0, 0});
        } else if (nw->viewable) {
            XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
        } else {
            nw->focus_when_mapped = true;
        }
        XFlush(m_dpy);
    }

    bool present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
        NativeWindow* nw = find(id);
        // The server drops what is drawn on a window that is not mapped, and mapping it brings an
        // Expose that has them shown then: sent before, they would only hold up the manager.
        if (!nw || !nw->viewable) return false;
        m_presenter.present(nw->window.get(), surface, rects, nw->filled_with);
        if (std::exchange(nw->filled_with, std::nullopt)) remove_fill(nw->window.get());
        if (!m_first_presented) m_first_presented = nw->window.get();
        return true;
    }

    gfx::Size screen_size() const { return {DisplayWidth(m_dpy, m_screen), DisplayHeight(m_dpy, m_screen)}; }
    bool has_window_manager() const { return m_wm; }

    bool dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) {
        if (timeout && *timeout <= 0ms) return peek(sink);
        const auto deadline = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
        for (;;) {
            if (process_queued(sink)) return true;
            const auto quiet_end = Clock::now() + kQuietAfterFirstFrame;
            const bool quiet_work_due = has_quiet_work() && (!deadline || quiet_end < *deadline);
            switch (wait(quiet_work_due ? quiet_end : deadline, Wakeable::Yes)) {
                case Wait::TimedOut:
                    if (!quiet_work_due) return false;
                    do_quiet_work();
                    break;
                case Wait::Woken: return true;
                case Wait::Readable: read_input(); break;
            }
        }
    }

    void wake() { m_wake.signal(); }

private:
    enum class Wakeable { No, Yes };
    enum class Wait { TimedOut, Readable, Woken };

    NativeWindow* find(NativeId id) {
        const auto it = m_windows.find(static_cast<Window>(id));
        return it == m_windows.end() ? nullptr : &it->second;
    }

    // -- Creation and properties

    // What the manager reads to choose the window's frame, set before it is asked about it.
    void describe(NativeWindow& nw, WindowOwner window, const NativeWindowDescription& description) {
        adopt(nw, std::move(window), description);
        const Window w = nw.window.get();
        m_hints.set_class(w, m_app_name);
        m_hints.set_title(w, description.title);
        m_hints.set_role(w, description);
        m_hints.set_wm_hints(w, NormalState);
        // A modal dialog's frame may differ: the manager sees the state before the request.
        m_hints.set_net_wm_state(w, nw.role == WindowRole::Dialog, false);
    }

    // A spare window was described as a box of the first window when it was made; each property
    // written again would be a request for the server, and an event for us, between the press and
    // the box. Its title and identity wait until it is a box, so that tools that look for the
    // program's windows do not find it.
    void describe_again(NativeWindow& nw, WindowOwner window, const NativeWindowDescription& was,
                        const NativeWindowDescription& description) {
        const auto role_of = [](const NativeWindowDescription& d) {
            return std::tie(d.app_name, d.role, d.owner, d.resizable, d.minimize_box, d.maximize_box);
        };
        if (role_of(was) != role_of(description)) return describe(nw, std::move(window), description);
        adopt(nw, std::move(window), description);
        if (was.title != description.title) m_hints.set_title(nw.window.get(), description.title);
    }

    void adopt(NativeWindow& nw, WindowOwner window, const NativeWindowDescription& description) {
        nw.window = std::move(window);
        nw.role = description.role;
        nw.resizable = description.resizable && description.role != WindowRole::Dialog;
        nw.ordinary = is_ordinary(description);
        nw.outer = description.outer;
        nw.hints_as_made = true;
        m_app_name = description.app_name;
    }

    // -- Work that waits until the first frame is out and all is quiet

    bool has_quiet_work() const {
        return m_first_presented && (!m_arrow.get() || spare_dialog_wanted() || box_frame_wanted());
    }

    void do_quiet_work() {
        if (!m_arrow.get()) set_arrow_cursor();
        if (spare_dialog_wanted()) make_spare_dialog();
        if (box_frame_wanted()) ask_box_frame();
    }

    // Making the arrow loads the cursor library and reads the cursor theme: a millisecond of work
    // for the program and the server that would hold up the first frame on its way to the screen.
    // Until it is made, the windows show their parent's cursor.
    void set_arrow_cursor() {
        m_arrow = CursorOwner(m_dpy, XCreateFontCursor(m_dpy, XC_left_ptr));
        for (const auto& [w, nw] : m_windows) XDefineCursor(m_dpy, w, m_arrow.get());
        XFlush(m_dpy);
    }

    // Making a window takes a round trip, to learn whether the server refused it; a box made
    // on a press would wait for it before it is mapped. So the next box's window is made ahead,
    // unmapped, with a box's hints. It stays until a box takes it, as tools that list windows
    // stumble on one that goes while they look.
    bool spare_dialog_wanted() const { return !m_spare_dialog && !m_spare_dialog_refused; }

    void make_spare_dialog() {
        const Window owner = find(m_first_presented) ? m_first_presented : None;
        const NativeWindowDescription description{.title = {},
                                                  .app_name = m_app_name,
                                                  .outer = kSpareGeometry,
                                                  .role = WindowRole::Dialog,
                                                  .owner = owner,
                                                  .resizable = false,
                                                  .minimize_box = false,
                                                  .maximize_box = false,
                                                  .background = {}};
        WindowOwner window(m_dpy, create_native(description.outer));
        m_spare_dialog_refused = !window.get();  // not asked again: quiet work that never ends
        if (!window.get()) return;
        SpareDialog& spare = m_spare_dialog.emplace(SpareDialog{{}, description});
        describe(spare.window, std::move(window), description);
        XFlush(m_dpy);
    }

    // A manager frames every box alike, but asking it costs a box a round trip through the manager,
    // a millisecond or more between a press and the box. So the spare box window asks ahead, and
    // the answer serves each box for as long as the same manager runs.
    bool box_frame_wanted() const { return m_wm_answers_extents && !m_box_frame && !m_box_frame_asked; }

    void ask_box_frame() {
        m_box_frame_asked = true;  // once for each manager, even if there is no spare to ask with
        if (!m_spare_dialog) return;
        send_to_root(m_spare_dialog->window.id(), m_atoms[AtomName::NetRequestFrameExtents], {});
        XFlush(m_dpy);
    }

    void on_spare_dialog_event(const XEvent& event) {
        if (event.type != PropertyNotify || event.xproperty.atom != m_atoms[AtomName::NetFrameExtents]) return;
        m_box_frame = read_frame_extents(m_spare_dialog->window.id());
    }

    // The frame this manager gives windows of the kind described, when it is known without asking.
    std::optional<Insets> known_frame(const NativeWindowDescription& description) const {
        if (description.role == WindowRole::Dialog) return m_box_frame;
        return is_ordinary(description) ? m_top_level_frame : std::nullopt;
    }

    // A window with a fill pixel has the server fill it at its first map, so that the first frame
    // needs only what differs from the fill; it is given none after that. Without one the server
    // fills nothing: every exposure is painted, and a resize or an uncovered part shows no flash of
    // the fill before its paint.
    Window create_native(const gfx::Rect& at, std::optional<unsigned long> fill = std::nullopt) {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        if (fill) attributes.background_pixel = *fill;
        attributes.bit_gravity = ForgetGravity;  // every resize is painted anew
        attributes.event_mask = kWindowEvents;
        attributes.cursor = m_arrow.get();  // None, the parent's, until the first frame is out
        ErrorTrap trap(m_dpy);
        const Window w = XCreateWindow(m_dpy, m_root, at.left, at.top, clamped_extent(at.width()),
                                       clamped_extent(at.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       (fill ? CWBackPixel : CWBackPixmap) | CWBitGravity | CWEventMask | CWCursor,
                                       &attributes);
        return trap.failed() ? None : w;
    }

    static unsigned int clamped_extent(int size) { return static_cast<unsigned int>(std::max(1, size)); }

    void set_fill(Window w, unsigned long pixel) {
        XSetWindowAttributes attributes{};
        attributes.background_pixel = pixel;
        XChangeWindowAttributes(m_dpy, w, CWBackPixel, &attributes);
    }

    void remove_fill(Window w) {
        XSetWindowAttributes attributes{};
        attributes.background_pixmap = None;
        XChangeWindowAttributes(m_dpy, w, CWBackPixmap, &attributes);
    }

    void send_to_root(Window about, Atom type, std::array<long, 5> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = about;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        std::ranges::copy(data, event.xclient.data.l);
        XSendEvent(m_dpy, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }

    // -- The window manager and the frame

    void refresh_window_manager() {
        const Window previous = m_wm_check;
        m_wm_check = running_manager_check();
        m_wm = m_wm_check != None;
        if (m_wm_check != previous) {  // another manager may frame windows otherwise
            m_box_frame.reset();
            m_box_frame_asked = false;
            read_remembered_frame();
        }
        const auto supported = m_wm ? read_longs(m_dpy, m_root, m_atoms[AtomName::NetSupported], 4096)
                                    : std::vector<unsigned long>{};
        m_wm_answers_extents = std::ranges::count(supported, m_atoms[AtomName::NetRequestFrameExtents]) > 0;
    }

    // A manager names a window of its own on the root, and that window names itself. A name left
    // behind by a manager that died points at nothing. Returns the running manager's window, or
    // None. It is watched: its destruction tells that the manager has gone, as the root does not.
    Window running_manager_check() {
        const Atom check = m_atoms[AtomName::NetSupportingWmCheck];
        const auto named = read_longs(m_dpy, m_root, check, 1);
        if (named.empty()) return None;
        const Window w = named[0];
        ErrorTrap trap(m_dpy);
        XSelectInput(m_dpy, w, StructureNotifyMask);
        const auto self = read_longs(m_dpy, w, check, 1);
        return !trap.failed() && !self.empty() && self[0] == w ? w : None;
    }

    // A manager starts, quits or is replaced.
    bool is_window_manager_change(const XEvent& event) const {
        if (event.type == PropertyNotify && event.xproperty.window == m_root) {
            return event.xproperty.atom == m_atoms[AtomName::NetSupportingWmCheck] ||
                   event.xproperty.atom == m_atoms[AtomName::NetSupported];
        }
        return event.type == DestroyNotify && m_wm_check != None && event.xdestroywindow.window == m_wm_check;
    }

    std::optional<Insets> read_frame_extents(Window w) {
        // left, right, top, bottom
        const auto items = read_longs(m_dpy, w, m_atoms[AtomName::NetFrameExtents], 4);
        if (items.size() < 4) return std::nullopt;
        const auto side = [&](std::size_t i) { return static_cast<int>(items[i]); };
        return Insets{side(0), side(2), side(1), side(3)};
    }

    // Waits briefly for the manager's answer to the question create_window asked: which frame it
    // will give the (unmapped) window. Only the answer is taken from the queue; every other event
    // stays for dispatch.
    std::optional<Insets> await_frame_extents(Window w) {
        struct Wanted {
            Window window;
            Atom property;
        } wanted{w, m_atoms[AtomName::NetFrameExtents]};
        const auto is_answer = [](Display*, XEvent* event, XPointer arg) -> Bool {
            const auto* want = reinterpret_cast<const Wanted*>(arg);
            return event->type == PropertyNotify && event->xproperty.window == want->window &&
                   event->xproperty.atom == want->property;
        };
        const auto deadline = Clock::now() + kFrameExtentsWait;
        XEvent answer;
        while (!XCheckIfEvent(m_dpy, &answer, is_answer, reinterpret_cast<XPointer>(&wanted))) {
            if (wait(deadline, Wakeable::No) == Wait::TimedOut) return std::nullopt;
            read_input();
        }
        return read_frame_extents(w);
    }

    // The frame expected before mapping, and the placement that fits it.
    void take_estimate(NativeWindow& nw, std::optional<Insets> answer) {
        nw.frame_asked = false;
        if (nw.role == WindowRole::Dialog && answer) m_box_frame = answer;
        if (nw.ordinary && answer) remember_frame(*answer);
        nw.estimate = answer.value_or(Insets{});
        nw.estimate_answered = answer.has_value();
        apply_placement(nw);
    }

    // A window whose frame is known, once the manager has answered or the wait has ended.
    NativeWindow* find_placed(NativeId id) {
        NativeWindow* nw = find(id);
        if (nw && nw->frame_asked) take_estimate(*nw, await_frame_extents(nw->window.get()));
        return nw;
    }

    // Asking the manager for a new window's frame held up the first frame by one and a half
    // milliseconds or more: a round trip through the manager, which builds a frame to answer and
    // takes it down again. So the frame the running manager gives an ordinary top-level window is
    // kept in a property of the root, with the manager's window, and the next start on the
    // display takes it from there. Should a window get another frame all the same (the manager's
    // theme has changed, say), its placement is corrected once it is mapped and the property
    // written anew.
    void read_remembered_frame() {
        m_top_level_frame.reset();
        if (!m_wm) return;
        // the manager's window, then left, right, top, bottom as in _NET_FRAME_EXTENTS
        const auto items = read_longs(m_dpy, m_root, m_atoms[AtomName::VexmorFrameExtents], 5);
        if (items.size() < 5 || items[0] != m_wm_check) return;
        const auto sane = [](unsigned long side) { return side <= kMaxRememberedSide; };
        if (!std::all_of(items.begin() + 1, items.end(), sane)) return;
        const auto side = [&](std::size_t i) { return static_cast<int>(items[i]); };
        m_top_level_frame = Insets{side(1), side(3), side(2), side(4)};
    }

    void remember_frame(const Insets& frame) {
        if (!m_wm || m_top_level_frame == frame) return;
        m_top_level_frame = frame;
        const auto side = [](int value) { return static_cast<unsigned long>(std::max(0, value)); };
        const std::array<unsigned long, 5> items{m_wm_check, side(frame.left), side(frame.right), side(frame.top),
                                                 side(frame.bottom)};
        write_longs(m_dpy, m_root, m_atoms[AtomName::VexmorFrameExtents], XA_CARDINAL, items);
    }

    Insets frame_of(const NativeWindow& nw) const {
        if (!m_wm) return {};
        return nw.extents.value_or(nw.estimate);
    }

    // Sizes the native window so that with its frame it fills nw.outer. A window that is not
    // mapped takes its placement with the map: the manager is asked to grant every configure
    // request of a window on the root, one by one, and would come to the map only after them.
    void apply_placement(NativeWindow& nw) {
        if (!nw.shown) return;
        const gfx::Rect native = placed_within(nw.outer, frame_of(nw));
        // Before the request, so that a fixed size does not hold it back.
        m_hints.set_normal_hints(nw.window.get(), {nw.outer.left, nw.outer.top}, native.size(), nw.resizable);
        const std::optional<gfx::Rect> made_at = std::exchange(nw.unmapped_at, std::nullopt);
        if (made_at == native) return;  // created there
        const Window w = nw.window.get();
        // A window that was never mapped is no manager's yet, so the server may move it without
        // asking one: as an override-redirect window for the one request. The manager sees where
        // it is when the map comes, and takes up the map without a request to answer first.
        const bool unmanaged = made_at.has_value();
        if (unmanaged) set_override_redirect(w, true);
        XMoveResizeWindow(m_dpy, w, native.left, native.top, clamped_extent(native.width()),
                          clamped_extent(native.height()));
        if (unmanaged) set_override_redirect(w, false);
    }

    void set_override_redirect(Window w, bool override_redirect) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = override_redirect ? True : False;
        XChangeWindowAttributes(m_dpy, w, CWOverrideRedirect, &attributes);
    }

    enum class Extents { Known, ReadAgain };  // nw.extents as the events handled so far left it, or read now

    // Corrects the placement once if the frame the window really got differs from the estimate.
    // The comparison needs the frame of the normal state: until the window is in it, the
    // manager's own answer to the request is taken as that frame.
    void settle_placement(NativeWindow& nw, Extents extents = Extents::ReadAgain) {
        if (nw.placement_settled || !nw.shown) return;
        if (!m_wm || nw.state != ShowState::Normal) {
            nw.placement_settled = !m_wm || nw.estimate_answered;
            return;
        }
        if (!nw.viewable) return;  // not framed yet
        // The property may be newer than the last event about it.
        if (extents == Extents::ReadAgain) nw.extents = read_frame_extents(nw.window.get());
        if (!nw.extents) return;
        nw.placement_settled = true;
        if (*nw.extents != nw.estimate) {
            if (nw.role == WindowRole::Dialog) m_box_frame = nw.extents;  // the next box starts right
            if (nw.ordinary) remember_frame(*nw.extents);                   // and so does the next start
            apply_placement(nw);
            XFlush(m_dpy);
        }
    }

    // -- Showing

    void map(NativeWindow& nw, ShowState state) {
        const Window w = nw.window.get();
        if (nw.last_normal) nw.outer = outer_of(*nw.last_normal);  // where the user left it
        // A manager may rewrite the state of a window it withdraws, so only a first map can
        // count on what describe() wrote.
        if (!std::exchange(nw.hints_as_made, false) || state != ShowState::Normal) {
            m_hints.set_wm_hints(w, state == ShowState::Minimized ? IconicState : NormalState);
            m_hints.set_net_wm_state(w, nw.role == WindowRole::Dialog, state == ShowState::Maximized);
        }
        nw.state = state;
        nw.shown = true;
        apply_placement(nw);
        if (!m_wm && nw.role == WindowRole::Dialog) nw.focus_when_mapped = true;
        XMapWindow(m_dpy, w);
        settle_placement(nw);
    }

    void change_state(NativeWindow& nw, ShowState state) {
        const Window w = nw.window.get();
        if (state == ShowState::Minimized) {
            XIconifyWindow(m_dpy, w, m_screen);
            return;
        }
        if (nw.state == ShowState::Minimized) XMapWindow(m_dpy, w);  // de-iconifies
        if (state == ShowState::Maximized || nw.state == ShowState::Maximized) {
            send_to_root(w, m_atoms[AtomName::NetWmState],
                         {state == ShowState::Maximized ? kNetWmStateAdd : kNetWmStateRemove,
                          static_cast<long>(m_atoms[AtomName::NetWmStateMaximizedVert]),
                          static_cast<long>(m_atoms[AtomName::NetWmStateMaximizedHorz]), kSourceApplication, 0});
        }
    }

    // The state as the window manager keeps it; none while it does not manage the window. Without
    // WM_STATE there is nothing to read, which spares a round trip for each state property that
    // the window gets before it is managed, its own included.
    std::optional<ShowState> managed_state(const NativeWindow& nw) {
        if (!nw.has_wm_state) return std::nullopt;
        const Window w = nw.window.get();
        const auto wm_state = read_longs(m_dpy, w, m_atoms[AtomName::WmState], 2);
        if (wm_state.empty() || wm_state[0] == WithdrawnState) return std::nullopt;
        if (wm_state[0] == IconicState) return ShowState::Minimized;
        const auto states = read_longs(m_dpy, w, m_atoms[AtomName::NetWmState], 64);
        const auto has = [&](AtomName name) { return std::ranges::count(states, m_atoms[name]) > 0; };
        if (has(AtomName::NetWmStateHidden)) return ShowState::Minimized;
        if (has(AtomName::NetWmStateMaximizedVert) && has(AtomName::NetWmStateMaximizedHorz)) {
            return ShowState::Maximized;
        }
        return ShowState::Normal;
    }

    // -- Events

    // Handles the events Xlib holds now, without reading the connection; false when there were none.
    bool process_queued(BackendEvents& sink) {
        const int count = XEventsQueued(m_dpy, QueuedAlready);
        for (int i = 0; i < count; ++i) {
            XEvent event;
            XNextEvent(m_dpy, &event);
            handle(event, sink);
        }
        return count > 0;
    }

    // Reads what the server sent. A closed connection makes Xlib call the I/O error handler here.
    void read_input() { XEventsQueued(m_dpy, QueuedAfterReading); }

    // A look that does not wait, made before every message the window system hands out: what Xlib
    // holds, and what the socket has for it. It reads the connection only when poll() says there is
    // something to read: a read that finds nothing is a system call, and the message loop would
    // make several for each message. Requests wait for the next flush, and events that Xlib took
    // in with a reply are handled by the next wait, which flushes first.
    bool peek(BackendEvents& sink) {
        if (process_queued(sink)) return true;
        pollfd fd{ConnectionNumber(m_dpy), POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0) return false;
        read_input();
        return process_queued(sink);
    }

    Wait wait(std::optional<Clock::time_point> deadline, Wakeable wakeable) {
        // Flushing also reads what the server has sent into Xlib's queue, where polling the
        // socket would not see it: events that came in this way are there to be handled now.
        const int queued = XEventsQueued(m_dpy, QueuedAlready);
        XFlush(m_dpy);
        if (XEventsQueued(m_dpy, QueuedAlready) > queued) return Wait::Readable;
        for (;;) {
            int timeout_ms = -1;
            if (deadline) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
                if (left <= 0ms) return Wait::TimedOut;
                timeout_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
            }
            std::array<pollfd, 2> fds{{{ConnectionNumber(m_dpy), POLLIN, 0}, {m_wake.fd(), POLLIN, 0}}};
            const nfds_t count = wakeable == Wakeable::Yes ? 2 : 1;
            const int ready = poll(fds.data(), count, timeout_ms);
            if (ready < 0 && errno != EINTR) return Wait::Readable;  // let Xlib find out what is wrong
            if (ready <= 0) continue;
            if (count == 2 && fds[1].revents != 0) {
                m_wake.drain();
                return Wait::Woken;
            }
            if (fds[0].revents != 0) return Wait::Readable;  // data, hang-up or error: reading tells
        }
    }

    void handle(XEvent& event, BackendEvents& sink) {
        if (is_protocol(event, AtomName::NetWmPing)) {
            answer_ping(event);  // always, whatever the window and whatever loop is running
            return;
        }
        if (is_window_manager_change(event)) {
            refresh_window_manager();
            return;
        }
        if (m_spare_dialog && event.xany.window == m_spare_dialog->window.id()) return on_spare_dialog_event(event);
        NativeWindow* found = find(event.xany.window);
        if (!found) return;
        NativeWindow& nw = *found;
        switch (event.type) {
            case Expose: return on_expose(nw, event.xexpose, sink);
            case ConfigureNotify: return on_configure(nw, event.xconfigure, sink);
            case MapNotify: return on_map(nw, sink);
            case UnmapNotify: nw.viewable = false; return;  // also part of a manager restart: not a close
            case ReparentNotify: return on_reparent(nw, event.xreparent, sink);
            case PropertyNotify: return on_property(nw, event.xproperty, sink);
            case ClientMessage:
                if (is_protocol(event, AtomName::WmDeleteWindow)) sink.on_close_request(nw.id());
                return;
            case ButtonPress:
            case ButtonRelease: return on_button(nw, event.xbutton, sink);
            case MotionNotify:
                sink.on_motion(nw.id(), {event.xmotion.x, event.xmotion.y}, input_state(event.xmotion.state));
                return;
            case KeyPress:
            case KeyRelease: return on_key(nw, event.xkey, sink);
            case FocusIn:
            case FocusOut: return on_focus(nw, event.xfocus, sink);
            default: return;
        }
    }

    bool is_protocol(const XEvent& event, AtomName protocol) const {
        return event.type == ClientMessage && event.xclient.message_type == m_atoms[AtomName::WmProtocols] &&
               static_cast<Atom>(event.xclient.data.l[0]) == m_atoms[protocol];
    }

    void answer_ping(const XEvent& ping) {
        XEvent reply = ping;
        reply.xclient.window = m_root;
        XSendEvent(m_dpy, m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &reply);
        XFlush(m_dpy);
    }

    // Exposures come in series; the last one of a series (count 0) reports the whole series.
    void on_expose(NativeWindow& nw, const XExposeEvent& expose, BackendEvents& sink) {
        const auto area = gfx::Rect::from_size(expose.x, expose.y, expose.width, expose.height);
        nw.pending_expose = nw.pending_expose.united(area);
        if (expose.count > 0) return;
        sink.on_expose(nw.id(), std::exchange(nw.pending_expose, gfx::Rect{}));
    }

    // A reparenting manager's real ConfigureNotify is relative to its frame; its synthetic ones,
    // like a configure without a manager, are relative to the root. The manager announces with one
    // where it has put the window before mapping it; a real configure or a reparent since leaves
    // the root position unknown again.
    void on_configure(NativeWindow& nw, const XConfigureEvent& configure, BackendEvents& sink) {
        const auto at = [&](int x, int y) { return gfx::Rect::from_size(x, y, configure.width, configure.height); };
        nw.announced.reset();
        if (configure.send_event) nw.announced = at(configure.x, configure.y);
        if (!nw.viewable) return;
        if (nw.announced) {
            report_geometry(nw, *nw.announced, sink);
        } else {
            const gfx::Point root = root_position(nw);
            report_geometry(nw, at(root.x, root.y), sink);
        }
    }

    void on_map(NativeWindow& nw, BackendEvents& sink) {
        nw.viewable = true;
        const Window w = nw.window.get();
        if (std::exchange(nw.focus_when_mapped, false)) XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
        // The frame and the position usually came in before the map: asking for them again would
        // hold up the manager, which is still at work on the frame, and so the first frame.
        if (m_wm) {
            if (!nw.extents) nw.extents = read_frame_extents(w);
            update_state(nw, sink);
        } else {
            report_state(nw, ShowState::Normal, sink);  // nobody to minimize or maximize it
        }
        if (nw.announced) {
            report_geometry(nw, *nw.announced, sink);
        } else {
            refresh_geometry(nw, sink);
        }
        settle_placement(nw, Extents::Known);
    }

    // A manager that quits hands the window back to the root at its frame's corner, where the
    // next one frames it again. One that crashes leaves the window inside where the frame was, with
    // the dead frame's _NET_FRAME_EXTENTS: the window moves to that corner itself, as the manager
    // would have, or the next frame would sit shifted by the old frame's sides.
    void on_reparent(NativeWindow& nw, const XReparentEvent& reparent, BackendEvents& sink) {
        // The root tells when a manager starts, quits or is replaced, but a crash shows first as the
        // window handed back. Asking on every framing would hold up each new window's first frame.
        if (reparent.parent == m_root || !m_wm) refresh_window_manager();
        nw.announced.reset();
        if (reparent.parent == m_root && !m_wm) {
            const Insets dead = read_frame_extents(nw.window.get()).value_or(Insets{});
            if (dead.left != 0 || dead.top != 0) {
                XMoveWindow(m_dpy, nw.window.get(), reparent.x - dead.left, reparent.y - dead.top);
            }
        }
        refresh_geometry(nw, sink);
    }

    void on_property(NativeWindow& nw, const XPropertyEvent& event, BackendEvents& sink) {
        if (event.atom == m_atoms[AtomName::NetFrameExtents]) {
            nw.extents = read_frame_extents(nw.window.get());
            if (nw.frame_asked) take_estimate(nw, nw.extents);
            if (nw.reported) report_geometry(nw, nw.reported->native, sink);
            settle_placement(nw, Extents::Known);
        } else if (event.atom == m_atoms[AtomName::WmState] || event.atom == m_atoms[AtomName::NetWmState]) {
            if (event.atom == m_atoms[AtomName::WmState]) nw.has_wm_state = event.state == PropertyNewValue;
            update_state(nw, sink);
            settle_placement(nw);
        }
    }

    void update_state(NativeWindow& nw, BackendEvents& sink) {
        if (!m_wm) return;
        if (const auto state = managed_state(nw)) report_state(nw, *state, sink);
    }

    void report_state(NativeWindow& nw, ShowState state, BackendEvents& sink) {
        if (nw.state == state) return;
        nw.state = state;
        sink.on_state(nw.id(), state);
    }

    gfx::Point root_position(const NativeWindow& nw) {
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(m_dpy, nw.window.get(), m_root, 0, 0, &x, &y, &child);
        return {x, y};
    }

    void refresh_geometry(NativeWindow& nw, BackendEvents& sink) {
        if (!nw.viewable) return;
        Window root = None;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (!XGetGeometry(m_dpy, nw.window.get(), &root, &x, &y, &width, &height, &border, &depth)) return;
        const gfx::Point at = root_position(nw);
        report_geometry(nw, gfx::Rect::from_size(at.x, at.y, static_cast<int>(width), static_cast<int>(height)), sink);
    }

    void report_geometry(NativeWindow& nw, const gfx::Rect& native, BackendEvents& sink) {
        if (!nw.viewable) return;
        const Geometry geometry{native, frame_of(nw)};
        if (nw.reported == geometry) return;
        nw.reported = geometry;
        if (nw.state == ShowState::Normal) nw.last_normal = geometry;
        sink.on_configure(nw.id(), geometry.native, geometry.frame);
    }

    void on_button(NativeWindow& nw, const XButtonEvent& button, BackendEvents& sink) {
        const auto which = mouse_button(button.button);
        if (!which) return;
        m_last_input_time = button.time;
        sink.on_button(nw.id(), *which, button.type == ButtonPress, {button.x, button.y}, input_state(button.state),
                       static_cast<std::uint32_t>(button.time));
    }

    void on_key(NativeWindow& nw, XKeyEvent key, BackendEvents& sink) {
        m_last_input_time = key.time;
        sink.on_key(nw.id(), key_of(XLookupKeysym(&key, 0)), key.type == KeyPress, input_state(key.state));
    }

    void on_focus(NativeWindow& nw, const XFocusChangeEvent& focus, BackendEvents& sink) {
        if (focus.detail == NotifyPointer) return;  // the pointer's window, not ours
        const bool focused = focus.type == FocusIn;
        if (nw.focused == focused) return;
        nw.focused = focused;
        sink.on_focus(nw.id(), focused);
    }

    DisplayPtr m_display;
    Display* m_dpy;
    int m_screen;
    Window m_root;
    Atoms m_atoms;
    WindowHints m_hints;
    CursorOwner m_arrow;
    Presenter m_presenter;
    WakePipe m_wake;
    bool m_wm = false;
    Window m_wm_check = None;  // the window through which the running manager names itself
    bool m_wm_answers_extents = false;
    Time m_last_input_time = CurrentTime;
    Window m_first_presented = None;             // the first frame is out; the spare box's owner
    std::string m_app_name;                      // the program's, for the class of every window
    std::optional<Insets> m_top_level_frame;     // remembered for the running manager
    std::optional<Insets> m_box_frame;           // the frame the running manager gives a box
    bool m_box_frame_asked = false;              // of the running manager
    std::optional<SpareDialog> m_spare_dialog;   // the next box's window, unmapped, made ahead
    bool m_spare_dialog_refused = false;
    std::unordered_map<Window, NativeWindow> m_windows;  // last, so the windows go before the connection
};

// ---- X11Backend

namespace {

// Xlib writes to the server's socket with plain writes. Once the server has closed it (it died,
// or xkill), a write must fail so that the I/O error handler ends the process with its message,
// instead of SIGPIPE killing it without a word. A handler someone else installed stays.
void ignore_broken_pipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

std::unique_ptr<X11Backend> X11Backend::open(const char* display_name, std::string& error) {
    install_error_handlers();
    ignore_broken_pipes();
    // The keyboard extension would cost the connection two round trips, for nothing: keys are
    // looked up only as Enter, Escape, Space and Tab, the same in every layout.
    XkbIgnoreExtension(True);
    DisplayPtr display(XOpenDisplay(display_name));
    if (!display) {
        const std::string name = XDisplayName(display_name);
        error = "cannot open display '" + name + "'";
        if (name.empty()) error += std::getenv("DISPLAY") ? " (DISPLAY is empty)" : " (DISPLAY is not set)";
        return nullptr;
    }
    auto wake = WakePipe::create();
    if (!wake) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<X11Backend>(std::make_unique<Connection>(std::move(display), std::move(*wake)));
}

X11Backend::X11Backend(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}
X11Backend::~X11Backend() = default;

NativeId X11Backend::create_window(const NativeWindowDescription& description) {
    return m_connection->create_window(description);
}
void X11Backend::destroy_window(NativeId id) { m_connection->destroy_window(id); }
Insets X11Backend::frame_extents(NativeId id) { return m_connection->frame_extents(id); }
void X11Backend::set_outer_bounds(NativeId id, const gfx::Rect& outer) { m_connection->set_outer_bounds(id, outer); }
void X11Backend::set_title(NativeId id, const std::string& title) { m_connection->set_title(id, title); }
void X11Backend::show(NativeId id, ShowState state) { m_connection->show(id, state); }
void X11Backend::hide(NativeId id) { m_connection->hide(id); }
void X11Backend::activate(NativeId id) { m_connection->activate(id); }
bool X11Backend::present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
    return m_connection->present(id, surface, rects);
}
gfx::Size X11Backend::screen_size() const { return m_connection->screen_size(); }
bool X11Backend::has_window_manager() const { return m_connection->has_window_manager(); }
bool X11Backend::dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) {
    return m_connection->dispatch_events(sink, timeout);
}
void X11Backend::wake() { m_connection->wake(); }

}  // namespace winsys::x11

namespace winsys {

std::unique_ptr<Backend> open_platform_backend(std::string& error) { return x11::X11Backend::open(nullptr, error); }

}  // namespace winsys
