#pragma once

#include <span>
#include <vector>

#include "graphics/color.h"
#include "graphics/geometry.h"

namespace gfx {

// A 32-bit pixel buffer, rows top to bottom, stride == width. Move-only: copies are explicit.
class Surface {
public:
    // A buffer up to this many pixels, a full-HD window's, is kept whatever size the surface
    // takes, so that resizes reuse it; a larger one is given back when the surface becomes small.
    static constexpr std::size_t kKeptCapacity = std::size_t{1920} * 1080;

    Surface() = default;
    Surface(int width, int height, Color fill = kBlack);
    Surface(Surface&&) noexcept = default;
    Surface& operator=(Surface&&) noexcept = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Surface clone() const;
    // Changes the size; the content afterwards is unspecified (every resize is repainted). When
    // the memory cannot be had it returns false and the surface keeps its size and pixels. A size
    // well below what the surface holds gives the memory back.
    [[nodiscard]] bool resize(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    Rect rect() const { return {0, 0, m_width, m_height}; }

    Color at(int x, int y) const { return m_pixels[index(x, y)]; }
    void set(int x, int y, Color c) { m_pixels[index(x, y)] = c; }
    Color* row(int y) { return m_pixels.data() + index(0, y); }
    const Color* row(int y) const { return m_pixels.data() + index(0, y); }
    std::span<const Color> pixels() const { return m_pixels; }
    // Pixels it can hold without allocating: a resize within them moves no memory.
    std::size_t capacity() const { return m_pixels.capacity(); }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x);
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<Color> m_pixels;
};

}  // namespace gfx
