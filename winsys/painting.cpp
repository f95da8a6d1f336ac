// Update regions, painting and drawing on device contexts.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <span>
#include <utility>

#include "winsys/window_records.h"

namespace winsys {

void WindowSystem::invalidate_all(Window& w) {
    w.update = gfx::Region(w.bounds());
    w.erase = true;
}

BOOL WindowSystem::InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    gfx::Rect client = client_area(*w);
    gfx::Rect area = rect ? m_scale.to_device(*rect).translated(client.left, client.top).intersected(client) : client;
    if (!area.empty()) w->update.unite(area);
    w->erase = w->erase || erase;
    return TRUE;
}

BOOL WindowSystem::ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (!rect) {
        w->update.clear();
        w->exposed = false;
        return TRUE;
    }
    gfx::Rect client = client_area(*w);
    w->update.subtract(m_scale.to_device(*rect).translated(client.left, client.top));
    return TRUE;
}

BOOL WindowSystem::UpdateWindow(HWND hwnd) {
    Window* w = find(hwnd);
    if (!w) return FALSE;
    if (paint_due(*w)) SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WindowSystem::GetUpdateRect(HWND hwnd, RECT& rect) const {
    const Window* w = find(hwnd);
    if (!w) return FALSE;
    gfx::Rect client = client_area(*w);
    rect = m_scale.to_program(w->update.bounds().intersected(client).translated(-client.left, -client.top));
    return !rect.empty();
}

void WindowSystem::draw_non_client(Window& w, const gfx::Region& area) {
    if (w.client_edge() == 0) return;
    gfx::Region edge = area;
    edge.subtract(client_area(w));
    if (edge.empty()) return;
    gfx::Painter painter(sized_surface(w), edge, {}, m_scale.factor());
    painter.draw_edge_in_surface(w.bounds(), {GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DHILIGHT),
                                              GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)});
}

HDC WindowSystem::BeginPaint(HWND hwnd, PAINTSTRUCT& ps) {
    Window* w = find(hwnd);
    if (!w) {
        fail("no such window");
        return HDC{};
    }
    gfx::Region area = std::move(w->update);
    w->update.clear();
    bool erase = w->erase;
    w->erase = false;
    w->exposed = false;
    draw_non_client(*w, area);

    gfx::Rect client = client_area(*w);
    gfx::Region client_part = area.intersected(client);
    HDC hdc{m_next_dc++};
    ps.hdc = hdc;
    ps.rcPaint = m_scale.to_program(client_part.bounds().translated(-client.left, -client.top));
    auto dc = std::make_unique<DeviceContext>(
        hwnd, gfx::Painter(sized_surface(*w), client_part, {client.left, client.top}, m_scale.factor()), area);
    m_dcs.emplace(static_cast<std::uint32_t>(hdc), std::move(dc));
    // Erasing is the window procedure's to do; TRUE in fErase means it was left undone.
    ps.fErase = erase && SendMessage(hwnd, WM_ERASEBKGND, static_cast<WPARAM>(hdc), 0) == 0;
    return hdc;
}

BOOL WindowSystem::EndPaint(HWND hwnd, const PAINTSTRUCT& ps) {
    auto it = m_dcs.find(static_cast<std::uint32_t>(ps.hdc));
    if (it == m_dcs.end() || it->second->hwnd != hwnd) return FALSE;
    if (Window* w = find(hwnd); w && !it->second->painted.empty()) {
        keep_painted_texts(*w, *it->second);
        const gfx::Region& painted = it->second->painted;
        if (present(*w, painted.rects())) {
            w->unshown_picture = false;
        } else if (painted == gfx::Region(w->bounds())) {
            w->unshown_picture = true;  // a window not on screen yet: shown as it appears
        }
    }
    m_dcs.erase(it);
    return TRUE;
}

void WindowSystem::SetMaxSurfaceSide(int side) { m_max_surface_side = std::clamp(side, 1, kLargestSurfaceSide); }

// A window that is never painted never allocates a surface.
gfx::Surface& WindowSystem::sized_surface(Window& w) {
    if (w.surface.rect().size() == w.size) return w.surface;
    const bool within = w.size.width <= m_max_surface_side && w.size.height <= m_max_surface_side;
    if (within && resize_surface(w)) {
        w.surface_short = false;
        return w.surface;
    }
    // What the window does not cover goes, so that every pixel kept is painted and shown.
    const gfx::Size kept{std::min(w.surface.width(), w.size.width), std::min(w.surface.height(), w.size.height)};
    if (kept != w.surface.rect().size()) static_cast<void>(w.surface.resize(kept.width, kept.height));
    if (!w.surface_short) {
        w.surface_short = true;
        std::fprintf(stderr, "%s: no room for the pixels of a window of %d x %d; it keeps its picture of %d x %d\n",
                     m_app_name.c_str(), w.size.width, w.size.height, w.surface.width(), w.surface.height());
    }
    return w.surface;
}

