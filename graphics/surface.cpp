#include "graphics/surface.h"

#include <algorithm>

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

void Surface::resize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.resize(pixel_count(m_width, m_height));
}

}  // namespace gfx
