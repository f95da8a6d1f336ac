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
    try {
        // Below a quarter: a drag's to and fro keeps the buffer, and a window made small after
        // being large does not go on holding the large one.
        if (count < m_pixels.capacity() / 4) {
            std::vector<Color>(count).swap(m_pixels);
        } else {
            m_pixels.resize(count);  // on failure the vector is left as it was
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

}  // namespace gfx