// A surface that grows reserves room in steps of whole screens, which it touches only as it grows
// into them; where that room cannot be had, the size alone may still be.
bool WindowSystem::resize_surface(Window& w) {
    const gfx::Size screen = m_backend->screen_size();
    const std::size_t wanted = static_cast<std::size_t>(w.size.width) * static_cast<std::size_t>(w.size.height);
    const std::size_t step =
        static_cast<std::size_t>(std::max(screen.width, 0)) * static_cast<std::size_t>(std::max(screen.height, 0));
    static_cast<void>(w.surface.reserve(gfx::grown_capacity(w.surface.capacity(), wanted, step)));
    return w.surface.resize(w.size.width, w.size.height);
}

bool WindowSystem::present(Window& w, std::span<const gfx::Rect> rects) {
    if (!m_backend->present(w.native, sized_surface(w), rects)) return false;
    m_first_frame_out = true;
    return true;
}

WindowSystem::DeviceContext* WindowSystem::find_dc(HDC hdc) {
    auto it = m_dcs.find(static_cast<std::uint32_t>(hdc));
    if (it == m_dcs.end() || !find(it->second->hwnd)) return nullptr;
    return it->second.get();
}

BOOL WindowSystem::TextOut(HDC hdc, int x, int y, std::string_view text) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return FALSE;
    std::optional<COLORREF> background;
    if (dc->background_mode == OPAQUE) background = dc->background;
    dc->painter.draw_text({x, y}, text, system_font(), dc->text, background);
    record_text(*dc, text, m_scale.to_device(POINT{x, y}));
    return TRUE;
}

int WindowSystem::DrawText(HDC hdc, std::string_view text, RECT& rect, UINT format) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return 0;
    using gfx::Alignment;
    Alignment horizontal = (format & DT_CENTER) ? Alignment::Centre : Alignment::Start;
    Alignment vertical = ((format & DT_VCENTER) && (format & DT_SINGLELINE)) ? Alignment::Centre : Alignment::Start;
    std::optional<COLORREF> background;
    if (dc->background_mode == OPAQUE) background = dc->background;
    dc->painter.draw_text_in(rect, horizontal, vertical, text, system_font(), dc->text, background);
    // Laid out as the painter lays it, in device pixels.
    const gfx::Font& font = system_font();
    const gfx::Rect box = m_scale.to_device(rect);
    const auto lay = [](Alignment alignment, int start, int end, int extent) {
        return alignment == Alignment::Centre ? static_cast<int>((std::int64_t{start} + end - extent) / 2) : start;
    };
    record_text(*dc, text,
                {lay(horizontal, box.left, box.right, font.text_width(text)),
                 lay(vertical, box.top, box.bottom, font.metrics().height)});
    return text_extent(text).height;
}

void WindowSystem::record_text(DeviceContext& dc, std::string_view text, gfx::Point at) {
    const gfx::Font& font = system_font();
    dc.texts.push_back({std::string(text), gfx::Rect::from_size(at.x, at.y, font.text_width(text), font.metrics().height)});
}

// A paint may cover part of the window: the texts it drew there replace those it painted over.
void WindowSystem::keep_painted_texts(Window& w, const DeviceContext& dc) {
    const gfx::Rect client = client_area(w);
    const auto painted = [&](const PaintedText& t) {
        return !dc.painted.intersected(t.area.translated(client.left, client.top)).empty();
    };
    std::vector<PaintedText> kept;
    std::ranges::copy_if(w.painted_texts, std::back_inserter(kept), std::not_fn(painted));
    std::ranges::copy_if(dc.texts, std::back_inserter(kept), painted);
    if (kept == w.painted_texts) return;
    w.painted_texts = std::move(kept);
    tell_accessibility(w);
}

BOOL WindowSystem::MoveToEx(HDC hdc, int x, int y, POINT* previous) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->position;
    dc->position = {x, y};
    return TRUE;
}

BOOL WindowSystem::LineTo(HDC hdc, int x, int y) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return FALSE;
    dc->painter.draw_line(dc->position, {x, y}, dc->pen);
    dc->position = {x, y};
    return TRUE;
}

BOOL WindowSystem::GetTextExtentPoint(HDC hdc, std::string_view text, SIZE& size) {
    if (!find_dc(hdc)) return FALSE;
    size = text_extent(text);
    return TRUE;
}

SIZE WindowSystem::text_extent(std::string_view text) {
    const gfx::Font& font = system_font();
    return m_scale.to_program(SIZE{font.text_width(text), font.metrics().height});
}

BOOL WindowSystem::FillRect(HDC hdc, const RECT& rect, COLORREF color) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return FALSE;
    dc->painter.fill_rect(rect, color);
    return TRUE;
}

COLORREF WindowSystem::SetTextColor(HDC hdc, COLORREF color) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return gfx::kBlack;
    return std::exchange(dc->text, color);
}

COLORREF WindowSystem::SetBkColor(HDC hdc, COLORREF color) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return gfx::kBlack;
    return std::exchange(dc->background, color);
}

int WindowSystem::SetBkMode(HDC hdc, int mode) {
    DeviceContext* dc = find_dc(hdc);
    if (!dc) return 0;
    return std::exchange(dc->background_mode, mode);
}

}  // namespace winsys
