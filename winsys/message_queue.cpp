// The message queue, dispatch, default processing and the translation of native input.

#include <cstdlib>
#include <span>
#include <utility>

#include "winsys/window_records.h"

namespace winsys {

namespace {

// What the user does to a window: a disabled window gets none of it.
bool is_input(UINT message) {
    return (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) ||
           (message >= WM_KEYDOWN && message <= WM_KEYUP) ||
           (message >= WM_NCLBUTTONDOWN && message <= WM_NCLBUTTONDBLCLK) || message == WM_SYSCOMMAND;
}

UINT key_flags(const InputState& s) {
    return (s.left ? MK_LBUTTON : 0) | (s.right ? MK_RBUTTON : 0) | (s.middle ? MK_MBUTTON : 0) |
           (s.shift ? MK_SHIFT : 0) | (s.control ? MK_CONTROL : 0);
}

UINT button_flag(MouseButton b) {
    switch (b) {
    case MouseButton::Left: return MK_LBUTTON;
    case MouseButton::Middle: return MK_MBUTTON;
    case MouseButton::Right: return MK_RBUTTON;
    }
    return 0;
}

// WM_xBUTTONDOWN; up and double click follow it.
UINT button_down_message(MouseButton b) {
    switch (b) {
    case MouseButton::Left: return WM_LBUTTONDOWN;
    case MouseButton::Middle: return WM_MBUTTONDOWN;
    case MouseButton::Right: return WM_RBUTTONDOWN;
    }
    return WM_LBUTTONDOWN;
}

UINT virtual_key(Key key) {
    switch (key) {
    case Key::Enter: return VK_RETURN;
    case Key::Escape: return VK_ESCAPE;
    case Key::Space: return VK_SPACE;
    case Key::Tab: return VK_TAB;
    case Key::C: return VK_C;
    case Key::Insert: return VK_INSERT;
    case Key::Other: return 0;
    }
    return 0;
}

}  // namespace

LRESULT WindowSystem::SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = find(hwnd);
    if (!w) return 0;
    return w->cls->wc.lpfnWndProc(*this, hwnd, message, wParam, lParam);
}

BOOL WindowSystem::PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return post(QueuedMessage{MSG{hwnd, message, wParam, lParam}, std::nullopt});
}

void WindowSystem::post_input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const InputState& keys) {
    post(QueuedMessage{MSG{hwnd, message, wParam, lParam}, keys});
}

BOOL WindowSystem::post(const QueuedMessage& queued) {
    if (queued.hwnd != HWND{} && !find(queued.hwnd)) return fail("no such window");
    // A newer pointer position replaces one still waiting, so motion never floods the queue.
    if (queued.message == WM_MOUSEMOVE && !m_queue.empty() && m_queue.back().message == WM_MOUSEMOVE &&
        m_queue.back().hwnd == queued.hwnd) {
        m_queue.back() = queued;
        return TRUE;
    }
    m_queue.push_back(queued);
    return TRUE;
}

SHORT WindowSystem::GetKeyState(int virtualKey) const {
    constexpr SHORT kDown = static_cast<SHORT>(0x8000);
    switch (static_cast<UINT>(virtualKey)) {
    case VK_SHIFT: return m_keys.shift ? kDown : SHORT{0};
    case VK_CONTROL: return m_keys.control ? kDown : SHORT{0};
    default: return 0;
    }
}

void WindowSystem::PostQuitMessage(int exitCode) {
    m_quit_posted = true;
    m_quit_code = exitCode;
}

bool WindowSystem::input_is_blocked(const MSG& msg) const {
    if (!is_input(msg.message)) return false;
    const Window* w = find(msg.hwnd);
    return !w || !w->enabled;
}

// Queued messages first, then the quit, then paints, as the display expects of a desktop client.
bool WindowSystem::retrieve(MSG& msg, bool remove) {
    m_backend->dispatch_events(*this, std::chrono::milliseconds(0));
    while (!m_queue.empty()) {
        if (input_is_blocked(m_queue.front())) {
            m_queue.pop_front();  // input that reached a disabled window is never replayed
            continue;
        }
        msg = m_queue.front();
        if (remove) {
            if (m_queue.front().keys) m_keys = *m_queue.front().keys;
            m_queue.pop_front();
        }
        return true;
    }
    if (m_quit_posted) {
        msg = MSG{HWND{}, WM_QUIT, static_cast<WPARAM>(m_quit_code), 0};
        if (remove) m_quit_posted = false;
        return true;
    }
    return next_paint(msg);
}

