#include "graphics/painter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace gfx {

namespace {

// Coordinates are held within this distance of the surface origin, which keeps every sum and the
// line arithmetic inside 64 bits. Rectangles clip the same either way; only a line with an end
// point that far out changes its slope.
constexpr std::int64_t kCoordinateLimit = std::int64_t{1} << 29;

int limited(std::int64_t v) { return static_cast<int>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)); }

Rect limited_rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return {limited(left), limited(top), limited(right), limited(bottom)};
}

Point to_surface(Point p, Point origin) {
    return {limited(std::int64_t{p.x} + origin.x), limited(std::int64_t{p.y} + origin.y)};
}

// Calls span(row, y, x_begin, x_end) for each row of r that lies in the clip, one clip rectangle at
// a time. The surface's bounds are checked again here: it may have been resized since the clip
// was made.
template <typename SpanFunction>
void for_each_span(Surface& target, const Region& clip, const Rect& r, SpanFunction&& span) {
    if (r.empty()) return;
    const Rect within = r.intersected(target.rect());
    const auto stride = static_cast<std::size_t>(target.width());
    for (const Rect& c : clip.rects()) {
        Rect part = c.intersected(within);
        if (part.empty()) continue;
        Color* memory = target.writable(part);
        for (int y = part.top; y < part.bottom; ++y) {
            span(memory + static_cast<std::size_t>(y) * stride, y, part.left, part.right);
        }
    }
}

// Puts the parts of area that lie in the clip into memory, ahead of writes spread over it.
void make_writable(Surface& target, const Region& clip, const Rect& area) {
    for (const Rect& c : clip.rects()) {
        if (const Rect part = c.intersected(area).intersected(target.rect()); !part.empty()) target.writable(part);
    }
}

void fill(Surface& target, const Region& clip, const Rect& r, Color c) {
    const Rect within = r.intersected(target.rect());
    if (within.empty()) return;
    for (const Rect& clip_rect : clip.rects()) target.fill(clip_rect.intersected(within), c);
}

// Pixel i of a line with n steps along its major axis is offset by round(i * minor / n) along the
// minor one, halves away from the start: the pixels Bresenham's algorithm picks, computed
// directly so a clip rectangle can start anywhere along the line.
std::int64_t minor_offset(std::int64_t i, std::int64_t minor, std::int64_t n) { return (2 * i * minor + n) / (2 * n); }

// The steps i in [0, n) at which start + step * i lies in [low, high).
std::pair<std::int64_t, std::int64_t> steps_within(std::int64_t start, int step, std::int64_t low, std::int64_t high,
                                                   std::int64_t n) {
    std::int64_t first = step > 0 ? low - start : start - high + 1;
    std::int64_t last = step > 0 ? high - start : start - low + 1;
    return {std::max<std::int64_t>(first, 0), std::min(last, n)};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

}  // namespace

Painter::Painter(Surface& target, Region clip, Point origin, int scale)
    : m_target(&target), m_clip(std::move(clip)), m_origin(origin), m_scale(std::max(scale, 1)) {
    m_clip.intersect(target.rect());
}

Rect Painter::surface_rect(const Rect& r) const {
    const std::int64_t s = m_scale;
    return limited_rect(r.left * s + m_origin.x, r.top * s + m_origin.y, r.right * s + m_origin.x,
                        r.bottom * s + m_origin.y);
}

Painter Painter::clipped(const Rect& r) const {
    return Painter(*m_target, m_clip.intersected(surface_rect(r)), m_origin, m_scale);
}

void Painter::fill_rect(const Rect& r, Color c) {
    fill(*m_target, m_clip, surface_rect(r), c);
}

void Painter::fill_region(const Region& r, Color c) {
    for (const Rect& part : r.rects()) fill(*m_target, m_clip, part, c);
}

void Painter::draw_text(Point top_left, std::string_view text, const Font& font, Color ink,
                        std::optional<Color> background) {
    draw_text_at(std::int64_t{top_left.x} * m_scale + m_origin.x, std::int64_t{top_left.y} * m_scale + m_origin.y,
                 text, font, ink, background);
}

void Painter::draw_text_in(const Rect& box, Alignment horizontal, Alignment vertical, std::string_view text,
                           const Font& font, Color ink, std::optional<Color> background) {
    const std::int64_t s = m_scale;
    const auto lay = [](Alignment alignment, std::int64_t start, std::int64_t end, std::int64_t extent) {
        return alignment == Alignment::Centre ? (start + end - extent) / 2 : start;
    };
    const std::int64_t x = lay(horizontal, box.left * s, box.right * s, font.text_width(text));
    const std::int64_t y = lay(vertical, box.top * s, box.bottom * s, font.metrics().height);
    clipped(box).draw_text_at(x + m_origin.x, y + m_origin.y, text, font, ink, background);
}

