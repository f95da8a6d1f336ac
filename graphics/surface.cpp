#include "graphics/surface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace gfx {
namespace {

// Rectangles of plain parts beyond which fills go into memory, which keeps the cost of keeping
// them, and of a pixel's lookup, small.
constexpr std::size_t kMostPlainRects = 32;

// The rows after the first are copied from it: memcpy keeps its speed wherever the code lands,
// where the speed of the compiler's fill loop depends on how it falls across cache lines.
void fill_rows(Color* memory, std::size_t stride, const Rect& r, Color c) {
    const auto width = static_cast<std::size_t>(r.width());
    const auto at = [&](int y) { return memory + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(r.left); };
    std::fill_n(at(r.top), width, c);
    for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(at(y), at(r.top), width * sizeof(Color));
}

std::size_t pixels_in(const Rect& r) {
    return static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
}

// Whether memory of rows `stride` pixels long holds colour c over r.
bool memory_of_color(const Color* memory, int stride, const Rect& r, Color c) {
    for (int y = r.top; y < r.bottom; ++y) {
        const Color* row = memory + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                           static_cast<std::size_t>(r.left);
        if (!std::all_of(row, row + r.width(), [c](Color p) { return p == c; })) return false;
    }
    return true;
}

}  // namespace

Surface::Surface(int width, int height, Color fill) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
    if (!reserve(pixel_count())) throw std::bad_alloc();
    make_backdrop(fill);
    m_held = pixel_count();
}

Surface Surface::clone() const {
    Surface copy(m_width, m_height);
    copy.m_backdrop = m_backdrop;
    copy.m_plain = m_plain;
    copy.m_written = m_written;
    const auto copy_rows = [&](const Rect& r) {
        for (int y = r.top; y < r.bottom; ++y) {
            std::copy_n(data() + index(r.left, y), static_cast<std::size_t>(r.width()), copy.data() + index(r.left, y));
        }
    };
    if (m_backdrop) {
        for (const Rect& r : m_written.rects()) copy_rows(r);
    } else {
        copy_rows(rect());
    }
    return copy;
}

bool Surface::reserve(std::size_t pixels) {
    if (pixels <= capacity()) return true;
    std::optional<PixelMemory> memory = PixelMemory::map(pixels);
    if (!memory) return false;
    m_memory = std::move(*memory);
    m_held = 0;  // fresh memory is untouched
    make_backdrop(kBlack);
    return true;
}

bool Surface::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!reserve(count)) return false;
    if (m_held > kKeptCapacity && count < m_held / 4) {
        // Well below what it has touched: a drag's to and fro keeps the memory, and a window made
        // small after being large does not go on holding it.
        m_memory.release_after(count);
        m_held = count;
    }
    m_held = std::max(m_held, count);
    m_width = width;
    m_height = height;
    make_backdrop(kBlack);
    return true;
}

Color Surface::at(int x, int y) const {
    if (m_backdrop && !m_written.contains({x, y})) {
        for (const PlainPart& part : m_plain) {
            if (part.area.contains({x, y})) return part.color;
        }
        return *m_backdrop;
    }
    return data()[index(x, y)];
}

void Surface::fill(const Rect& r, Color c) {
    if (r.empty()) return;
    if (r == rect()) return make_backdrop(c);
    if (m_backdrop && keep_plain(r, c)) return;
    fill_rows(writable(r), static_cast<std::size_t>(m_width), r, c);
}

bool Surface::keep_plain(const Rect& r, Color c) {
    std::size_t rects = 0;
    for (const PlainPart& part : m_plain) rects += part.area.rects().size();
    if (rects >= kMostPlainRects) return false;
    m_written.subtract(r);
    for (PlainPart& part : m_plain) part.area.subtract(r);
    if (c != *m_backdrop) {
        const auto same = std::ranges::find(m_plain, c, &PlainPart::color);
        if (same == m_plain.end()) {
            m_plain.push_back({c, Region(r)});
        } else {
            same->area.unite(r);
        }
    }
    std::erase_if(m_plain, [](const PlainPart& part) { return part.area.empty(); });
    return true;
}

Color* Surface::writable(const Rect& r) {
    const auto within = [&r](const Rect& written) { return written.intersected(r) == r; };
    if (m_backdrop && !r.empty() && std::ranges::none_of(m_written.rects(), within)) write_plain_parts(r);
    return data();
}

