#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "winsys/window_records.h"

namespace winsys {

namespace {

// The classic system colours, indexed by COLOR_*.
std::vector<COLORREF> default_sys_colors() {
    std::vector<COLORREF> colors(COLOR_COUNT, gfx::rgb(192, 192, 192));
    colors[COLOR_WINDOW] = gfx::kWhite;
    colors[COLOR_WINDOWTEXT] = gfx::kBlack;
    colors[COLOR_3DFACE] = gfx::rgb(212, 208, 200);
    colors[COLOR_3DSHADOW] = gfx::rgb(128, 128, 128);
    colors[COLOR_BTNTEXT] = gfx::kBlack;
    colors[COLOR_3DHILIGHT] = gfx::kWhite;
    colors[COLOR_3DDKSHADOW] = gfx::rgb(64, 64, 64);
    colors[COLOR_3DLIGHT] = gfx::rgb(212, 208, 200);
    return colors;
}

// Sizes are kept within what a display can show, so sums of coordinates never overflow.
constexpr int kMaxExtent = 1 << 15;
int clamp_extent(int v) { return std::clamp(v, 0, kMaxExtent); }
int clamp_coordinate(int v) { return std::clamp(v, -kMaxExtent, kMaxExtent); }

// A frame comes from the backend, and so from whoever wrote it on the display: each side is kept
// within what a display can show before any sum is made with it.
Insets bounded(const Insets& frame) {
    return {clamp_extent(frame.left), clamp_extent(frame.top), clamp_extent(frame.right), clamp_extent(frame.bottom)};
}

// A rectangle from the backend keeps its size, as far as a display can show it, wherever it lies.
gfx::Rect bounded(const gfx::Rect& r) {
    const auto extent = [](int from, int to) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{to} - from, 0, kMaxExtent));
    };
    return gfx::Rect::from_size(clamp_coordinate(r.left), clamp_coordinate(r.top), extent(r.left, r.right),
                                extent(r.top, r.bottom));
}

// Both take a frame that is bounded() and a rectangle within the coordinates kept.
gfx::Rect inset(const gfx::Rect& outer, const Insets& frame) {
    return {outer.left + frame.left, outer.top + frame.top, outer.right - frame.right, outer.bottom - frame.bottom};
}

gfx::Rect outset(const gfx::Rect& native, const Insets& frame) {
    return {native.left - frame.left, native.top - frame.top, native.right + frame.right,
            native.bottom + frame.bottom};
}

gfx::Rect clamped_outer(int x, int y, int width, int height) {
    return gfx::Rect::from_size(clamp_coordinate(x), clamp_coordinate(y), clamp_extent(width), clamp_extent(height));
}

// A window is as large as the X protocol's sizes go, and at least a pixel in each direction.
gfx::Size window_size(const gfx::Rect& native) {
    return {std::clamp(native.width(), 1, kLargestSurfaceSide), std::clamp(native.height(), 1, kLargestSurfaceSide)};
}

}  // namespace

STARTUPINFO GetStartupInfo() { return {}; }

