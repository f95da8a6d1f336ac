#include "graphics/pixel_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace gfx {
namespace {

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t round_up(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

std::optional<PixelMemory> PixelMemory::map(std::size_t pixels) {
    if (pixels == 0) return PixelMemory();
    if (pixels > SIZE_MAX / sizeof(Color) - page_size()) return std::nullopt;
    const std::size_t bytes = round_up(pixels * sizeof(Color), page_size());
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return std::nullopt;
    return PixelMemory(mapping, bytes, static_cast<Color*>(mapping), bytes / sizeof(Color));
}

PixelMemory::PixelMemory(PixelMemory&& other) noexcept
    : m_mapping(std::exchange(other.m_mapping, nullptr)),
      m_bytes(std::exchange(other.m_bytes, 0)),
      m_pixels(std::exchange(other.m_pixels, nullptr)),
      m_capacity(std::exchange(other.m_capacity, 0)) {}

PixelMemory& PixelMemory::operator=(PixelMemory&& other) noexcept {
    if (this != &other) {
        PixelMemory gone(std::move(*this));
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
        m_pixels = std::exchange(other.m_pixels, nullptr);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

PixelMemory::~PixelMemory() {
    if (m_mapping) munmap(m_mapping, m_bytes);
}

void PixelMemory::release_after(std::size_t pixels) {
    const std::size_t kept = round_up(pixels * sizeof(Color), page_size());
    const std::size_t held = m_capacity * sizeof(Color);
    if (kept >= held) return;
    madvise(reinterpret_cast<std::byte*>(m_pixels) + kept, held - kept, MADV_DONTNEED);
}

}  // namespace gfx
