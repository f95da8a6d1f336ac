// The colours of an indexed or gray screen, allocated in a stand-in colormap with a few cells.

#include "winsys/x11/color_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace winsys::x11 {
namespace {

// A colormap of `room` free cells that hands out pixels 10, 11, ... and records what it is asked for.
struct FakeColormap {
    int room;
    std::vector<gfx::Color> asked;

    ColorTable::Allocate allocator() {
        return [this](gfx::Color color) -> std::optional<ColorCell> {
            asked.push_back(color);
            if (static_cast<int>(asked.size()) > room) return std::nullopt;
            return ColorCell{color, static_cast<std::uint32_t>(9 + asked.size()), color};
        };
    }
};

TEST(NearestGrayTest, KeepsBlackAndWhiteAndWeighsTheChannelsByLuma) {
    struct Case {
        gfx::Color color;
        std::uint8_t gray;
    };
    const Case cases[] = {
        {gfx::kBlack, 0},   {gfx::kWhite, 255},  {0x808080, 128}, {0xD4D0C8, 208},  // the dialog face
        {0xFF0000, 76},     {0x00FF00, 150},     {0x0000FF, 29},  {0x010101, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest_gray(c.color), gfx::rgb(c.gray, c.gray, c.gray)) << std::hex << "colour 0x" << c.color;
    }
}

// The stand-in hands out pixels in the order of asking: white 10 and black 11 as the table starts.
TEST(ColorTableTest, AllocatesEachColourOnceHoweverOftenItIsDrawn) {
    FakeColormap colormap{16, {}};
    ColorTable table(ColorTable::Tone::Color, colormap.allocator());
    ASSERT_TRUE(table.tells_black_from_white());
    std::vector<std::uint32_t> row;
    for (const gfx::Color c : {0x808080u, 0x808080u, 0xFFFFFFu, 0x808080u, 0x404040u, 0x000000u, 0x404040u}) {
        row.push_back(table.pixel(c));
    }
    EXPECT_EQ(row, (std::vector<std::uint32_t>{12, 12, 10, 12, 13, 11, 13}));
    EXPECT_EQ(colormap.asked, (std::vector<gfx::Color>{gfx::kWhite, gfx::kBlack, 0x808080, 0x404040}));
    EXPECT_EQ(table.cells().size(), 4u);
}

// Once the colormap is full, a colour takes the nearest one allocated, and is not asked for again.
TEST(ColorTableTest, AFullColormapGivesTheNearestColourAllocated) {
    FakeColormap colormap{3, {}};
    ColorTable table(ColorTable::Tone::Color, colormap.allocator());
    EXPECT_EQ(table.pixel(0x808080), 12u);
    EXPECT_EQ(table.pixel(0xA0A0A0), 12u);
    EXPECT_EQ(table.pixel(0xE0E0E0), 10u);
    EXPECT_EQ(table.pixel(0x202020), 11u);
    EXPECT_EQ(table.pixel(0xA0A0A0), 12u);
    EXPECT_EQ(colormap.asked.size(), 6u) << "white, black, the grey, then each refused colour once";
    EXPECT_EQ(table.cells().size(), 3u) << "refusals are no allocations to free";
}

// A gray screen is asked for grays: colours of one luma share one allocation.
TEST(ColorTableTest, AGrayScreenIsAskedForEachColoursGray) {
    FakeColormap colormap{16, {}};
    ColorTable table(ColorTable::Tone::Gray, colormap.allocator());
    EXPECT_EQ(table.pixel(0xD4D0C8), 12u);
    EXPECT_EQ(table.pixel(0xD0D0D0), 12u);
    EXPECT_EQ(colormap.asked, (std::vector<gfx::Color>{gfx::kWhite, gfx::kBlack, 0xD0D0D0}));
}

TEST(ColorTableTest, TellsWhenBlackAndWhiteDoNotGetTwoPixels) {
    FakeColormap empty{0, {}};
    EXPECT_FALSE(ColorTable(ColorTable::Tone::Color, empty.allocator()).tells_black_from_white());
    FakeColormap one_cell{1, {}};
    EXPECT_FALSE(ColorTable(ColorTable::Tone::Color, one_cell.allocator()).tells_black_from_white());
    // A static colormap of one entry answers every colour with it.
    const auto only_entry = [](gfx::Color c) { return std::optional(ColorCell{c, 0, gfx::kBlack}); };
    EXPECT_FALSE(ColorTable(ColorTable::Tone::Gray, only_entry).tells_black_from_white());
    FakeColormap two_cells{2, {}};
    EXPECT_TRUE(ColorTable(ColorTable::Tone::Gray, two_cells.allocator()).tells_black_from_white());
}

}  // namespace
}  // namespace winsys::x11
