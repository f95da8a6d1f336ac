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

// Where a surface keeps its pixels: memory of the process's own (OwnPixels), or memory a display
// lends, which it reads the pixels from without a copy.
class PixelStore {
public:
    virtual ~PixelStore() = default;

    virtual Color* data() const = 0;
    virtual std::size_t capacity() const = 0;
    // Room for `pixels`, the content not kept. False when it cannot be had; the store keeps what
    // it has then.
    [[nodiscard]] virtual bool reserve(std::size_t pixels) = 0;
    // Gives the memory after the first `pixels` back to the system.
    virtual void release_after(std::size_t pixels) = 0;
    // Called before the pixels are written: memory another reader is still reading is waited for.
    virtual void before_write() {}
};

class OwnPixels final : public PixelStore {
public:
    Color* data() const override { return m_memory.data(); }
    std::size_t capacity() const override { return m_memory.capacity(); }
    [[nodiscard]] bool reserve(std::size_t pixels) override;
    void release_after(std::size_t pixels) override { m_memory.release_after(pixels); }

private:
    PixelMemory m_memory;
};

}  // namespace gfx