std::string GetModuleFileName() {
    std::array<char, 4096> buffer{};
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

WindowSystem::WindowSystem(std::unique_ptr<Backend> backend, gfx::Font font)
    : WindowSystem(std::move(backend), SystemFont(std::move(font))) {}

WindowSystem::WindowSystem(std::unique_ptr<Backend> backend, SystemFont font)
    : m_backend(std::move(backend)),
      m_scale(m_backend->device_scale()),
      m_font(std::move(font)),
      m_sys_colors(default_sys_colors()) {}

const gfx::Font& WindowSystem::system_font() {
    if (const gfx::Font* font = m_font.get(m_scale.factor())) return *font;
    if (!m_font_failure_reported) {
        m_font_failure_reported = true;
        std::fprintf(stderr, "%s: %s\n", m_app_name.c_str(), m_font.error().c_str());
        PostQuitMessage(1);
    }
    return m_blank_font;
}

WindowSystem::~WindowSystem() {
    // Windows still alive get their native windows back to the backend; no messages are sent.
    for (auto& [id, w] : m_windows) {
        if (w->native) m_backend->destroy_window(w->native);
    }
}

bool WindowSystem::fail(std::string why) {
    m_last_error = std::move(why);
    return false;
}

WindowSystem::Window* WindowSystem::find(HWND hwnd) {
    auto it = m_windows.find(static_cast<std::uint32_t>(hwnd));
    return it == m_windows.end() ? nullptr : it->second.get();
}

const WindowSystem::Window* WindowSystem::find(HWND hwnd) const {
    auto it = m_windows.find(static_cast<std::uint32_t>(hwnd));
    return it == m_windows.end() ? nullptr : it->second.get();
}

WindowSystem::Window* WindowSystem::find_native(NativeId id) {
    for (auto& [handle, w] : m_windows) {
        if (w->native == id) return w.get();
    }
    return nullptr;
}

BOOL WindowSystem::RegisterClass(const WNDCLASS& wc) {
    if (wc.lpszClassName.empty() || !wc.lpfnWndProc) return fail("a window class needs a name and a procedure");
    if (m_classes.contains(wc.lpszClassName)) return fail("window class '" + wc.lpszClassName + "' exists");
    m_classes.emplace(wc.lpszClassName, std::make_unique<WindowClass>(WindowClass{wc}));
    return TRUE;
}

BOOL WindowSystem::GetClassInfo(std::string_view className, WNDCLASS& wc) const {
    auto it = m_classes.find(className);
    if (it == m_classes.end()) return FALSE;
    wc = it->second->wc;
    return TRUE;
}

HWND WindowSystem::CreateWindowEx(DWORD exStyle, std::string_view className, std::string_view windowName,
                                  DWORD style, int x, int y, int width, int height, HWND parent,
                                  void* createParams) {
    auto cls = m_classes.find(className);
    if (cls == m_classes.end()) {
        fail("no window class '" + std::string(className) + "'");
        return HWND{};
    }
    if (parent != HWND{} && !find(parent)) {
        fail("the owner window does not exist");
        return HWND{};
    }

    auto w = std::make_unique<Window>();
    w->handle = HWND{m_next_window++};
    w->cls = cls->second.get();
    w->title = windowName;
    w->style = style & ~WS_VISIBLE;
    w->ex_style = exStyle;
    w->owner = parent;
    w->enabled = !(style & WS_DISABLED);

    // The system's own placement, cascading from the top-left corner of the screen.
    gfx::Size screen = m_scale.to_program(m_backend->screen_size());
    if (x == CW_USEDEFAULT) {
        int step = 26 * (m_default_placements++ % 8);
        x = y = step;
    }
    if (width == CW_USEDEFAULT) {
        // Three quarters of the screen, as far as it fits from the chosen corner.
        width = std::min(screen.width * 3 / 4, screen.width - x);
        height = std::min(screen.height * 3 / 4, screen.height - y);
    }
    x = clamp_coordinate(x);
    y = clamp_coordinate(y);
    w->outer = clamped_outer(m_scale.to_device(x), m_scale.to_device(y), m_scale.to_device(width),
                             m_scale.to_device(height));

    NativeWindowDescription description;
    description.title = w->title;
    description.outer = w->outer;
    description.role = (style & WS_POPUP) ? WindowRole::Dialog : WindowRole::TopLevel;
    if (const Window* owner = find(parent)) description.owner = owner->native;
    description.resizable = style & WS_THICKFRAME;
    description.minimize_box = style & WS_MINIMIZEBOX;
    description.maximize_box = style & WS_MAXIMIZEBOX;
    description.app_name = m_app_name;
    w->native = m_backend->create_window(description);
    if (!w->native) {
        fail("the display refused to create the window '" + w->title + "'");
        return HWND{};
    }
    w->frame = bounded(m_backend->frame_extents(w->native));
    gfx::Rect native = inset(w->outer, w->frame);
    w->size = window_size(native);
    m_backend->set_outer_bounds(w->native, w->outer);

    HWND handle = w->handle;
    m_windows.emplace(static_cast<std::uint32_t>(handle), std::move(w));

    std::string name(windowName);
    std::string class_name(className);
    CREATESTRUCT cs{createParams, parent, height, width, y, x, style, name.c_str(), class_name.c_str(), exStyle};
    auto cs_param = reinterpret_cast<LPARAM>(&cs);
    if (!SendMessage(handle, WM_NCCREATE, 0, cs_param) || SendMessage(handle, WM_CREATE, 0, cs_param) == -1) {
        DestroyWindow(handle);
        fail("the window procedure refused to create '" + name + "'");
        return HWND{};
    }
    if ((style & WS_VISIBLE) && IsWindow(handle)) ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : HWND{};
}

BOOL WindowSystem::DestroyWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return fail("no such window");
    if (w->destroying) return TRUE;
    w->destroying = true;

    // Owned windows go first, as their owner cannot outlive them.
    std::vector<HWND> owned;
    for (auto& [id, other] : m_windows) {
        if (other->owner == hwnd) owned.push_back(other->handle);
    }
    for (HWND h : owned) DestroyWindow(h);

    SendMessage(hwnd, WM_DESTROY, 0, 0);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);

    if (Window* gone = find(hwnd); gone && gone->native) m_backend->destroy_window(gone->native);
    std::erase_if(m_queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(m_dcs, [hwnd](const auto& entry) { return entry.second->hwnd == hwnd; });
    if (m_last_press && m_last_press->hwnd == hwnd) m_last_press.reset();
    if (m_client_press && m_client_press->hwnd == hwnd) m_client_press.reset();
    if (m_accessibility) m_accessibility->window_removed(static_cast<AccessibleId>(hwnd));
    m_windows.erase(static_cast<std::uint32_t>(hwnd));
    return TRUE;
}

