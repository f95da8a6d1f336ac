#include "winsys/x11/pixel_layout.h"

#include <bit>

namespace winsys::x11 {
namespace {

// Where one colour channel goes in a pixel value, from its mask.
// An 8-bit value is scaled to the channel's width. A narrower channel takes the nearest step. A
// wider one takes the first step at or above the value's place, which reads back as the same 8-bit
// value whether the reader scales down with rounding or with truncation.
struct Channel {
    int shift;
    std::uint64_t top;    // the channel's largest value
    std::uint64_t round;  // added before dividing by 255

    explicit Channel(std::uint32_t mask)
        : shift(mask ? std::countr_zero(mask) : 0),
          top((std::uint64_t{1} << std::popcount(mask)) - 1),
          round(std::popcount(mask) > 8 ? 254 : 127) {}

    std::uint32_t place(std::uint8_t value) const {
        return static_cast<std::uint32_t>((value * top + round) / 255) << shift;
    }
};

void store(std::byte* at, std::uint32_t value, int bytes, bool msb_first) {
    for (int i = 0; i < bytes; ++i) {
        const int byte_index = msb_first ? bytes - 1 - i : i;
        at[i] = static_cast<std::byte>(value >> (8 * byte_index));
    }
}

}  // namespace

bool matches_surface(const PixelLayout& layout) {
    constexpr bool host_msb_first = std::endian::native == std::endian::big;
    return layout.red_mask == 0xFF0000 && layout.green_mask == 0x00FF00 && layout.blue_mask == 0x0000FF &&
           layout.bits_per_pixel == 32 && layout.msb_first == host_msb_first;
}

std::uint32_t pixel_value(gfx::Color c, const PixelLayout& layout) {
    return Channel(layout.red_mask).place(gfx::red(c)) | Channel(layout.green_mask).place(gfx::green(c)) |
           Channel(layout.blue_mask).place(gfx::blue(c));
}

void convert_row(std::span<const gfx::Color> pixels, std::byte* row, const PixelLayout& layout) {
    const Channel red(layout.red_mask), green(layout.green_mask), blue(layout.blue_mask);
    const int bytes = layout.bits_per_pixel / 8;
    for (const gfx::Color c : pixels) {
        store(row, red.place(gfx::red(c)) | green.place(gfx::green(c)) | blue.place(gfx::blue(c)), bytes,
              layout.msb_first);
        row += bytes;
    }
}

void convert_row(std::span<const gfx::Color> pixels, std::byte* row, ColorTable& table, const PixelLayout& layout) {
    const int bytes = layout.bits_per_pixel / 8;
    for (const gfx::Color c : pixels) {
        store(row, table.pixel(c), bytes, layout.msb_first);
        row += bytes;
    }
}

}  // namespace winsys::x11
