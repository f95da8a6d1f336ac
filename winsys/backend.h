#pragma once

// The interface between the window system and a display backend (X11 or headless). The window
// system owns every window's state and surface; a backend owns native top-level windows, turns
// native events into calls on BackendEvents and presents painted pixels. This header is the whole
// seam: nothing above it includes a backend's own headers. Every position, size and frame on it is
// in the display's own pixels; the window system turns them into the program's (device_scale.h).

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graphics/geometry.h"
#include "graphics/surface.h"

namespace winsys {

// A backend's id for one of its native windows; 0 is none.
using NativeId = std::uint64_t;

// The most device pixels a program pixel takes in each direction.
inline constexpr int kMaxDeviceScale = 3;

// The window manager's frame around a native window, in pixels.
struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend constexpr bool operator==(const Insets&, const Insets&) = default;
};

enum class WindowRole { TopLevel, Dialog };
enum class ShowState { Normal, Minimized, Maximized };

struct NativeWindowDescription {
    std::string title;     // 8-bit Windows-1252 text; the backend converts it for the display
    std::string app_name;  // the application name, for the window's identity (WM_CLASS)
    gfx::Rect outer;       // wanted outer bounds on the screen, the window manager's frame included
    WindowRole role = WindowRole::TopLevel;
    NativeId owner = 0;    // a dialog's owner: transient-for, centred on it
    bool resizable = true;
    bool minimize_box = true;
    bool maximize_box = true;
};

enum class MouseButton { Left, Middle, Right };

// Keyboard and button state at the time of an input event.
struct InputState {
    bool shift = false;
    bool control = false;
    bool left = false;
    bool middle = false;
    bool right = false;
};

enum class Key { Other, Enter, Escape, Space, Tab, C, Insert };

// Native events, reported by Backend::dispatch_events. Positions are in native-window
// coordinates: (0, 0) is the top-left pixel of the window's surface, inside the manager's frame.
class BackendEvents {
public:
    virtual void on_expose(NativeId id, const gfx::Rect& area) = 0;
    // The native window now lies at `native` (screen coordinates, frame excluded) inside a frame
    // of `frame` (all zero without a window manager).
    virtual void on_configure(NativeId id, const gfx::Rect& native, const Insets& frame) = 0;
    virtual void on_state(NativeId id, ShowState state) = 0;
    virtual void on_close_request(NativeId id) = 0;
    virtual void on_button(NativeId id, MouseButton button, bool pressed, gfx::Point at, InputState state,
                           std::uint32_t time_ms) = 0;
    virtual void on_motion(NativeId id, gfx::Point at, InputState state) = 0;
    virtual void on_key(NativeId id, Key key, bool pressed, InputState state) = 0;
    virtual void on_focus(NativeId id, bool focused) = 0;
    // Someone else destroyed the native window. The backend has forgotten it: no call names it again.
    virtual void on_destroyed(NativeId id) = 0;
    // The display refused to make the native window, whose creation is not awaited. The backend
    // has forgotten it, as one destroyed.
    virtual void on_refused(NativeId id) = 0;

protected:
    ~BackendEvents() = default;
};

// Descriptors beyond the display's that the backend's one wait also watches, as a connection to
// a bus does. Every prepare is followed by one dispatch, after the wait, with the entries prepare
// added (their revents filled in, all zero when the wait timed out).
class PollSource {
public:
    // Adds the descriptors to watch, and lowers `timeout_ms` (-1: none) when the source must be
    // looked at sooner.
    virtual void prepare(std::vector<pollfd>& fds, int& timeout_ms) = 0;
    // True when what it handled may concern the window system, which then looks again.
    virtual bool dispatch(std::span<const pollfd> fds) = 0;

protected:
    ~PollSource() = default;
};

// Lowers a wait's timeout (-1: none) to a source's (-1: none).
inline void lower_timeout(int& timeout_ms, int source_ms) {
    if (source_ms >= 0 && (timeout_ms < 0 || source_ms < timeout_ms)) timeout_ms = source_ms;
}

class Backend {
public:
    virtual ~Backend() = default;

    // Creates an unmapped native window. Returns 0 on failure. The window manager may still be
    // working out its frame when this returns.
    virtual NativeId create_window(const NativeWindowDescription& description) = 0;
    virtual void destroy_window(NativeId id) = 0;
    // The frame the window manager will put around the window, known before mapping; waits for
    // the manager's answer if it is still due.
    virtual Insets frame_extents(NativeId id) = 0;
    // Places the window so that its frame's outer bounds are `outer` (screen coordinates).
    virtual void set_outer_bounds(NativeId id, const gfx::Rect& outer) = 0;
    virtual void set_title(NativeId id, const std::string& title) = 0;
    // Maps the window in the given state; the normal placement stays as set, so restoring gives it back.
    virtual void show(NativeId id, ShowState state) = 0;
    virtual void hide(NativeId id) = 0;
    // Raises the window and gives it the input focus.
    virtual void activate(NativeId id) = 0;
    // Copies the given rectangles of the surface (native-window coordinates) to the screen. False
    // when they cannot show, as on a window that is not mapped yet.
    virtual bool present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) = 0;

    virtual gfx::Size screen_size() const = 0;
    virtual bool has_window_manager() const = 0;
    // How many device pixels, 1 to kMaxDeviceScale in each direction, the desktop shows for each
    // of the program's pixels, as its own setting for high-density screens asks.
    virtual int device_scale() const { return 1; }
    // The platform's double-click time and the distance within which a second press is a double click.
    virtual std::chrono::milliseconds double_click_time() const { return std::chrono::milliseconds(500); }
    virtual int double_click_distance() const { return 4; }

    // Reports pending native events. When none is pending, waits for one first, up to `timeout`
    // (forever without one). Returns false when the wait timed out with nothing to report.
    virtual bool dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) = 0;
    // Ends a blocking dispatch_events from inside a handler (nothing to do for most backends).
    virtual void wake() {}
    // Readies one piece of what makes later steps faster, while the program is idle; false when
    // nothing is left to ready. Nothing depends on it being done.
    virtual bool work_ahead() { return false; }
    // Puts the text (8-bit Windows-1252, as the window system holds it) on the display's clipboard,
    // where other programs paste it from, for as long as nothing else is put there.
    virtual void set_clipboard_text(std::string /*text*/) {}
    // Has the wait for events watch the source too, until it is removed. A backend without a
    // wait of its own (headless) ignores it.
    virtual void add_poll_source(PollSource& /*source*/) {}
    virtual void remove_poll_source(PollSource& /*source*/) {}
};

}  // namespace winsys