BOOL WindowSystem::IsWindow(HWND hwnd) const { return find(hwnd) != nullptr; }

BOOL WindowSystem::MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    Window* w = find(hwnd);
    if (!w) return fail("no such window");
    set_outer(*w, m_scale.to_device(x), m_scale.to_device(y), m_scale.to_device(width), m_scale.to_device(height));
    if (repaint && w->visible) invalidate_all(*w);
    return TRUE;
}

void WindowSystem::set_outer(Window& w, int x, int y, int width, int height) {
    gfx::Rect outer = clamped_outer(x, y, width, height);
    m_backend->set_outer_bounds(w.native, outer);
    apply_native_geometry(w, inset(outer, w.frame), w.frame);
}

void WindowSystem::apply_native_geometry(Window& w, const gfx::Rect& reported, const Insets& frame) {
    const gfx::Rect native = bounded(reported);
    gfx::Size old_size = w.size;
    gfx::Size new_size = window_size(native);
    gfx::Rect old_outer = w.outer;
    w.frame = bounded(frame);
    w.outer = outset(gfx::Rect::from_size(native.left, native.top, new_size.width, new_size.height), w.frame);

    if (new_size != old_size) {
        // The surface's pixels do not survive a resize, so the whole window is painted again.
        w.size = new_size;
        w.unshown_picture = false;
        invalidate_all(w);
        SIZE client = m_scale.to_program(client_area(w).size());
        PostMessage(w.handle, WM_SIZE, 0, MAKELPARAM_POINT(client.width, client.height));
    }
    POINT corner = m_scale.to_program(POINT{w.outer.left, w.outer.top});
    if (corner != m_scale.to_program(POINT{old_outer.left, old_outer.top})) {
        PostMessage(w.handle, WM_MOVE, 0, MAKELPARAM_POINT(corner.x, corner.y));
    }
    if (w.outer != old_outer) tell_accessibility(w);
}

