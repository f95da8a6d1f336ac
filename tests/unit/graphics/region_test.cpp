#include "graphics/region.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace gfx {
namespace {

// The rectangles of every table below lie in this square, so a bitmap of it is the ground truth.
constexpr int kLow = -4;
constexpr int kHigh = 16;
constexpr int kSide = kHigh - kLow;

class PixelSet {
public:
    bool has(int x, int y) const { return m_bits[index(x, y)]; }
    void unite(const Rect& r) { each([&](int x, int y, bool on) { return on || r.contains({x, y}); }); }
    void subtract(const Rect& r) { each([&](int x, int y, bool on) { return on && !r.contains({x, y}); }); }
    void intersect(const Rect& r) { each([&](int x, int y, bool on) { return on && r.contains({x, y}); }); }
    Rect bounds() const {
        Rect b;
        each_const([&](int x, int y) { b = b.united({x, y, x + 1, y + 1}); });
        return b;
    }

private:
    static std::size_t index(int x, int y) { return static_cast<std::size_t>((y - kLow) * kSide + (x - kLow)); }
    void each(const std::function<bool(int, int, bool)>& f) {
        for (int y = kLow; y < kHigh; ++y)
            for (int x = kLow; x < kHigh; ++x) m_bits[index(x, y)] = f(x, y, m_bits[index(x, y)]);
    }
    void each_const(const std::function<void(int, int)>& f) const {
        for (int y = kLow; y < kHigh; ++y)
            for (int x = kLow; x < kHigh; ++x)
                if (m_bits[index(x, y)]) f(x, y);
    }

    std::array<bool, kSide * kSide> m_bits{};
};

// The region's own invariants, then the same pixels as the ground truth.
void expect_matches(const Region& region, const PixelSet& expected) {
    auto rects = region.rects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        EXPECT_FALSE(rects[i].empty()) << "rectangle " << i;
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            EXPECT_TRUE(rects[i].intersected(rects[j]).empty()) << "rectangles " << i << " and " << j << " overlap";
    }
    for (int y = kLow; y < kHigh; ++y)
        for (int x = kLow; x < kHigh; ++x) ASSERT_EQ(region.contains({x, y}), expected.has(x, y)) << x << "," << y;
    EXPECT_EQ(region.bounds(), expected.bounds());
    EXPECT_EQ(region.empty(), expected.bounds().empty());
}

const std::vector<Rect> kRects = {
    {0, 0, 4, 4},     {2, 2, 6, 6},     {0, 0, 10, 10},  {4, 0, 8, 4},   {0, 4, 4, 8},   {1, 1, 3, 3},
    {-4, 3, 16, 5},   {3, -4, 5, 16},   {5, 5, 5, 9},    {6, 2, 3, 7},   {-3, -3, 0, 0}, {9, 9, 16, 16},
    {0, 0, 4, 4},     {8, 1, 12, 11},   {2, 6, 14, 7},
};

TEST(Region, PairsOfOperationsMatchThePixelSet) {
    using Step = void (*)(Region&, PixelSet&, const Rect&);
    const std::array<std::pair<const char*, Step>, 3> second_steps = {{
        {"unite", [](Region& r, PixelSet& p, const Rect& x) { r.unite(x); p.unite(x); }},
        {"subtract", [](Region& r, PixelSet& p, const Rect& x) { r.subtract(x); p.subtract(x); }},
        {"intersect", [](Region& r, PixelSet& p, const Rect& x) { r.intersect(x); p.intersect(x); }},
    }};
    for (const Rect& a : kRects)
        for (const Rect& b : kRects)
            for (const auto& [name, step] : second_steps) {
                SCOPED_TRACE(testing::Message() << "{" << a.left << "," << a.top << "," << a.right << "," << a.bottom
                                                << "} " << name << " {" << b.left << "," << b.top << "," << b.right
                                                << "," << b.bottom << "}");
                Region region(a);
                PixelSet pixels;
                pixels.unite(a);
                step(region, pixels, b);
                expect_matches(region, pixels);
            }
}

