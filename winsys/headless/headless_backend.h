#pragma once

// An in-memory display. Tests push input in with plain calls and read back what was presented.
// It behaves like a desktop with a window manager: frames of a fixed size, maximising to the
// screen and restoring to the normal placement.

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "winsys/backend.h"

namespace winsys {

// The images of windows that are gone, for the windows of displays made later. A test that makes
// display after display reuses their memory, where fresh memory would be mapped and cleared for
// every window of every display.
class SpareImages {
public:
    // An empty image that holds at least that many pixels without allocating, if one is spare.
    gfx::Surface take(gfx::Size size);
    void give(gfx::Surface image);

private:
    static constexpr std::size_t kKept = 4;
    std::vector<gfx::Surface> m_images;
};

class HeadlessBackend final : public Backend {
public:
    struct Options {
        gfx::Size screen{1280, 1024};
        bool window_manager = true;
        Insets frame{4, 23, 4, 4};     // the manager's frame, when there is one
        bool refuse_windows = false;   // create_window fails, as a display out of resources would
        bool keep_presented = true;    // copy presented pixels into each window's screen image
        // A shown window reaches the screen only at finish_map(), as under an X window manager;
        // until then presenting to it fails.
        bool late_map = false;
        int work_ahead_pieces = 0;     // pieces of work the display readies ahead when asked
        int device_scale = 1;          // the desktop's scale for high density; sizes here are the display's
        SpareImages* spare_images = nullptr;  // where windows' images come from and go back to
    };

    struct NativeWindow {
        NativeWindowDescription description;
        gfx::Rect native;          // screen coordinates, frame excluded
        gfx::Rect normal_native;   // the placement a restore gives back
        ShowState state = ShowState::Normal;
        bool mapped = false;
        bool on_screen = false;    // mapped and, with late_map, finished
        gfx::Surface screen;       // what has been presented, as large as the last surface presented
        int presents = 0;
    };

    HeadlessBackend();
    explicit HeadlessBackend(Options options);
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    // Input, as a user at the display would give it. Each is reported by the next dispatch_events.
    // A press without a time happens a second after the one before, so separate presses never
    // pair up as a double click unless double_click asks for it; a release without one happens
    // with the press before it. A time (the display's clock, in milliseconds) is when the input
    // happens, and the clock goes on from there.
    void press(NativeId id, gfx::Point at, MouseButton button = MouseButton::Left, InputState state = {},
               std::optional<std::uint32_t> time_ms = {});
    void release(NativeId id, gfx::Point at, MouseButton button = MouseButton::Left, InputState state = {},
                 std::optional<std::uint32_t> time_ms = {});
    // A press and a release, at the same time.
    void click(NativeId id, gfx::Point at, MouseButton button = MouseButton::Left,
               std::optional<std::uint32_t> time_ms = {});
    void double_click(NativeId id, gfx::Point at);  // two clicks within the double-click time
    void move_pointer(NativeId id, gfx::Point at);
    void key(NativeId id, Key key, InputState held = {});  // a press and a release, with modifiers held
    void expose(NativeId id, const gfx::Rect& area);
    // With late_map: the manager puts the shown window on screen, which exposes all of it.
    void finish_map(NativeId id);
    void request_close(NativeId id);
    // The user resizes or moves the window through its frame; a window on screen that changes size
    // is exposed whole.
    void user_configure(NativeId id, const gfx::Rect& native);
    void restore(NativeId id);
    // The window manager asks whether the program is alive (_NET_WM_PING); answered on dispatch.
    void ping(NativeId id);
    // Another client writes a show state on the window; it stays on screen as it is.
    void write_state(NativeId id, ShowState state);
    // Another client destroys the window: it is gone from the display when the event is reported.
    void destroy_from_outside(NativeId id);
    // Called when the program would wait for input; it may push more or change what the test sees.
    void set_on_idle(std::function<void()> on_idle) { m_on_idle = std::move(on_idle); }

    const NativeWindow* window(NativeId id) const;
    std::vector<NativeId> windows() const;  // in creation order
    NativeId active() const { return m_active; }
    int pongs() const { return m_pongs; }  // pings answered
    int work_ahead_asked() const { return m_work_ahead_asked; }
    // Each text put on the clipboard, oldest first.
    const std::vector<std::string>& clipboard_texts() const { return m_clipboard_texts; }
    // Calls the program made that name a window after it was destroyed from outside.
    int calls_on_destroyed() const { return m_calls_on_destroyed; }

    // Backend.
    NativeId create_window(const NativeWindowDescription& description) override;
    void destroy_window(NativeId id) override;
    Insets frame_extents(NativeId id) override;
    void set_outer_bounds(NativeId id, const gfx::Rect& outer) override;
    void set_title(NativeId id, const std::string& title) override;
    void show(NativeId id, ShowState state) override;
    void hide(NativeId id) override;
    void activate(NativeId id) override;
    bool present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) override;
    gfx::Size screen_size() const override { return m_options.screen; }
    bool has_window_manager() const override { return m_options.window_manager; }
    int device_scale() const override { return m_options.device_scale; }
    bool dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) override;
    bool work_ahead() override;
    void set_clipboard_text(std::string text) override { m_clipboard_texts.push_back(std::move(text)); }

private:
    struct Button { NativeId id; MouseButton button; bool pressed; gfx::Point at; InputState state; std::uint32_t time; };
    struct Motion { NativeId id; gfx::Point at; };
    struct KeyStroke { NativeId id; Key key; bool pressed; InputState held; };
    struct Expose { NativeId id; gfx::Rect area; };
    struct Close { NativeId id; };
    struct Configure { NativeId id; };
    struct State { NativeId id; };
    struct Ping { NativeId id; };
    struct WrittenState { NativeId id; ShowState state; };
    struct Destroyed { NativeId id; };
    using Event =
        std::variant<Button, Motion, KeyStroke, Expose, Close, Configure, State, Ping, WrittenState, Destroyed>;

    NativeWindow* find(NativeId id);
    // The window leaves the display, its image to the spare ones.
    void forget(NativeId id);
    bool size_image(NativeWindow& w, gfx::Size size);
    void expose_if_resized(const NativeWindow& w, NativeId id, gfx::Size before);
    // Counts a call about a window destroyed from outside.
    void note_call(NativeId id);
    Insets frame() const { return m_options.window_manager ? m_options.frame : Insets{}; }
    void deliver(BackendEvents& sink, const Event& event);

    Options m_options;
    std::map<NativeId, NativeWindow> m_windows;
    std::deque<Event> m_events;
    NativeId m_next = 1;
    NativeId m_active = 0;
    std::uint32_t m_clock = 1000;
    std::function<void()> m_on_idle;
    int m_idle_turns = 0;
    int m_pongs = 0;
    int m_work_ahead_asked = 0;
    std::vector<std::string> m_clipboard_texts;
    std::vector<NativeId> m_destroyed_outside;
    int m_calls_on_destroyed = 0;
};

}  // namespace winsys
