#include "graphics/surface.h"

#include <algorithm>
#include <new>

namespace gfx {

namespace {

std::size_t pixel_count(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

}  // namespace

Surface::Surface(int width, int height, Color fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_pixels(pixel_count(m_width, m_height), fill) {}

Surface Surface::clone() const {
    Surface copy;
    copy.m_width = m_width;
    copy.m_height = m_height;
    copy.m_pixels = m_pixels;
    return copy;
}

bool Surface::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::size_t count = pixel_count(width, height);
    if (m_pixels.capacity() > kKeptCapacity && count < m_pixels.capacity() / 4) {
        // Below a quarter of a large buffer: a drag's to and fro keeps the buffer, and a window
        // made small after being large does not go on holding the large one.
        try {
            std::vector<Color>(count).swap(m_pixels);
        } catch (const std::bad_alloc&) {
            m_pixels.resize(count);  // within the capacity, which allocates nothing
        }
    } else {
        try {
            m_pixels.resize(count);
        } catch (const std::bad_alloc&) {
            return false;  // the vector keeps its size and pixels
        }
    }
    m_width = width;
    m_height = height;
    return true;
}

}  // namespace gfx