TEST(Region, LongMixedSequenceMatchesThePixelSet) {
    Region region;
    PixelSet pixels;
    std::uint32_t seed = 12345;
    auto next = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(bound));
    };
    for (int i = 0; i < 400; ++i) {
        int x = next(kSide) + kLow;
        int y = next(kSide) + kLow;
        Rect r{x, y, std::min(x + 1 + next(8), kHigh), std::min(y + 1 + next(8), kHigh)};
        switch (next(4)) {
            case 0:
            case 1: region.unite(r); pixels.unite(r); break;
            case 2:
                if (next(2) == 0) {
                    region.subtract(r);
                    pixels.subtract(r);
                } else {  // a region of two rectangles at once
                    const Rect s{r.left + 2, r.top - 1, r.right + 3, r.bottom + 1};
                    Region hole(r);
                    hole.unite(s);
                    region.subtract(hole);
                    pixels.subtract(r);
                    pixels.subtract(s);
                }
                break;
            default:
                if (next(4) == 0) {  // occasionally, so the region does not stay tiny
                    Rect big{kLow, kLow, x + 6, y + 6};
                    region.intersect(big);
                    pixels.intersect(big);
                }
        }
        SCOPED_TRACE(testing::Message() << "step " << i);
        expect_matches(region, pixels);
    }
}

TEST(Region, UnitingWhatIsAlreadyCoveredAddsNothing) {
    Region region;
    region.unite(Rect{0, 0, 10, 4});
    region.unite(Rect{0, 4, 5, 10});
    region.unite(Rect{20, 20, 30, 30});
    const std::vector<Rect> before(region.rects().begin(), region.rects().end());

    region.unite(Rect{2, 1, 8, 3});    // inside one rectangle
    region.unite(Rect{1, 2, 4, 8});    // across two
    region.unite(Rect{0, 0, 10, 4});   // the same again
    region.unite(Rect{3, 3, 3, 50});   // empty

    EXPECT_EQ(std::vector<Rect>(region.rects().begin(), region.rects().end()), before);
}

TEST(Region, UnitingACoveringRectangleLeavesOnlyIt) {
    Region region;
    region.unite(Rect{1, 1, 3, 3});
    region.unite(Rect{5, 0, 7, 9});
    region.unite(Rect{2, 6, 9, 8});
    region.unite(Rect{0, 0, 10, 10});
    ASSERT_EQ(region.rects().size(), 1u);
    EXPECT_EQ(region.rects()[0], (Rect{0, 0, 10, 10}));
}

TEST(Region, EqualityComparesPixelsNotRectangles) {
    Region l_by_rows;
    l_by_rows.unite(Rect{0, 0, 4, 2});
    l_by_rows.unite(Rect{0, 2, 2, 4});
    Region l_by_columns;
    l_by_columns.unite(Rect{0, 0, 2, 4});
    l_by_columns.unite(Rect{2, 0, 4, 2});
    Region l_mirrored;  // the same area, other pixels
    l_mirrored.unite(Rect{0, 0, 4, 2});
    l_mirrored.unite(Rect{2, 2, 4, 4});

    EXPECT_EQ(l_by_rows, l_by_columns);
    EXPECT_NE(l_by_rows, l_mirrored);
    EXPECT_NE(l_by_rows, Region(Rect{0, 0, 4, 4}));
    EXPECT_EQ(Region(), Region(Rect{5, 5, 5, 9}));
    EXPECT_NE(Region(), Region(Rect{0, 0, 1, 1}));
}

TEST(Region, UnitingRegionsAndIntersectedCopy) {
    Region a(Rect{0, 0, 6, 6});
    a.subtract(Rect{2, 2, 4, 4});
    Region b(Rect{3, 3, 9, 9});
    Region both = a;
    both.unite(b);
    both.unite(both);  // with itself: no change

    PixelSet pixels;
    pixels.unite({0, 0, 6, 6});
    pixels.subtract({2, 2, 4, 4});
    pixels.unite({3, 3, 9, 9});
    expect_matches(both, pixels);

    const Region copy = both.intersected(Rect{1, 1, 4, 4});
    pixels.intersect({1, 1, 4, 4});
    expect_matches(copy, pixels);
    EXPECT_EQ(both.bounds(), (Rect{0, 0, 9, 9}));  // the original is untouched
}

TEST(Region, HugeRectanglesKeepTheirArea) {
    const Rect everything{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    Region region(everything);
    region.subtract(Rect{0, 0, 10, 10});
    EXPECT_FALSE(region.contains({5, 5}));
    EXPECT_TRUE(region.contains({INT32_MIN, INT32_MAX - 1}));
    EXPECT_NE(region, Region(everything));
    region.unite(Rect{0, 0, 10, 10});
    EXPECT_EQ(region, Region(everything));
}

}  // namespace
}  // namespace gfx
