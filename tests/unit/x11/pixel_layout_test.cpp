#include "winsys/x11/pixel_layout.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace winsys::x11 {
namespace {

constexpr bool kHostMsbFirst = std::endian::native == std::endian::big;

constexpr PixelLayout kRgb32{0xFF0000, 0x00FF00, 0x0000FF, 32, false};
constexpr PixelLayout kBgr32{0x0000FF, 0x00FF00, 0xFF0000, 32, false};
constexpr PixelLayout kRgb32Msb{0xFF0000, 0x00FF00, 0x0000FF, 32, true};
constexpr PixelLayout kRgb24{0xFF0000, 0x00FF00, 0x0000FF, 24, false};
constexpr PixelLayout kBgr24{0x0000FF, 0x00FF00, 0xFF0000, 24, false};
constexpr PixelLayout kRgb565{0xF800, 0x07E0, 0x001F, 16, false};
constexpr PixelLayout kRgb565Msb{0xF800, 0x07E0, 0x001F, 16, true};
constexpr PixelLayout kRgb555{0x7C00, 0x03E0, 0x001F, 16, false};
constexpr PixelLayout kRgb30{0x3FF00000, 0x000FFC00, 0x000003FF, 32, false};

// One colour in one layout and the pixel value it must become, worked out by hand: a channel of
// n bits takes round(v * (2^n - 1) / 255), so 4 and 5 fall either side of the first 5-bit step and
// 2 and 3 either side of the first 6-bit step.
struct Case {
    const char* layout_name;
    PixelLayout layout;
    gfx::Color color;
    std::uint32_t pixel;
};

const std::vector<Case> kCases = {
    // 32 bits, the surface's own order: the value passes unchanged.
    {"rgb32", kRgb32, 0x000000, 0x000000},
    {"rgb32", kRgb32, 0xFFFFFF, 0xFFFFFF},
    {"rgb32", kRgb32, 0x123456, 0x123456},
    {"rgb32", kRgb32, 0x010203, 0x010203},
    {"rgb32", kRgb32, 0xFEFDFC, 0xFEFDFC},
    // 32 bits, red and blue swapped.
    {"bgr32", kBgr32, 0xFF0000, 0x0000FF},
    {"bgr32", kBgr32, 0x0000FF, 0xFF0000},
    {"bgr32", kBgr32, 0x00FF00, 0x00FF00},
    {"bgr32", kBgr32, 0x123456, 0x563412},
    {"bgr32", kBgr32, 0xFFFFFF, 0xFFFFFF},
    // 24 bits.
    {"rgb24", kRgb24, 0x123456, 0x123456},
    {"rgb24", kRgb24, 0xFFFFFF, 0xFFFFFF},
    {"bgr24", kBgr24, 0x123456, 0x563412},
    {"bgr24", kBgr24, 0x0000FF, 0xFF0000},
    // 16 bits, 5-6-5.
    {"565", kRgb565, 0x000000, 0x0000},
    {"565", kRgb565, 0xFFFFFF, 0xFFFF},
    {"565", kRgb565, 0xFF0000, 0xF800},
    {"565", kRgb565, 0x00FF00, 0x07E0},
    {"565", kRgb565, 0x0000FF, 0x001F},
    {"565", kRgb565, 0x808080, (16u << 11) | (32u << 5) | 16u},
    {"565", kRgb565, 0x7F7F7F, (15u << 11) | (31u << 5) | 15u},
    {"565", kRgb565, 0x040204, 0x0000},
    {"565", kRgb565, 0x050305, (1u << 11) | (1u << 5) | 1u},
    {"565", kRgb565, 0xFEFEFE, 0xFFFF},
    // 15 bits, 5-5-5, in a 16-bit pixel whose top bit stays clear.
    {"555", kRgb555, 0xFFFFFF, 0x7FFF},
    {"555", kRgb555, 0xFF0000, 0x7C00},
    {"555", kRgb555, 0x00FF00, 0x03E0},
    {"555", kRgb555, 0x0000FF, 0x001F},
    {"555", kRgb555, 0x808080, (16u << 10) | (16u << 5) | 16u},
    {"555", kRgb555, 0x050505, (1u << 10) | (1u << 5) | 1u},
    {"555", kRgb555, 0x040404, 0x0000},
    // 30 bits, 10 to a channel, which take the first step at or above v * 1023 / 255: 212 is at
    // 850.5 and takes 851, 63 is at 252.7 and takes 253.
    {"rgb30", kRgb30, 0xFFFFFF, 0x3FFFFFFF},
    {"rgb30", kRgb30, 0x000000, 0x00000000},
    {"rgb30", kRgb30, 0xD40000, 851u << 20},
    {"rgb30", kRgb30, 0x003F00, 253u << 10},
    {"rgb30", kRgb30, 0x000080, 514u},
};

// The bytes a pixel value occupies in memory, in the layout's byte order.
std::vector<std::byte> bytes_of(std::uint32_t pixel, int bytes, bool msb_first) {
    std::vector<std::byte> out;
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (msb_first ? bytes - 1 - i : i);
        out.push_back(static_cast<std::byte>(pixel >> shift));
    }
    return out;
}

std::string describe(const Case& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%s colour 0x%06X", c.layout_name, c.color);
    return text;
}