void Surface::write_plain_parts(const Rect& r) const {
    const auto stride = static_cast<std::size_t>(m_width);
    const Region backdrop = backdrop_part(r);
    for (const Rect& part : backdrop.rects()) fill_rows(data(), stride, part, *m_backdrop);
    for (PlainPart& plain : m_plain) {
        const Region inside = plain.area.intersected(r);
        for (const Rect& part : inside.rects()) fill_rows(data(), stride, part, plain.color);
        plain.area.subtract(r);
    }
    std::erase_if(m_plain, [](const PlainPart& part) { return part.area.empty(); });
    m_written.unite(r);
}

Region Surface::backdrop_part(const Rect& r) const {
    Region part(r);
    part.subtract(m_written);
    for (const PlainPart& plain : m_plain) part.subtract(plain.area);
    return part;
}

std::vector<Surface::PlainPart> Surface::plain_parts(const Rect& r) const {
    std::vector<PlainPart> parts;
    if (!m_backdrop) return parts;
    if (Region backdrop = backdrop_part(r); !backdrop.empty()) parts.push_back({*m_backdrop, std::move(backdrop)});
    for (const PlainPart& plain : m_plain) {
        if (Region inside = plain.area.intersected(r); !inside.empty()) parts.push_back({plain.color, std::move(inside)});
    }
    return parts;
}

Region Surface::written_part(const Rect& r) const {
    if (!m_backdrop) return Region(r);
    return m_written.intersected(r);
}

const Color* Surface::in_memory_whole() const {
    if (m_backdrop) {
        write_plain_parts(rect());
        m_backdrop.reset();
        m_written.clear();
    }
    return data();
}

// The lists' memory goes too, so that a blank surface holds no more than its pixels.
void Surface::make_backdrop(Color c) {
    m_backdrop = c;
    m_plain = {};
    m_written = {};
}

bool Surface::same_pixels_as(const Surface& other) const {
    if (rect() != other.rect()) return false;
    if (!m_backdrop) return other.matches_memory(data(), rect());
    for (const Rect& r : m_written.rects()) {
        if (!other.matches_memory(data(), r)) return false;
    }
    for (const PlainPart& part : m_plain) {
        for (const Rect& r : part.area.rects()) {
            if (!other.all_of_color(r, part.color)) return false;
        }
    }
    const Region backdrop = backdrop_part(rect());
    return std::ranges::all_of(backdrop.rects(), [&](const Rect& r) { return other.all_of_color(r, *m_backdrop); });
}

// The parts of r in memory and of other colours are disjoint, so they leave none of r to the
// backdrop exactly when their areas add up to r's; only then is the backdrop's part not worked out.
template <typename Written, typename Plain, typename Backdrop>
bool Surface::each_part(const Rect& r, Written&& written, Plain&& plain, Backdrop&& backdrop) const {
    std::size_t covered = 0;
    for (const Rect& w : m_written.rects()) {
        const Rect q = w.intersected(r);
        if (q.empty()) continue;
        if (!written(q)) return false;
        covered += pixels_in(q);
    }
    for (const PlainPart& part : m_plain) {
        for (const Rect& p : part.area.rects()) {
            const Rect q = p.intersected(r);
            if (q.empty()) continue;
            if (!plain(q, part.color)) return false;
            covered += pixels_in(q);
        }
    }
    return covered == pixels_in(r) || backdrop();
}

bool Surface::all_of_color(const Rect& r, Color c) const {
    if (!m_backdrop) return memory_of_color(data(), m_width, r, c);
    return each_part(
        r, [&](const Rect& q) { return memory_of_color(data(), m_width, q, c); },
        [&](const Rect&, Color color) { return color == c; }, [&] { return *m_backdrop == c; });
}

bool Surface::matches_memory(const Color* memory, const Rect& r) const {
    const auto same_rows = [&](const Rect& q) {
        for (int y = q.top; y < q.bottom; ++y) {
            const std::size_t at = index(q.left, y);
            if (std::memcmp(data() + at, memory + at, static_cast<std::size_t>(q.width()) * sizeof(Color)) != 0) {
                return false;
            }
        }
        return true;
    };
    if (!m_backdrop) return same_rows(r);
    const auto of_color = [&](const Rect& q, Color c) { return memory_of_color(memory, m_width, q, c); };
    return each_part(r, same_rows, of_color, [&] {
        const Region backdrop = backdrop_part(r);
        return std::ranges::all_of(backdrop.rects(), [&](const Rect& q) { return of_color(q, *m_backdrop); });
    });
}

std::size_t grown_capacity(std::size_t reserved, std::size_t wanted, std::size_t step) {
    if (wanted <= reserved) return reserved;
    if (step == 0 || wanted > SIZE_MAX - step) return wanted;
    return (wanted + step - 1) / step * step;
}

}  // namespace gfx
