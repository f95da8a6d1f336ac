#include "graphics/surface.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/painter.h"
#include "system_font.h"

namespace gfx {
namespace {

TEST(GrownCapacity, KeepsWhatSufficesAndElseRoundsUpToWholeSteps) {
    struct Case {
        std::size_t reserved, wanted, step, expected;
    };
    constexpr std::size_t kScreen = 1920 * 1080;
    const Case cases[] = {
        {kScreen, 1000, kScreen, kScreen},              // within: kept, however much smaller
        {kScreen, kScreen, kScreen, kScreen},           // exactly full
        {0, 1, kScreen, kScreen},                       // the first growth reserves a screen
        {kScreen, kScreen + 1, kScreen, 2 * kScreen},   // beyond a screen: whole screens
        {2 * kScreen, 5 * kScreen - 7, kScreen, 5 * kScreen},
        {10, 11, 0, 11},                                // no step: what is wanted
        {0, SIZE_MAX - 3, 16, SIZE_MAX - 3},            // no whole step fits: what is wanted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reserved << " reserved, " << c.wanted << " wanted, step " << c.step);
        EXPECT_EQ(grown_capacity(c.reserved, c.wanted, c.step), c.expected);
    }
}

// Resizes within the reserved room keep the memory where it is, and so does giving back what a
// surface made small no longer needs; the memory still in use keeps what was written to it.
TEST(SurfaceMemory, ResizesWithinTheRoomKeepTheMemoryAndGivingBackKeepsThePixelsInUse) {
    Surface s;
    ASSERT_TRUE(s.reserve(4000u * 3000u));
    ASSERT_TRUE(s.resize(3000, 2000));
    const Color* memory = s.memory();
    s.set(0, 0, 0x123456);
    ASSERT_TRUE(s.resize(3000, 2100));
    EXPECT_EQ(s.memory(), memory);
    EXPECT_EQ(s.held(), 3000u * 2100u);
    EXPECT_EQ(s.memory()[0], 0x123456u);

    ASSERT_TRUE(s.resize(300, 200));
    EXPECT_EQ(s.memory(), memory);
    EXPECT_EQ(s.held(), 300u * 200u);
    EXPECT_EQ(s.memory()[0], 0x123456u);
    s.set(299, 199, 0xABCDEF);
    EXPECT_EQ(s.at(299, 199), 0xABCDEFu);

    // Growing beyond the room moves to fresh memory.
    ASSERT_TRUE(s.resize(5000, 3000));
    EXPECT_GE(s.capacity(), 5000u * 3000u);
    s.set(4999, 2999, 0x010203);
    EXPECT_EQ(s.at(4999, 2999), 0x010203u);
}

TEST(SurfaceMemory, ACloneHasThePixelsInMemoryOfItsOwn) {
    Surface s(5, 4, 0x00FF00);
    s.set(4, 3, 0x0000FF);
    const Surface copy = s.clone();
    s.set(4, 3, 0xFF0000);
    EXPECT_EQ(copy.rect(), s.rect());
    EXPECT_EQ(copy.at(0, 0), 0x00FF00u);
    EXPECT_EQ(copy.at(4, 3), 0x0000FFu);
}

// Fills write no memory: a whole fill's colour is the backdrop, later fills are plain parts, and
// only what is drawn otherwise goes into memory.
TEST(SurfaceBackdrop, AWholeFillTouchesNoMemoryAndOnlyWhatIsDrawnOverItIsWritten) {
    Surface s;
    ASSERT_TRUE(s.resize(64, 48));
    Color* memory = s.writable(s.rect());
    std::fill_n(memory, 64 * 48, Color{0xABCDEF});
    s.fill(s.rect(), kWhite);
    EXPECT_EQ(s.backdrop(), kWhite);
    EXPECT_EQ(s.at(10, 10), kWhite);
    EXPECT_EQ(s.memory()[10 * 64 + 10], 0xABCDEFu) << "the fill wrote to memory";
    EXPECT_TRUE(s.written_part(s.rect()).empty());

    // A fill over it is a plain part of its own; a pixel drawn over that is written.
    const Rect bar{10, 10, 14, 40};
    s.fill(bar, kBlack);
    EXPECT_TRUE(s.written_part(s.rect()).empty());
    s.set(11, 20, 0x123456);
    EXPECT_EQ(s.written_part(s.rect()), Region(Rect{11, 20, 12, 21}));
    Region rest(s.rect());
    rest.subtract(bar);
    Region rest_of_bar(bar);
    rest_of_bar.subtract({11, 20, 12, 21});
    const std::vector<Surface::PlainPart> parts = s.plain_parts(s.rect());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].color, kWhite);
    EXPECT_EQ(parts[0].area, rest);
    EXPECT_EQ(parts[1].color, kBlack);
    EXPECT_EQ(parts[1].area, rest_of_bar);
    EXPECT_EQ(s.memory()[30 * 64 + 30], 0xABCDEFu) << "memory outside what was drawn was written";