// What the display exposed is on screen, whatever state the window is believed to be in: others
// may write a state that is not so. Otherwise a minimised or hidden window waits to be shown.
bool WindowSystem::paint_due(const Window& w) const {
    return !w.update.empty() && (w.exposed || (w.visible && w.state != ShowState::Minimized));
}

bool WindowSystem::next_paint(MSG& msg) const {
    for (const auto& [id, w] : m_windows) {
        if (paint_due(*w)) {
            msg = MSG{w->handle, WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

BOOL WindowSystem::GetMessage(MSG& msg) {
    while (!retrieve(msg, true)) wait_for_events();
    return msg.message != WM_QUIT;
}

// The program is idle once nothing has happened for a while after its first frame: then the
// accessibility's check starts, and the backend readies, a piece at a time for as long as nothing
// happens, what would otherwise be done between a press and the box it opens. Events start the
// count again.
void WindowSystem::wait_for_events() {
    constexpr auto kIdleBeforeWorkingAhead = std::chrono::milliseconds(20);
    watch_accessibility();
    if (!m_first_frame_out || m_nothing_ahead) {
        m_backend->dispatch_events(*this, std::nullopt);
        m_nothing_ahead = m_working_ahead = false;
        return;
    }
    const auto idle = m_working_ahead ? std::chrono::milliseconds(0) : kIdleBeforeWorkingAhead;
    m_working_ahead = !m_backend->dispatch_events(*this, idle);
    if (!m_working_ahead) return;
    start_accessibility();
    m_nothing_ahead = !m_backend->work_ahead();
}

BOOL WindowSystem::PeekMessage(MSG& msg, UINT removeFlag) { return retrieve(msg, removeFlag == PM_REMOVE); }

LRESULT WindowSystem::DispatchMessage(const MSG& msg) {
    if (msg.message == WM_QUIT) return 0;
    return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

LRESULT WindowSystem::DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) SendMessage(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (BeginPaint(hwnd, ps) != HDC{}) EndPaint(hwnd, ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        const Window* w = find(hwnd);
        if (!w || w->cls->wc.hbrBackground <= 0) return 0;
        RECT client;
        GetClientRect(hwnd, client);
        FillRect(static_cast<HDC>(wParam), client, GetSysColor(w->cls->wc.hbrBackground - 1));
        return 1;
    }
    default: return 0;
    }
}

// Native events become queued messages. Input for a disabled window brings its box to the front.

void WindowSystem::on_close_request(NativeId id) {
    Window* w = find_native(id);
    if (!w) return;
    if (!w->enabled) {
        if (HWND popup = GetEnabledPopup(w->handle); popup != HWND{}) SetActiveWindow(popup);
        return;
    }
    // The close box is a system command; its default processing asks the window to close.
    PostMessage(w->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void WindowSystem::on_button(NativeId id, MouseButton button, bool pressed, gfx::Point at, InputState state,
                             std::uint32_t time_ms) {
    Window* w = find_native(id);
    if (!w) return;
    if (!w->enabled) {
        if (HWND popup = GetEnabledPopup(w->handle); pressed && popup != HWND{}) SetActiveWindow(popup);
        return;
    }
    UINT flags = key_flags(state);
    flags = pressed ? (flags | button_flag(button)) : (flags & ~button_flag(button));

    gfx::Rect client = client_area(*w);
    // A button pressed in the client area holds the pointer there until it is released, wherever
    // the release happens, as the display's implicit grab does.
    bool held_from_client = !pressed && m_client_press && m_client_press->hwnd == w->handle &&
                            m_client_press->button == button;
    if (!pressed) m_client_press.reset();
    if (!client.contains(at) && !held_from_client) {
        // The client edge is the only non-client area the program sees; the manager's frame is its own.
        if (button != MouseButton::Left) return;
        m_last_press.reset();
        POINT screen =
            m_scale.to_program(POINT{w->outer.left + w->frame.left + at.x, w->outer.top + w->frame.top + at.y});
        PostMessage(w->handle, pressed ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, HTBORDER,
                    MAKELPARAM_POINT(screen.x, screen.y));
        return;
    }
    POINT point = m_scale.to_program(POINT{at.x - client.left, at.y - client.top});
    UINT message = button_down_message(button) + (pressed ? 0 : 1);
    if (pressed) {
        // The platform's double-click distance is the display's, so it is measured in its pixels.
        bool is_double = (w->cls->wc.style & CS_DBLCLKS) && m_last_press && !m_last_press->was_double &&
                         m_last_press->hwnd == w->handle && m_last_press->button == button &&
                         time_ms - m_last_press->time <= static_cast<std::uint32_t>(m_backend->double_click_time().count()) &&
                         std::abs(at.x - m_last_press->at.x) <= m_backend->double_click_distance() &&
                         std::abs(at.y - m_last_press->at.y) <= m_backend->double_click_distance();
        if (is_double) message = button_down_message(button) + 2;
        m_last_press = LastPress{w->handle, button, at, time_ms, is_double};
        m_client_press = ClientPress{w->handle, button};
    }
    post_input(w->handle, message, flags, MAKELPARAM_POINT(point.x, point.y), state);
}

void WindowSystem::on_motion(NativeId id, gfx::Point at, InputState state) {
    Window* w = find_native(id);
    if (!w || !w->enabled) return;
    gfx::Rect client = client_area(*w);
    if (!client.contains(at)) return;
    POINT point = m_scale.to_program(POINT{at.x - client.left, at.y - client.top});
    post_input(w->handle, WM_MOUSEMOVE, key_flags(state), MAKELPARAM_POINT(point.x, point.y), state);
}

void WindowSystem::on_key(NativeId id, Key key, bool pressed, InputState state) {
    Window* w = find_native(id);
    if (!w || !w->enabled) return;
    if (UINT vk = virtual_key(key)) post_input(w->handle, pressed ? WM_KEYDOWN : WM_KEYUP, vk, 0, state);
}

void WindowSystem::on_focus(NativeId id, bool focused) {
    Window* w = find_native(id);
    if (!w) return;
    w->focused = focused;
    tell_accessibility(*w);
    PostMessage(w->handle, focused ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

void WindowSystem::on_expose(NativeId id, const gfx::Rect& area) {
    Window* w = find_native(id);
    if (!w) return;
    gfx::Rect exposed = area.intersected(w->bounds());
    if (exposed.empty()) return;
    // A window painted before the display had it on screen appears with that paint, as it would
    // where showing a window is immediate; later exposures are painted again.
    if (std::exchange(w->unshown_picture, false) && w->update.empty() && present(*w, std::span(&exposed, 1))) return;
    w->update.unite(exposed);
    w->erase = true;
    w->exposed = true;
}

void WindowSystem::on_configure(NativeId id, const gfx::Rect& native, const Insets& frame) {
    if (Window* w = find_native(id)) apply_native_geometry(*w, native, frame);
}

// The window's own destroy path runs, with its messages, but the backend is not asked about the
// native window again. A loop that runs until the window is gone, as a box's does, is waiting for
// a message: one with no window has it look again.
void WindowSystem::on_destroyed(NativeId id) {
    Window* w = find_native(id);
    if (!w) return;
    w->native = 0;
    DestroyWindow(w->handle);
    PostMessage(HWND{}, WM_NULL, 0, 0);
}

// A window without an owner is the program's own; without it the program cannot go on, and its
// exit status says that it failed, whatever the window's destruction posted.
void WindowSystem::on_refused(NativeId id) {
    const Window* w = find_native(id);
    if (!w) return;
    const bool owned = w->owner != HWND{};
    on_destroyed(id);
    if (!owned) PostQuitMessage(1);
}

void WindowSystem::on_state(NativeId id, ShowState state) {
    Window* w = find_native(id);
    if (!w) return;
    bool restored = w->state == ShowState::Minimized && state != ShowState::Minimized;
    w->state = state;
    if (restored) invalidate_all(*w);
}

}  // namespace winsys