void Painter::draw_text_at(std::int64_t x, std::int64_t y, std::string_view text, const Font& font, Color ink,
                           std::optional<Color> background) {
    if (background) fill(*m_target, m_clip, limited_rect(x, y, x + font.text_width(text), y + font.metrics().height), *background);

    const Rect visible = m_clip.bounds();
    // The glyphs' pixels go into memory as one rectangle, which keeps the written part simple.
    Rect inked;
    std::int64_t pen = x;
    for (char ch : text) {
        const Glyph& g = font.glyph(static_cast<unsigned char>(ch));
        const std::int64_t gx = pen + g.left;
        const std::int64_t gy = y + g.top;
        pen += g.advance;
        const Rect box = limited_rect(gx, gy, gx + g.width, gy + g.height).intersected(visible);
        inked = inked.united(box);
    }
    make_writable(*m_target, m_clip, inked);

    pen = x;
    for (char ch : text) {
        const Glyph& g = font.glyph(static_cast<unsigned char>(ch));
        const std::int64_t gx = pen + g.left;
        const std::int64_t gy = y + g.top;
        pen += g.advance;
        Rect box = limited_rect(gx, gy, gx + g.width, gy + g.height);
        if (box.intersected(visible).empty()) continue;
        for_each_span(*m_target, m_clip, box, [&](Color* row, int py, int x0, int x1) {
            const std::uint8_t* src = g.ink.data() + (py - gy) * g.width;
            for (int px = x0; px < x1; ++px)
                if (src[px - gx]) row[px] = ink;
        });
    }
}

void Painter::draw_line(Point from, Point to, Color c) {
    if (m_scale > 1) return draw_scaled_line(from, to, c);
    const Point a = to_surface(from, m_origin);
    const Point b = to_surface(to, m_origin);
    if (a == b) return;
    if (a.y == b.y) {
        fill(*m_target, m_clip, a.x < b.x ? Rect{a.x, a.y, b.x, a.y + 1} : Rect{b.x + 1, a.y, a.x + 1, a.y + 1}, c);
        return;
    }
    if (a.x == b.x) {
        fill(*m_target, m_clip, a.y < b.y ? Rect{a.x, a.y, a.x + 1, b.y} : Rect{a.x, b.y + 1, a.x + 1, a.y + 1}, c);
        return;
    }

    const std::int64_t dx = std::abs(std::int64_t{b.x} - a.x);
    const std::int64_t dy = std::abs(std::int64_t{b.y} - a.y);
    const int sx = b.x > a.x ? 1 : -1;
    const int sy = b.y > a.y ? 1 : -1;
    const bool x_major = dx >= dy;
    const std::int64_t n = std::max(dx, dy);
    const Rect span = Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1}
                          .intersected(m_target->rect());
    for (const Rect& clip : m_clip.rects()) {
        const Rect part = clip.intersected(span);
        if (part.empty()) continue;
        auto [first, last] = x_major ? steps_within(a.x, sx, part.left, part.right, n)
                                     : steps_within(a.y, sy, part.top, part.bottom, n);
        Color* memory = m_target->writable(part);
        const auto stride = static_cast<std::size_t>(m_target->width());
        for (std::int64_t i = first; i < last; ++i) {
            const std::int64_t major = i;
            const std::int64_t minor = minor_offset(i, x_major ? dy : dx, n);
            const Point p{static_cast<int>(a.x + sx * (x_major ? major : minor)),
                          static_cast<int>(a.y + sy * (x_major ? minor : major))};
            if (part.contains(p)) memory[static_cast<std::size_t>(p.y) * stride + static_cast<std::size_t>(p.x)] = c;
        }
    }
}

