#pragma once

#include <cstddef>
#include <span>

#include "graphics/color.h"
#include "graphics/geometry.h"
#include "graphics/pixel_memory.h"

namespace gfx {

// A 32-bit pixel buffer, rows top to bottom, stride == width. Move-only: copies are explicit.
class Surface {
public:
    // Memory a surface has touched up to this many pixels, a full-HD window's, is kept whatever
    // size the surface takes; more is given back when the surface becomes small.
    static constexpr std::size_t kKeptCapacity = std::size_t{1920} * 1080;

    Surface() = default;
    Surface(int width, int height, Color fill = kBlack);
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Surface clone() const;
    // Makes room for `pixels` without touching it, so that later resizes within it move no memory.
    // The content afterwards is unspecified. When the memory cannot be had it returns false and
    // the surface keeps its memory, size and pixels.
    [[nodiscard]] bool reserve(std::size_t pixels);
    // Changes the size; the content afterwards is unspecified (every resize is repainted). When
    // the memory cannot be had it returns false and the surface keeps its size and pixels. A size
    // well below what the surface has touched gives that memory back.
    [[nodiscard]] bool resize(int width, int height);
    // Keeps the pixels in `store` from now on, at the size it has; the content is unspecified.
    void adopt(std::unique_ptr<PixelStore> store);
    // To be called before the pixels are written (painting): waits for a reader of lent memory.
    void before_write() {
        if (m_store) m_store->before_write();
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect rect() const { return {0, 0, m_width, m_height}; }

    Color at(int x, int y) const { return data()[index(x, y)]; }
    void set(int x, int y, Color c) { data()[index(x, y)] = c; }
    Color* row(int y) { return data() + index(0, y); }
    const Color* row(int y) const { return data() + index(0, y); }
    std::span<const Color> pixels() const { return {data(), pixel_count()}; }
    // Pixels it can hold without allocating: a resize within them moves no memory.
    std::size_t capacity() const { return m_store ? m_store->capacity() : 0; }
    // Whether its pixels are in memory of the process's own, not lent.
    bool holds_own_memory() const { return !m_store || dynamic_cast<const OwnPixels*>(m_store.get()); }
    // Pixels of memory it has touched and holds: the most it has held since it last gave memory back.
    std::size_t held() const { return m_held; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }
    std::size_t pixel_count() const { return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height); }
    Color* data() const { return m_store ? m_store->data() : nullptr; }

    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<PixelStore> m_store;  // none until the surface first holds a pixel
    std::size_t m_held = 0;
};

// The room to reserve for `wanted` pixels (or bytes) when `reserved` are: as it is when that
// suffices, else `wanted` rounded up to whole steps, so that a window growing step by step, as in a
// drag, grows into the room instead of moving at every step. A step of 0 reserves what is wanted.
std::size_t grown_capacity(std::size_t reserved, std::size_t wanted, std::size_t step);

}  // namespace gfx
