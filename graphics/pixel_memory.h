#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "graphics/color.h"

namespace gfx {

// Pixels in memory mapped from the system for one owner. The whole capacity is reserved at once
// and backed only where it is touched, so that a surface reserved larger than it is costs nothing
// until it grows into the room.
class PixelMemory {
public:
    PixelMemory() = default;
    // Empty when the system refuses the mapping.
    static std::optional<PixelMemory> map(std::size_t pixels);
    PixelMemory(PixelMemory&& other) noexcept;
    PixelMemory& operator=(PixelMemory&& other) noexcept;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;
    ~PixelMemory();

    Color* data() const { return m_pixels; }
    std::size_t capacity() const { return m_capacity; }
    // Gives the pages after the first `pixels` back to the system; they read as zero afterwards.
    void release_after(std::size_t pixels);

private:
    PixelMemory(void* mapping, std::size_t bytes, Color* pixels, std::size_t capacity)
        : m_mapping(mapping), m_bytes(bytes), m_pixels(pixels), m_capacity(capacity) {}

    void* m_mapping = nullptr;
    std::size_t m_bytes = 0;
    Color* m_pixels = nullptr;
    std::size_t m_capacity = 0;
};

}  // namespace gfx
