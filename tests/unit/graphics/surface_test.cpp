#include "graphics/surface.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace gfx {
namespace {

constexpr Color kFace = rgb(212, 208, 200);

// Every pixel of `within` that is not `colour` lies in exactly one part, no pixel outside
// `within` lies in any, and no two parts overlap.
void expect_exact_cover(const Surface& s, const Rect& within, Color colour, const std::vector<Rect>& parts) {
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            int covering = 0;
            for (const Rect& p : parts) covering += p.contains({x, y});
            if (!within.contains({x, y})) {
                EXPECT_EQ(covering, 0) << "pixel (" << x << "," << y << ") is outside the area";
            } else if (s.at(x, y) != colour) {
                EXPECT_EQ(covering, 1) << "pixel (" << x << "," << y << ") of another colour";
            } else {
                EXPECT_LE(covering, 1) << "pixel (" << x << "," << y << ")";
            }
        }
    }
}

std::int64_t area_of(const std::vector<Rect>& parts) {
    std::int64_t area = 0;
    for (const Rect& p : parts) area += static_cast<std::int64_t>(p.width()) * p.height();
    return area;
}

TEST(PartsUnlike, AnAreaAllOfTheColourHasNoParts) {
    const Surface s(40, 30, kFace);
    EXPECT_TRUE(parts_unlike(s, s.rect(), kFace).empty());
    EXPECT_TRUE(parts_unlike(s, {}, kFace).empty());
}

TEST(PartsUnlike, OnePixelIsOneNarrowPart) {
    Surface s(40, 30, kFace);
    s.set(17, 13, kBlack);
    const auto parts = parts_unlike(s, s.rect(), kFace);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].left, 17);
    EXPECT_EQ(parts[0].right, 18);
    EXPECT_TRUE(parts[0].contains({17, 13}));
    EXPECT_LE(parts[0].height(), 8);
}

// Two marks on the same rows: one part while the colour between them is narrow, two once it is wide.
TEST(PartsUnlike, AWideGapSplitsARowOfMarks) {
    struct Case {
        int second_x;
        std::size_t parts;
    };
    for (const Case c : {Case{10 + 31, 1}, Case{10 + 33, 2}}) {
        Surface s(100, 8, kFace);
        s.set(10, 3, kBlack);
        s.set(c.second_x, 3, kBlack);
        const auto parts = parts_unlike(s, s.rect(), kFace);
        EXPECT_EQ(parts.size(), c.parts) << "second mark at " << c.second_x;
        expect_exact_cover(s, s.rect(), kFace, parts);
    }
}

// A window's edge: the top and bottom rows whole, and each side one part from top to bottom,
// rather than a part for each band of rows.
TEST(PartsUnlike, TheSidesOfAFrameAreOnePartEach) {
    Surface s(100, 100, kFace);
    for (int i = 0; i < 100; ++i) {
        s.set(i, 0, kBlack);
        s.set(i, 99, kBlack);
        s.set(0, i, kBlack);
        s.set(99, i, kBlack);
    }
    const auto parts = parts_unlike(s, s.rect(), kFace);
    EXPECT_EQ(parts.size(), 4u);
    expect_exact_cover(s, s.rect(), kFace, parts);
    EXPECT_LT(area_of(parts), 100 * 100 / 4);
}

TEST(PartsUnlike, LooksOnlyWithinTheArea) {
    Surface s(60, 40, kFace);
    s.set(5, 5, kBlack);    // outside
    s.set(30, 20, kBlack);  // inside
    const Rect within{20, 10, 50, 35};
    const auto parts = parts_unlike(s, within, kFace);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_TRUE(parts[0].contains({30, 20}));
    expect_exact_cover(s, within, kFace, parts);
    // An area beyond the surface is cut to it.
    expect_exact_cover(s, s.rect(), kFace, parts_unlike(s, {-10, -10, 100, 100}, kFace));
}

TEST(PartsUnlike, SparseMarksOfAnySizeAreCoveredExactly) {
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round) {
        const int width = 1 + static_cast<int>(random() % 90);
        const int height = 1 + static_cast<int>(random() % 50);
        Surface s(width, height, kWhite);
        const int marks = static_cast<int>(random() % 12);
        for (int i = 0; i < marks; ++i) {
            s.set(static_cast<int>(random() % static_cast<unsigned>(width)),
                  static_cast<int>(random() % static_cast<unsigned>(height)), rgb(0, 0, static_cast<std::uint8_t>(i)));
        }
        const int left = static_cast<int>(random() % 5);
        const int top = static_cast<int>(random() % 5);
        const Rect within = Rect::from_size(left, top, width, height);
        SCOPED_TRACE("round " + std::to_string(round));
        expect_exact_cover(s, within.intersected(s.rect()), kWhite, parts_unlike(s, within, kWhite));
    }
}

}  // namespace
}  // namespace gfx
