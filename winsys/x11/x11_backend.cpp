// The X11 backend: native windows on an X server, managed by whatever window manager runs there
// (or none). It opens the display, carries out the window system's requests and waits for events.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "winsys/platform.h"
#include "winsys/x11/ahead.h"
#include "winsys/x11/clipboard.h"
#include "winsys/x11/connection.h"
#include "winsys/x11/desktop_scale.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/events.h"
#include "winsys/x11/native_window.h"
#include "winsys/x11/owners.h"
#include "winsys/x11/presenter.h"
#include "winsys/x11/startup_notification.h"
#include "winsys/x11/visual.h"
#include "winsys/x11/window_hints.h"
#include "winsys/x11/window_manager.h"

namespace winsys::x11 {
namespace {

using namespace std::chrono_literals;

class X11Backend final : public Backend {
public:
    X11Backend(DisplayPtr display, ScreenVisual visual, WakePipe wake, StartupNotification startup)
        : m_connection(std::move(display), std::move(visual)),
          m_hints(m_connection),
          m_presenter(m_connection.display(), m_connection.visual()),
          m_wake(std::move(wake)),
          m_startup(std::move(startup)),
          m_manager(m_connection),
          m_frames(m_connection, m_manager),
          m_windows(m_connection, m_hints, m_manager, m_frames),
          m_window_errors(m_connection.display(), [this](const XErrorEvent& error) { return is_window_error(error); }),
          m_ahead(m_connection, m_manager, m_frames, m_windows),
          m_events(m_connection, m_manager, m_frames, m_windows),
          m_clipboard(m_connection),
          m_scale(device_scale_from_resources(XResourceManagerString(m_connection.display()))) {
        refresh_manager(m_manager, m_frames, [](Window) { return false; });  // the program has no window yet
    }

    // What the program put on the clipboard outlives it where a clipboard manager takes it.
    ~X11Backend() override { m_clipboard.hand_over(1s); }

    NativeId create_window(const NativeWindowDescription& description) override {
        const std::optional<Insets> known = m_frames.known(description);
        const gfx::Rect native =
            placed_within(description.outer, m_manager.running() ? known.value_or(Insets{}) : Insets{});
        NativeWindow* nw = m_ahead.window_for(description, native);
        if (!nw) return 0;
        m_windows.describe(*nw, description);
        const Window w = nw->window.get();
        m_hints.set_identity(w, nw->group_leader());
        if (!description.owner && m_startup.wants_window()) m_startup.attach(m_connection, w);
        if (const std::optional<Time> time = user_action_time(description, w)) m_hints.set_user_time(w, *time);
        m_windows.expect_frame(*nw, known);
        return nw->id();  // the rest goes out with the next request that waits, or the map
    }

    void destroy_window(NativeId id) override {
        m_windows.erase(id);
        XFlush(dpy());
    }

    Insets frame_extents(NativeId id) override {
        const NativeWindow* nw = find_placed_waiting(id);
        return nw ? m_windows.frame_of(*nw) : Insets{};
    }

    void set_outer_bounds(NativeId id, const gfx::Rect& outer) override {
        NativeWindow* nw = find_placed_waiting(id);
        if (!nw) return;
        m_windows.set_outer(*nw, outer);
        XFlush(dpy());
    }

    void set_title(NativeId id, const std::string& title) override {
        NativeWindow* nw = m_windows.find(id);
        if (!nw) return;
        m_hints.set_title(nw->window.get(), title);
        if (nw->described) nw->described->title = title;
        XFlush(dpy());
    }

    void show(NativeId id, ShowState state) override {
        NativeWindow* nw = find_placed_waiting(id);
        if (!nw) return;
        if (nw->shown) {
            m_windows.change_state(*nw, state);
        } else {
            m_windows.map(*nw, state);
            m_startup.mapped(m_connection, nw->window.get());
        }
        XFlush(dpy());
    }

    void hide(NativeId id) override {
        NativeWindow* nw = m_windows.find(id);
        if (!nw || !nw->shown) return;
        m_windows.withdraw(*nw);
        XFlush(dpy());
    }

    void activate(NativeId id) override {
        NativeWindow* nw = m_windows.find(id);
        if (!nw) return;
        m_windows.activate(*nw);
        XFlush(dpy());
    }

    // The server drops what is drawn on a window that is not mapped, and mapping it brings an
    // Expose that has it shown then: sent before, it would only hold up the manager.
    bool present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) override {
        const NativeWindow* nw = m_windows.find(id);
        if (!nw || !nw->viewable) return false;
        m_presenter.present(nw->window.get(), surface, rects);
        return true;
    }

    gfx::Size screen_size() const override { return m_connection.screen_size(); }
    bool has_window_manager() const override { return m_manager.running(); }
    int device_scale() const override { return m_scale; }

    bool dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) override {
        if (timeout && *timeout <= 0ms) return peek(sink);
        const auto deadline = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
        for (;;) {
            if (handle_queued(sink)) return true;
            switch (m_connection.wait(deadline, m_wake.fd(), m_poll_sources)) {
                case Connection::Wait::TimedOut: return false;
                case Connection::Wait::Woken: m_wake.drain(); return true;
                case Connection::Wait::Served: return true;
                case Connection::Wait::Readable:
                    m_connection.read_input();
                    // An answer work ahead waited for is news too: the idle time starts anew.
                    if (m_ahead.answer_come()) return true;
                    break;
            }
        }
    }

