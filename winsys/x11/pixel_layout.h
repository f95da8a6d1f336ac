#pragma once

// How a display stores a pixel, and the conversion of surface pixels (0x00RRGGBB) into it: by the
// channel masks of a TrueColor visual, or through the colours allocated for any other.

#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/color.h"
#include "winsys/x11/color_table.h"

namespace winsys::x11 {

struct PixelLayout {
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
    int bits_per_pixel = 0;   // 8, 16, 24 or 32
    bool msb_first = false;   // byte order of a pixel in memory
};

// True when surface pixels can be handed over as they are.
bool matches_surface(const PixelLayout& layout);

// The pixel value of a colour in the layout, by its masks.
std::uint32_t pixel_value(gfx::Color c, const PixelLayout& layout);

// Writes `pixels` into `row` in the given layout; `row` holds at least pixels.size() pixels.
void convert_row(std::span<const gfx::Color> pixels, std::byte* row, const PixelLayout& layout);

// Writes the pixel values the table gives for `pixels` into `row`, in pixels of 8, 16, 24 or 32
// bits; the layout's masks are not used.
void convert_row(std::span<const gfx::Color> pixels, std::byte* row, ColorTable& table, const PixelLayout& layout);

}  // namespace winsys::x11