// Each case, also next to a neighbour in a row of three, and with a sentinel after the row that
// must stay untouched.
TEST(PixelLayoutTest, ConvertsEachColourToItsPixelValue) {
    constexpr std::byte kSentinel{0xA5};
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        const int bytes = c.layout.bits_per_pixel / 8;
        const std::array<gfx::Color, 3> row{0xFFFFFF, c.color, 0x000000};
        std::vector<std::byte> memory(row.size() * bytes + 1, kSentinel);
        convert_row(row, memory.data(), c.layout);

        const auto white =
            bytes_of(c.layout.red_mask | c.layout.green_mask | c.layout.blue_mask, bytes, c.layout.msb_first);
        const auto expected = bytes_of(c.pixel, bytes, c.layout.msb_first);
        EXPECT_EQ(std::vector(memory.begin(), memory.begin() + bytes), white);
        EXPECT_EQ(std::vector(memory.begin() + bytes, memory.begin() + 2 * bytes), expected);
        EXPECT_EQ(std::vector(memory.begin() + 2 * bytes, memory.end() - 1), std::vector<std::byte>(bytes));
        EXPECT_EQ(memory.back(), kSentinel) << "wrote past the row";
    }
}

TEST(PixelLayoutTest, PlacesTheBytesOfAPixelInTheLayoutsOrder) {
    struct Order {
        PixelLayout layout;
        gfx::Color color;
        std::vector<std::uint8_t> memory;
    };
    const std::vector<Order> orders = {
        {kRgb32, 0x123456, {0x56, 0x34, 0x12, 0x00}},
        {kRgb32Msb, 0x123456, {0x00, 0x12, 0x34, 0x56}},
        {kRgb24, 0x123456, {0x56, 0x34, 0x12}},
        {kRgb565, 0xFF0000, {0x00, 0xF8}},
        {kRgb565Msb, 0xFF0000, {0xF8, 0x00}},
        {kRgb565Msb, 0x0000FF, {0x00, 0x1F}},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(testing::Message() << o.layout.bits_per_pixel << " bits, msb_first " << o.layout.msb_first
                                        << ", colour 0x" << std::hex << o.color);
        std::vector<std::byte> memory(o.memory.size());
        convert_row(std::array{o.color}, memory.data(), o.layout);
        std::vector<std::byte> expected;
        for (const std::uint8_t b : o.memory) expected.push_back(std::byte{b});
        EXPECT_EQ(memory, expected);
    }
}

// Readers of a channel wider than 8 bits scale it down to 8, some rounding and some truncating
// (import, for one): either way every 8-bit value reads back unchanged.
TEST(PixelLayoutTest, AWideChannelReadsBackAsTheSameEightBitValue) {
    for (int bits = 9; bits <= 16; ++bits) {
        const std::uint32_t top = (1u << bits) - 1;
        const PixelLayout layout{top, 0, 0, 32, false};
        for (int value = 0; value <= 255; ++value) {
            std::array<std::byte, 4> memory{};
            convert_row(std::array{gfx::rgb(static_cast<std::uint8_t>(value), 0, 0)}, memory.data(), layout);
            const std::uint32_t level = std::to_integer<std::uint32_t>(memory[0]) |
                                        std::to_integer<std::uint32_t>(memory[1]) << 8 |
                                        std::to_integer<std::uint32_t>(memory[2]) << 16;
            ASSERT_EQ(level * 255 / top, static_cast<std::uint32_t>(value)) << bits << " bits, truncated";
            ASSERT_EQ((level * 255 + top / 2) / top, static_cast<std::uint32_t>(value)) << bits << " bits, rounded";
        }
    }
}

// Allocated colours: each pixel is the table's value for its colour, in the pixel size and byte
// order asked for.
TEST(PixelLayoutTest, WritesTheAllocatedPixelOfEachColour) {
    const auto allocate = [](gfx::Color c) {
        return std::optional(ColorCell{c, c == gfx::kWhite ? 0x0102u : c == gfx::kBlack ? 0x0304u : 0x0506u, c});
    };
    ColorTable table(ColorTable::Tone::Color, allocate);
    const std::array<gfx::Color, 4> row{gfx::kWhite, 0x808080, gfx::kBlack, gfx::kWhite};
    struct Target {
        PixelLayout layout;
        std::vector<std::uint8_t> memory;
    };
    const Target targets[] = {
        {{0, 0, 0, 8, false}, {0x02, 0x06, 0x04, 0x02}},
        {{0, 0, 0, 16, true}, {0x01, 0x02, 0x05, 0x06, 0x03, 0x04, 0x01, 0x02}},
        {{0, 0, 0, 32, false}, {2, 1, 0, 0, 6, 5, 0, 0, 4, 3, 0, 0, 2, 1, 0, 0}},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(testing::Message() << t.layout.bits_per_pixel << " bits");
        std::vector<std::byte> memory(t.memory.size());
        convert_row(row, memory.data(), table, t.layout);
        std::vector<std::byte> expected;
        for (const std::uint8_t b : t.memory) expected.push_back(std::byte{b});
        EXPECT_EQ(memory, expected);
    }
}

TEST(PixelLayoutTest, OnlyTheSurfacesOwnLayoutNeedsNoConversion) {
    const PixelLayout host_rgb32{0xFF0000, 0x00FF00, 0x0000FF, 32, kHostMsbFirst};
    const PixelLayout swapped_rgb32{0xFF0000, 0x00FF00, 0x0000FF, 32, !kHostMsbFirst};
    EXPECT_TRUE(matches_surface(host_rgb32));
    for (const PixelLayout& other : {swapped_rgb32, kBgr32, kRgb24, kBgr24, kRgb565, kRgb555}) {
        EXPECT_FALSE(matches_surface(other)) << other.bits_per_pixel << " bits, red mask 0x" << std::hex
                                             << other.red_mask << ", msb_first " << other.msb_first;
    }
}

}  // namespace
}  // namespace winsys::x11
