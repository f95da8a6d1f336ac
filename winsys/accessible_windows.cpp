// What assistive technologies are told of the windows, once the desktop asks for it.

#include <utility>

#include "graphics/codepage.h"
#include "winsys/window_records.h"

namespace winsys {

void WindowSystem::SetAccessibility(AccessibilityFactory factory) { m_accessibility_factory = std::move(factory); }

// Made once the program is first idle after its first frame, so that nothing of it runs or is
// paged in before.
void WindowSystem::start_accessibility() {
    if (!m_accessibility_factory) return;
    m_accessibility_provider = std::exchange(m_accessibility_factory, nullptr)();
    m_accessibility_provider->start(*m_backend, m_app_name);
}

// Once the provider says the desktop asks, the implementation is loaded and told every window.
void WindowSystem::watch_accessibility() {
    if (!m_accessibility_provider || m_accessibility || !m_accessibility_provider->asked()) return;
    m_accessibility = m_accessibility_provider->load(m_app_name, *this, *m_backend);
    for (const auto& [handle, w] : m_windows) tell_accessibility(*w);
}

std::optional<AccessibleWindow> WindowSystem::describe(const Window& w) const {
    if (!w.visible || w.destroying || !w.native) return std::nullopt;
    const gfx::Point native{w.outer.left + w.frame.left, w.outer.top + w.frame.top};
    const gfx::Rect client = client_area(w).translated(native.x, native.y);
    const auto on_screen = [&](const PaintedText& t) {
        return AccessibleLabel{gfx::cp1252_to_utf8(t.text), t.area.translated(client.left, client.top)};
    };
    AccessibleWindow d;
    d.id = static_cast<AccessibleId>(w.handle);
    d.role = w.accessible_role;
    d.title = gfx::cp1252_to_utf8(w.title);
    d.extents = gfx::Rect::from_size(native.x, native.y, w.size.width, w.size.height);
    d.active = w.focused;
    d.modal = w.accessible_role == AccessibleRole::Alert;
    d.enabled = w.enabled;
    for (const PaintedText& t : w.painted_texts) d.labels.push_back(on_screen(t));
    // A box's one button holds the focus whenever the box does.
    if (w.button) {
        AccessibleLabel b = on_screen(*w.button);
        d.button = AccessibleButton{std::move(b.text), b.extents, w.focused, true};
    }
    return d;
}

void WindowSystem::tell_accessibility(const Window& w) {
    if (!m_accessibility) return;
    if (std::optional<AccessibleWindow> d = describe(w)) {
        m_accessibility->window_changed(*d);
    } else {
        m_accessibility->window_removed(static_cast<AccessibleId>(w.handle));
    }
}

// Queued as the keyboard's Enter, so that the box ends as it would on the key, on the message loop.
void WindowSystem::click(AccessibleId window) {
    const Window* w = find(HWND{window});
    if (!w || !w->button || !w->enabled) return;
    post_input(w->handle, WM_KEYDOWN, VK_RETURN, 0, InputState{});
    post_input(w->handle, WM_KEYUP, VK_RETURN, 0, InputState{});
}

}  // namespace winsys