// Each program unit of a line is a block of scale by scale pixels, at the place of the pixel the
// unscaled line has there; the steps whose blocks meet a clip rectangle are worked out from its
// sides in units, as draw_line does in pixels.
void Painter::draw_scaled_line(Point from, Point to, Color c) {
    if (from == to) return;
    const std::int64_t s = m_scale;
    const auto block = [&](std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
        return limited_rect(x * s + m_origin.x, y * s + m_origin.y, (x + width) * s + m_origin.x,
                            (y + height) * s + m_origin.y);
    };
    const std::int64_t ax = limited(from.x), ay = limited(from.y), bx = limited(to.x), by = limited(to.y);
    if (ay == by) {
        fill(*m_target, m_clip, ax < bx ? block(ax, ay, bx - ax, 1) : block(bx + 1, ay, ax - bx, 1), c);
        return;
    }
    if (ax == bx) {
        fill(*m_target, m_clip, ay < by ? block(ax, ay, 1, by - ay) : block(ax, by + 1, 1, ay - by), c);
        return;
    }

    const std::int64_t dx = std::abs(bx - ax);
    const std::int64_t dy = std::abs(by - ay);
    const int sx = bx > ax ? 1 : -1;
    const int sy = by > ay ? 1 : -1;
    const bool x_major = dx >= dy;
    const std::int64_t n = std::max(dx, dy);
    const Rect span = block(std::min(ax, bx), std::min(ay, by), dx + 1, dy + 1).intersected(m_target->rect());
    for (const Rect& clip : m_clip.rects()) {
        const Rect part = clip.intersected(span);
        if (part.empty()) continue;
        // The part's sides in units from the origin, outwards.
        const std::int64_t left = floor_div(part.left - m_origin.x, s), right = ceil_div(part.right - m_origin.x, s);
        const std::int64_t top = floor_div(part.top - m_origin.y, s), bottom = ceil_div(part.bottom - m_origin.y, s);
        auto [first, last] = x_major ? steps_within(ax, sx, left, right, n) : steps_within(ay, sy, top, bottom, n);
        for (std::int64_t i = first; i < last; ++i) {
            const std::int64_t minor = minor_offset(i, x_major ? dy : dx, n);
            const std::int64_t x = ax + sx * (x_major ? i : minor);
            const std::int64_t y = ay + sy * (x_major ? minor : i);
            const Rect pixel = block(x, y, 1, 1).intersected(part);
            if (!pixel.empty()) m_target->fill(pixel, c);
        }
    }
}

void Painter::draw_edge(const Rect& r, const EdgeColors& colors) { draw_edge_in_surface(surface_rect(r), colors); }

void Painter::draw_edge_in_surface(const Rect& r, const EdgeColors& colors) {
    // The top-left colour takes the top and left sides, the bottom-right colour the bottom and
    // right sides and with them the two corners where the sides meet.
    // A ring narrower than twice its width keeps to its rectangle.
    const int t = m_scale;
    auto ring = [this, t](const Rect& s, Color top_left, Color bottom_right) {
        if (s.empty()) return;
        fill(*m_target, m_clip, s.intersected({s.left, s.top, s.right - t, s.top + t}), top_left);
        fill(*m_target, m_clip, s.intersected({s.left, s.top + t, s.left + t, s.bottom - t}), top_left);
        fill(*m_target, m_clip, s.intersected({s.left, s.bottom - t, s.right, s.bottom}), bottom_right);
        fill(*m_target, m_clip, s.intersected({s.right - t, s.top, s.right, s.bottom - t}), bottom_right);
    };
    ring(r, colors.outer_top_left, colors.outer_bottom_right);
    ring(r.shrunk(t), colors.inner_top_left, colors.inner_bottom_right);
}

void Painter::draw_focus_rect(const Rect& r) {
    const Rect s = surface_rect(r);
    if (s.empty()) return;
    if (m_scale > 1) return draw_scaled_focus_rect(s);
    // The dots sit on a checkerboard in this painter's coordinates, so neighbouring focus
    // rectangles share it; each pixel of the outline is visited once, so none is inverted twice.
    const int parity = static_cast<int>((std::int64_t{m_origin.x} + m_origin.y) & 1);
    auto invert_dots = [&](Color* row, int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            if (((x + y) & 1) == parity) row[x] ^= 0xFFFFFF;
    };
    for_each_span(*m_target, m_clip, {s.left, s.top, s.right, s.top + 1}, invert_dots);
    if (s.height() > 1) for_each_span(*m_target, m_clip, {s.left, s.bottom - 1, s.right, s.bottom}, invert_dots);
    for_each_span(*m_target, m_clip, {s.left, s.top + 1, s.left + 1, s.bottom - 1}, invert_dots);
    if (s.width() > 1) for_each_span(*m_target, m_clip, {s.right - 1, s.top + 1, s.right, s.bottom - 1}, invert_dots);
}

// The checkerboard of units, each dot a block of scale by scale pixels, in bands a unit wide.
void Painter::draw_scaled_focus_rect(const Rect& s) {
    const int t = m_scale;
    auto invert_dots = [&](Color* row, int y, int x0, int x1) {
        const std::int64_t unit_y = floor_div(std::int64_t{y} - m_origin.y, t);
        for (int x = x0; x < x1; ++x)
            if (((floor_div(std::int64_t{x} - m_origin.x, t) + unit_y) & 1) == 0) row[x] ^= 0xFFFFFF;
    };
    for_each_span(*m_target, m_clip, {s.left, s.top, s.right, s.top + t}, invert_dots);
    if (s.height() > t) for_each_span(*m_target, m_clip, {s.left, s.bottom - t, s.right, s.bottom}, invert_dots);
    for_each_span(*m_target, m_clip, {s.left, s.top + t, s.left + t, s.bottom - t}, invert_dots);
    if (s.width() > t) for_each_span(*m_target, m_clip, {s.right - t, s.top + t, s.right, s.bottom - t}, invert_dots);
}

}  // namespace gfx