    void wake() override { m_wake.signal(); }

    // Work ahead holds back while the program waits for the server, for a reply or for a window
    // mapped and not painted yet, so that it delays neither: their news starts the idle time anew.
    bool work_ahead() override { return !m_windows.awaiting_server() && m_ahead.step(); }

    void set_clipboard_text(std::string text) override { m_clipboard.set_text(text); }

    void add_poll_source(PollSource& source) override { m_poll_sources.push_back(&source); }
    void remove_poll_source(PollSource& source) override { std::erase(m_poll_sources, &source); }

private:
    Display* dpy() const { return m_connection.display(); }

    // The time of the user's action that brings a new window up: the press behind a box, the
    // launch behind the main window when the launcher named it.
    std::optional<Time> user_action_time(const NativeWindowDescription& description, Window w) const {
        if (!description.owner) return m_startup.user_time(w);
        if (m_connection.last_input_time() == CurrentTime) return std::nullopt;
        return m_connection.last_input_time();
    }

    NativeWindow* find_placed_waiting(NativeId id) {
        return m_windows.find_placed_waiting(id, [this](Clock::time_point deadline) {
            if (m_connection.wait(deadline, std::nullopt) == Connection::Wait::TimedOut) return false;
            m_connection.read_input();
            return true;
        });
    }

    // A window the server refused to create, or requests on their way to a window that another
    // client destroyed: the program goes on, and a refused window goes as a destroyed one does.
    bool is_window_error(const XErrorEvent& error) {
        if (m_windows.refuse_creation(error.serial)) return true;
        return (error.error_code == BadWindow || error.error_code == BadDrawable) &&
               m_windows.could_be_gone(error.resourceid);
    }

    // Handles the events Xlib holds now and the replies come, without reading the connection; false
    // when there were none.
    bool handle_queued(BackendEvents& sink) {
        const int count = XEventsQueued(dpy(), QueuedAlready);
        for (int i = 0; i < count; ++i) {
            XEvent event;
            XNextEvent(dpy(), &event);
            if (!m_clipboard.handle(event)) m_events.handle(event, sink);
        }
        const bool replies = m_events.take_replies(sink);
        return forget_refused(sink) || replies || count > 0;
    }

    bool forget_refused(BackendEvents& sink) {
        const std::vector<NativeId> refused = m_windows.take_refused();
        for (const NativeId id : refused) {
            std::fputs("vexmor: the X server refused to create a window\n", stderr);
            m_ahead.refused(id);
            m_windows.forget(id);
            sink.on_refused(id);
        }
        return !refused.empty();
    }

    // A look that does not wait, made before every message the window system hands out. It reads
    // the connection only when the socket holds something: a read that finds nothing is a system
    // call, and the message loop would make several for each message. Requests wait for the next
    // flush, and events that Xlib took in with a reply are handled by the next wait, which flushes
    // first.
    bool peek(BackendEvents& sink) {
        if (handle_queued(sink)) return true;
        if (!m_connection.input_pending()) return false;
        m_connection.read_input();
        return handle_queued(sink);
    }

    Connection m_connection;
    WindowHints m_hints;
    Presenter m_presenter;
    WakePipe m_wake;
    StartupNotification m_startup;
    WindowManager m_manager;
    FrameCache m_frames;
    NativeWindows m_windows;  // after everything they use, so that they go before it
    // The errors of the program's windows, which come when they come: no request waits for them.
    ErrorTrap m_window_errors;
    WorkAhead m_ahead;
    EventTranslator m_events;
    Clipboard m_clipboard;  // its window goes before the connection
    int m_scale;  // from the desktop's resources, which Xlib read when it opened the display
    std::vector<PollSource*> m_poll_sources;  // watched with the display, by the window system's wait
};

// Xlib writes to the server's socket with plain writes. Once the server has closed it (it died, or
// xkill), a write must fail so that the I/O error handler ends the process with its message,
// instead of SIGPIPE killing it without a word. A handler someone else installed stays.
void ignore_broken_pipes() {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace
}  // namespace winsys::x11

namespace winsys {

std::unique_ptr<Backend> open_platform_backend(std::string& error) {
    using namespace x11;
    StartupNotification startup = StartupNotification::from_environment();
    install_error_handlers();
    ignore_broken_pipes();
    // The keyboard extension would cost the connection round trips, for nothing: keys are looked
    // up by the first symbol of the core mapping (winsys/x11/input.h).
    XkbIgnoreExtension(True);
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        const std::string name = XDisplayName(nullptr);
        error = "cannot open display '" + name + "'";
        if (name.empty()) error += std::getenv("DISPLAY") ? " (DISPLAY is empty)" : " (DISPLAY is not set)";
        return nullptr;
    }
    std::optional<ScreenVisual> visual = ScreenVisual::open(display.get(), error);
    if (!visual) return nullptr;
    auto wake = WakePipe::create();
    if (!wake) {
        error = std::string("cannot create a pipe: ") + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<X11Backend>(std::move(display), std::move(*visual), std::move(*wake),
                                        std::move(startup));
}

}  // namespace winsys
