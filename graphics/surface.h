#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "graphics/color.h"
#include "graphics/geometry.h"
#include "graphics/pixel_memory.h"
#include "graphics/region.h"

namespace gfx {

// A 32-bit pixel buffer, rows top to bottom, stride == width. Move-only: copies are explicit.
//
// Fills are kept as plain parts without writing them to memory: a surface filled whole has that
// colour as its backdrop, and rectangles filled over it afterwards, such as a frame's edges, are
// plain parts of their colours. Only what is drawn otherwise, such as text, goes into memory, so a
// large window's paint touches few pages. Readers of pixels, rows and the whole see the colours
// either way; a presenter asks for the plain parts and shows them as fills.
class Surface {
public:
    // Memory a surface has touched up to this many pixels, a full-HD window's, is kept whatever
    // size the surface takes; more is given back when the surface becomes small.
    static constexpr std::size_t kKeptCapacity = std::size_t{1920} * 1080;

    Surface() = default;
    // Reserves the memory; `fill` is its backdrop.
    Surface(int width, int height, Color fill = kBlack);
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Surface clone() const;
    // Makes room for `pixels` without touching it, so that later resizes within it move no memory.
    // A surface that moves to new memory is black afterwards. When the memory cannot be had it
    // returns false and the surface keeps its memory, size and pixels.
    [[nodiscard]] bool reserve(std::size_t pixels);
    // Changes the size; the surface is black afterwards (every resize is repainted), with no
    // memory touched. When the memory cannot be had it returns false and the surface keeps its
    // size and pixels. A size well below what the surface has touched gives that memory back.
    [[nodiscard]] bool resize(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect rect() const { return {0, 0, m_width, m_height}; }

    Color at(int x, int y) const;
    void set(int x, int y, Color c) { writable({x, y, x + 1, y + 1})[index(x, y)] = c; }
    // Fills r, which lies in the surface: the whole surface becomes the backdrop, and a part
    // becomes a plain part, until there are too many of them to keep.
    void fill(const Rect& r, Color c);
    // Puts the colours of r, which lies in the surface, into memory so that its pixels may be
    // written, and returns the memory: pixel (x, y) is at [y * width() + x].
    Color* writable(const Rect& r);

    // These put the plain parts into memory first.
    const Color* row(int y) const { return in_memory_whole() + index(0, y); }
    std::span<const Color> pixels() const { return {in_memory_whole(), pixel_count()}; }

    // The backdrop's colour, if the surface has one.
    std::optional<Color> backdrop() const { return m_backdrop; }
    // The plain parts of r, one colour each, and the part of r whose pixels are in memory.
    struct PlainPart {
        Color color;
        Region area;
    };
    std::vector<PlainPart> plain_parts(const Rect& r) const;
    Region written_part(const Rect& r) const;
    // The memory as it is, which holds the surface's colours in its written part.
    const Color* memory() const { return data(); }
    // Whether the other surface has the same size and colours, compared part by part: plain parts
    // as colours, so that neither is written into memory and the work goes by what is in memory.
    bool same_pixels_as(const Surface& other) const;
    // Pixels it can hold without allocating: a resize within them moves no memory.
    std::size_t capacity() const { return m_memory.capacity(); }
    // Pixels of memory it has touched and holds: the most it has held since it last gave memory back.
    std::size_t held() const { return m_held; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }
    std::size_t pixel_count() const { return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height); }
    Color* data() const { return m_memory.data(); }
    // Writes the plain parts into memory and drops them.
    const Color* in_memory_whole() const;
    // Writes the colours of the plain parts in r into memory, which makes r part of the written part.
    void write_plain_parts(const Rect& r) const;
    // The part of r that has the backdrop's colour.
    Region backdrop_part(const Rect& r) const;
    // Fills r, which lies in the surface, as a plain part of colour c; false when there are too
    // many plain parts to keep another.
    bool keep_plain(const Rect& r, Color c);
    // Makes the whole surface the backdrop, of colour c.
    void make_backdrop(Color c);
    // Calls written(q) for each rectangle of r in memory and plain(q, colour) for each of a plain
    // part, while they return true, then backdrop() if any of r is left to the backdrop.
    template <typename Written, typename Plain, typename Backdrop>
    bool each_part(const Rect& r, Written&& written, Plain&& plain, Backdrop&& backdrop) const;
    // Whether every pixel over r, which lies in the surface, has colour c.
    bool all_of_color(const Rect& r, Color c) const;
    // Whether the pixels over r equal what `memory`, laid out as this surface's, holds there.
    bool matches_memory(const Color* memory, const Rect& r) const;

    int m_width = 0;
    int m_height = 0;
    PixelMemory m_memory;  // none until the surface first holds a pixel
    std::size_t m_held = 0;
    // Writing plain parts into memory changes no colour, so readers may do it. Without a
    // backdrop, every pixel is in memory. With one, the parts of other colours and the written
    // part are disjoint, and the backdrop lies under what is in neither.
    mutable std::optional<Color> m_backdrop;
    mutable std::vector<PlainPart> m_plain;  // of colours other than the backdrop's, one each
    mutable Region m_written;
};

// The room to reserve for `wanted` pixels (or bytes) when `reserved` are: as it is when that
// suffices, else `wanted` rounded up to whole steps, so that a window growing step by step, as in a
// drag, grows into the room instead of moving at every step. A step of 0 reserves what is wanted.
std::size_t grown_capacity(std::size_t reserved, std::size_t wanted, std::size_t step);

}  // namespace gfx