BOOL WindowSystem::ShowWindow(HWND hwnd, int cmdShow) {
    Window* w = find(hwnd);
    if (!w) return fail("no such window");
    bool was_visible = w->visible;
    if (cmdShow == SW_HIDE) {
        if (was_visible) m_backend->hide(w->native);
        w->visible = false;
        tell_accessibility(*w);
        return was_visible;
    }
    switch (cmdShow) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE: w->state = ShowState::Minimized; break;
    case SW_SHOWMAXIMIZED: w->state = ShowState::Maximized; break;
    default: w->state = ShowState::Normal; break;  // SW_SHOWDEFAULT behaves as SW_SHOWNORMAL here
    }
    w->visible = true;
    m_backend->show(w->native, w->state);
    invalidate_all(*w);
    tell_accessibility(*w);
    return was_visible;
}

BOOL WindowSystem::IsWindowVisible(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w && w->visible;
}

BOOL WindowSystem::IsIconic(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w && w->state == ShowState::Minimized;
}

BOOL WindowSystem::IsZoomed(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w && w->state == ShowState::Maximized;
}

BOOL WindowSystem::EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    bool was_disabled = !w->enabled;
    w->enabled = enable;
    if (was_disabled == static_cast<bool>(enable)) {
        tell_accessibility(*w);
        SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
    }
    return was_disabled;
}

BOOL WindowSystem::IsWindowEnabled(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w && w->enabled;
}

BOOL WindowSystem::SetActiveWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    m_backend->activate(w->native);
    return TRUE;
}

BOOL WindowSystem::GetWindowRect(HWND hwnd, RECT& rect) const {
    const Window* w = find(hwnd);
    if (!w) return FALSE;
    rect = m_scale.to_program(w->outer);
    return TRUE;
}

gfx::Rect WindowSystem::client_area(const Window& w) const {
    gfx::Rect r = w.bounds().shrunk(m_scale.to_device(w.client_edge()));
    return r.empty() ? gfx::Rect{r.left, r.top, r.left, r.top} : r;
}

BOOL WindowSystem::GetClientRect(HWND hwnd, RECT& rect) const {
    const Window* w = find(hwnd);
    if (!w) return FALSE;
    SIZE client = m_scale.to_program(client_area(*w).size());
    rect = {0, 0, client.width, client.height};
    return TRUE;
}

BOOL WindowSystem::SetWindowText(HWND hwnd, std::string_view text) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    w->title = text;
    m_backend->set_title(w->native, w->title);
    tell_accessibility(*w);
    return TRUE;
}

std::string WindowSystem::GetWindowText(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? w->title : std::string();
}

std::string WindowSystem::GetClassName(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? w->cls->wc.lpszClassName : std::string();
}

HWND WindowSystem::GetOwner(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? w->owner : HWND{};
}

HWND WindowSystem::GetEnabledPopup(HWND hwnd) const {
    // Handles grow, so the newest owned window is the one in front.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        const Window& w = *it->second;
        if (w.owner == hwnd && w.enabled && w.visible && !w.destroying) return w.handle;
    }
    return HWND{};
}

DWORD WindowSystem::GetStyle(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? (w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED)) : 0;
}

DWORD WindowSystem::GetExStyle(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? w->ex_style : 0;
}

void* WindowSystem::GetWindowUserData(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? w->user_data : nullptr;
}

BOOL WindowSystem::SetWindowUserData(HWND hwnd, void* data) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    w->user_data = data;
    return TRUE;
}

const gfx::Surface* WindowSystem::GetWindowSurface(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? &w->surface : nullptr;  // as last painted
}

NativeId WindowSystem::GetNativeId(HWND hwnd) const {
    const Window* w = find(hwnd);
    return w ? w->native : 0;
}

HWND WindowSystem::FromNativeId(NativeId id) const {
    for (const auto& [handle, w] : m_windows) {
        if (w->native == id) return w->handle;
    }
    return HWND{};
}

COLORREF WindowSystem::GetSysColor(int index) const {
    return index >= 0 && index < COLOR_COUNT ? m_sys_colors[static_cast<std::size_t>(index)] : gfx::kBlack;
}

void WindowSystem::SetSysColor(int index, COLORREF color) {
    if (index >= 0 && index < COLOR_COUNT) m_sys_colors[static_cast<std::size_t>(index)] = color;
}

}  // namespace winsys