    // The backdrop's colour over the bar needs no memory either.
    s.fill(bar, kWhite);
    EXPECT_TRUE(s.written_part(s.rect()).empty());
    EXPECT_EQ(s.at(11, 20), kWhite);
}

// Painting with plain parts gives the pixels that the same painting gives in memory throughout,
// to a reader of pixels and to a display that fills the plain parts and copies the rest.
// Random operations on a small surface, each painter operation among them, with random clips.
TEST(SurfaceBackdrop, PaintingOverABackdropGivesThePixelsOfPaintingInMemory) {
    const Font font = load_system_font_or_throw();
    constexpr int kWidth = 48, kHeight = 32;
    const Color palette[] = {kWhite, kBlack, rgb(200, 10, 10), rgb(10, 200, 10)};
    std::mt19937 random(20270104);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto some_rect = [&] {
        const int x = pick(kWidth + 8) - 4, y = pick(kHeight + 8) - 4;
        return Rect{x, y, x + pick(kWidth + 4), y + pick(kHeight + 4)};
    };
    const auto some_color = [&] { return palette[pick(4)]; };

    Surface lazy, flat;
    ASSERT_TRUE(lazy.resize(kWidth, kHeight));
    ASSERT_TRUE(flat.resize(kWidth, kHeight));
    const auto both = [&](const std::function<void(Surface&)>& paint) {
        paint(lazy);
        paint(flat);
        static_cast<void>(flat.pixels());  // every pixel in memory, no backdrop left
    };
    for (int step = 0; step < 600; ++step) {
        Region clip(pick(3) == 0 ? some_rect() : Rect{0, 0, kWidth, kHeight});
        if (pick(4) == 0) clip.unite(some_rect());
        const Rect r = some_rect();
        const Color c = some_color();
        const Point a{pick(kWidth), pick(kHeight)}, b{pick(kWidth), pick(kHeight)};
        const std::optional<Color> cell = pick(2) ? std::optional(kWhite) : std::nullopt;
        std::string op;
        switch (pick(8)) {
            case 0: op = "whole fill", both([&](Surface& s) { Painter(s, Region(s.rect())).fill_rect(s.rect(), c); }); break;
            case 1: op = "fill", both([&](Surface& s) { Painter(s, clip).fill_rect(r, c); }); break;
            case 2: op = "fill of most", both([&](Surface& s) { Painter(s, clip).fill_rect({1, 1, kWidth - 1, kHeight - 2}, c); }); break;
            case 3: op = "line", both([&](Surface& s) { Painter(s, clip).draw_line(a, b, c); }); break;
            case 4: op = "edge", both([&](Surface& s) { Painter(s, clip).draw_edge(r, {kBlack, kWhite, c, c}); }); break;
            case 5: op = "focus", both([&](Surface& s) { Painter(s, clip).draw_focus_rect(r); }); break;
            case 6:
                op = "text";
                both([&](Surface& s) { Painter(s, clip).draw_text(a, "Ag", font, c, cell); });
                break;
            case 7: op = "pixel", both([&](Surface& s) { s.set(a.x, a.y, c); }); break;
        }
        // What a display shows: the plain parts filled, the rest from memory.
        std::vector<Color> shown(lazy.memory(), lazy.memory() + kWidth * kHeight);
        for (const Surface::PlainPart& part : lazy.plain_parts(lazy.rect())) {
            for (const Rect& area : part.area.rects()) {
                for (int y = area.top; y < area.bottom; ++y) std::fill_n(&shown[y * kWidth + area.left], area.width(), part.color);
            }
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(lazy.at(x, y), flat.at(x, y)) << "step " << step << ", " << op << ", at " << x << "," << y;
                ASSERT_EQ(shown[y * kWidth + x], flat.at(x, y)) << "step " << step << ", " << op << ", shown at " << x << "," << y;
            }
        }
        ASSERT_TRUE(lazy.same_pixels_as(flat) && flat.same_pixels_as(lazy)) << "step " << step << ", " << op;

        // One pixel apart, in memory or in a plain part, on either side, they differ.
        Surface other = (pick(2) ? lazy : flat).clone();
        const Color was = other.at(a.x, a.y);
        if (pick(2)) {
            other.set(a.x, a.y, was ^ 1);
        } else {
            other.fill({a.x, a.y, a.x + 1, a.y + 1}, was ^ 1);
        }
        ASSERT_FALSE(other.same_pixels_as(lazy) || flat.same_pixels_as(other)) << "step " << step << ", " << op;
    }
}

}  // namespace
}  // namespace gfx
