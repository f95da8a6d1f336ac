#include "graphics/surface.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace gfx {

Surface::Surface(int width, int height, Color fill) : m_width(std::max(width, 0)), m_height(std::max(height, 0)) {
    if (!reserve(pixel_count())) throw std::bad_alloc();
    std::fill_n(data(), pixel_count(), fill);
    m_held = pixel_count();
}

Surface Surface::clone() const {
    Surface copy(m_width, m_height);
    std::copy_n(data(), pixel_count(), copy.data());
    return copy;
}

bool Surface::reserve(std::size_t pixels) {
    if (pixels <= capacity()) return true;
    if (!m_store) m_store = std::make_unique<OwnPixels>();
    if (!m_store->reserve(pixels)) return false;
    m_held = 0;  // fresh memory is untouched
    return true;
}

void Surface::adopt(std::unique_ptr<PixelStore> store) {
    m_store = std::move(store);
    if (pixel_count() > capacity()) m_width = m_height = 0;  // every pixel lies in memory
    m_held = pixel_count();
}

bool Surface::resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!reserve(count)) return false;
    if (m_held > kKeptCapacity && count < m_held / 4) {
        // Well below what it has touched: a drag's to and fro keeps the memory, and a window made
        // small after being large does not go on holding it.
        m_store->release_after(count);
        m_held = count;
    }
    if (count > m_held) m_store->populate(m_held, count);
    m_held = std::max(m_held, count);
    m_width = width;
    m_height = height;
    return true;
}

std::size_t grown_capacity(std::size_t reserved, std::size_t wanted, std::size_t step) {
    if (wanted <= reserved) return reserved;
    if (step == 0 || wanted > SIZE_MAX - step) return wanted;
    return (wanted + step - 1) / step * step;
}

}  // namespace gfx
