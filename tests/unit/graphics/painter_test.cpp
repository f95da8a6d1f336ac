#include "graphics/painter.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system_font.h"

namespace gfx {
namespace {

constexpr Color kPaper = rgb(0x10, 0x20, 0x30);
constexpr Color kInk = rgb(0xC0, 0x00, 0x00);
constexpr Color kCell = rgb(0xFF, 0xFF, 0xE0);
constexpr EdgeColors kEdge{rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3), rgb(4, 4, 4)};

char symbol(Color c) {
    switch (c) {
        case kPaper: return '.';
        case kInk: return '#';
        case kPaper ^ 0xFFFFFF: return 'x';
        case rgb(1, 1, 1): return '1';
        case rgb(2, 2, 2): return '2';
        case rgb(3, 3, 3): return '3';
        case rgb(4, 4, 4): return '4';
        default: return '?';
    }
}

std::vector<std::string> picture(const Surface& s) {
    std::vector<std::string> rows;
    for (int y = 0; y < s.height(); ++y) {
        std::string row;
        for (int x = 0; x < s.width(); ++x) row += symbol(s.at(x, y));
        rows.push_back(row);
    }
    return rows;
}

Painter whole(Surface& s, Point origin = {}) { return Painter(s, Region(s.rect()), origin); }

// Region partly outside the surface, with a notch, so clipping to both is visible.
Region l_shaped_clip() {
    Region clip(Rect{-5, -5, 20, 3});
    clip.unite(Rect{2, 3, 5, 20});
    return clip;
}

TEST(Painter, FillRectPaintsExactlyRectAndClipAndSurface) {
    const std::vector<Rect> rects = {
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-10, -10, 3, 3}, {5, 5, 100, 100}, {2, 1, 7, 4},
        {4, 4, 2, 2},                         {INT_MAX - 5, INT_MAX - 3, INT_MAX, INT_MAX},
    };
    const std::vector<Region> clips = {Region(Rect{0, 0, 10, 8}), l_shaped_clip(), Region()};
    const std::vector<Point> origins = {{0, 0}, {3, -2}, {INT_MAX, INT_MIN}, {5 - INT_MAX, 3 - INT_MAX}};
    for (const Rect& r : rects)
        for (const Region& clip : clips)
            for (Point origin : origins) {
                Surface s(10, 8, kPaper);
                Painter(s, clip, origin).fill_rect(r, kInk);
                for (int y = 0; y < s.height(); ++y)
                    for (int x = 0; x < s.width(); ++x) {
                        const std::int64_t px = std::int64_t{x} - origin.x;
                        const std::int64_t py = std::int64_t{y} - origin.y;
                        const bool inside = px >= r.left && px < r.right && py >= r.top && py < r.bottom &&
                                            clip.contains({x, y});
                        ASSERT_EQ(s.at(x, y), inside ? kInk : kPaper)
                            << "pixel " << x << "," << y << " rect " << r.left << "," << r.top << "," << r.right
                            << "," << r.bottom << " origin " << origin.x << "," << origin.y;
                    }
            }
}

TEST(Painter, EveryOperationStaysInsideTheClip) {
    const Font font = load_system_font_or_throw();
    struct Operation {
        const char* name;
        std::function<void(Painter&)> draw;
        bool visible = true;  // false: nothing of it lands on the surface
    };
    const std::vector<Operation> operations = {
        {"huge fill", [](Painter& p) { p.fill_rect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kInk); }},
        {"fill region", [](Painter& p) { p.fill_region(Region(Rect{-100, -100, 100, 100}), kInk); }},
        {"text", [&font](Painter& p) { p.draw_text({-3, -5}, "Hello World", font, kInk, kCell); }},
        {"text far out", [&font](Painter& p) { p.draw_text({INT_MAX - 10, INT_MIN}, "WWWW", font, kInk, kCell); }, false},
        {"huge diagonal", [](Painter& p) { p.draw_line({INT_MIN, INT_MIN}, {INT_MAX, INT_MAX - 7}, kInk); }},
        {"long shallow line", [](Painter& p) { p.draw_line({-50, 2}, {60, 3}, kInk); }},
        {"huge horizontal", [](Painter& p) { p.draw_line({INT_MAX, 1}, {INT_MIN, 1}, kInk); }},
        {"huge vertical", [](Painter& p) { p.draw_line({3, INT_MIN}, {3, INT_MAX}, kInk); }},
        {"edge", [](Painter& p) { p.draw_edge({-1, -1, 12, 9}, kEdge); }},
        {"huge edge", [](Painter& p) { p.draw_edge({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kEdge); }, false},
        {"focus", [](Painter& p) { p.draw_focus_rect({1, -1, 8, 6}); }},
        {"huge focus", [](Painter& p) { p.draw_focus_rect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}); }, false},
    };
    const Region clip = l_shaped_clip();
    for (Point origin : {Point{0, 0}, Point{2, 1}, Point{-3, 4}}) {
        for (const Operation& operation : operations) {
            SCOPED_TRACE(testing::Message() << operation.name << " origin " << origin.x << "," << origin.y);
            Surface s(10, 8, kPaper);
            Painter painter(s, clip, origin);
            operation.draw(painter);
            bool drew = false;
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x) {
                    if (!clip.contains({x, y})) {
                        ASSERT_EQ(s.at(x, y), kPaper) << x << "," << y;
                    }
                    drew = drew || s.at(x, y) != kPaper;
                }
            EXPECT_EQ(drew, operation.visible);
        }
    }
}

// What a clipped painter draws equals what an unclipped one draws, cut to the clip.
void expect_clip_cuts_the_drawing(Size size, const Region& clip, Point origin, const std::function<void(Painter&)>& draw) {
    Surface full(size.width, size.height, kPaper);
    Painter unclipped = whole(full, origin);
    draw(unclipped);
    Surface cut(size.width, size.height, kPaper);
    Painter clipped(cut, clip, origin);
    draw(clipped);
    bool drew_inside = false;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const bool in_clip = clip.contains({x, y});
            ASSERT_EQ(cut.at(x, y), in_clip ? full.at(x, y) : kPaper) << x << "," << y;
            drew_inside = drew_inside || (in_clip && full.at(x, y) != kPaper);
        }
    EXPECT_TRUE(drew_inside) << "the case draws nothing inside its clip";
}

TEST(Painter, LineEndPointIsExcluded) {
    const struct {
        Point from, to;
        std::vector<std::string> expected;
    } cases[] = {
        {{1, 1}, {5, 1}, {"......", ".####.", "......", "......", "......", "......"}},
        {{5, 2}, {1, 2}, {"......", "......", "..####", "......", "......", "......"}},
        {{2, 0}, {2, 4}, {"..#...", "..#...", "..#...", "..#...", "......", "......"}},
        {{3, 5}, {3, 1}, {"......", "......", "...#..", "...#..", "...#..", "...#.."}},
        {{0, 0}, {5, 5}, {"#.....", ".#....", "..#...", "...#..", "....#.", "......"}},
        {{5, 0}, {0, 5}, {".....#", "....#.", "...#..", "..#...", ".#....", "......"}},
        {{0, 0}, {6, 2}, {"##....", "..###.", ".....#", "......", "......", "......"}},
        {{1, 5}, {3, 0}, {"......", "...#..", "..#...", "..#...", ".#....", ".#...."}},
        {{3, 3}, {3, 3}, {"......", "......", "......", "......", "......", "......"}},
    };
    for (const auto& c : cases) {
        Surface s(6, 6, kPaper);
        whole(s).draw_line(c.from, c.to, kInk);
        EXPECT_EQ(picture(s), c.expected) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST(Painter, ClippedLinesKeepTheirPixels) {
    const std::vector<std::pair<Point, Point>> lines = {
        {{0, 0}, {15, 11}}, {{15, 0}, {0, 11}}, {{1, 10}, {14, 2}}, {{2, 0}, {6, 11}},
        {{13, 11}, {5, 0}}, {{0, 6}, {15, 5}},  {{-20, -3}, {30, 14}}, {{7, -40}, {4, 50}},
    };
    Region l_shape(Rect{3, 2, 9, 7});
    l_shape.unite(Rect{0, 8, 16, 10});
    for (const Region& clip : {Region(Rect{3, 2, 9, 7}), Region(Rect{0, 5, 16, 6}), l_shape}) {
        for (const auto& [from, to] : lines) {
            SCOPED_TRACE(testing::Message() << from.x << "," << from.y << " -> " << to.x << "," << to.y);
            expect_clip_cuts_the_drawing({16, 12}, clip, {}, [from = from, to = to](Painter& p) { p.draw_line(from, to, kInk); });
        }
    }
}

TEST(Painter, EdgeRings) {
    Surface s(6, 6, kPaper);
    whole(s).draw_edge({0, 0, 6, 6}, kEdge);
    EXPECT_EQ(picture(s), (std::vector<std::string>{"111112", "133342", "13..42", "13..42", "144442", "222222"}));

    // Offset by the origin, and larger than the surface: only the inner ring shows.
    Surface t(6, 5, kPaper);
    whole(t, {1, 1}).draw_edge({-2, -2, 6, 5}, kEdge);
    EXPECT_EQ(picture(t), (std::vector<std::string>{"333334", "3....4", "3....4", "3....4", "444444"}));
}

TEST(Painter, FocusRectInvertsEveryOtherPixelOnce) {
    Surface s(6, 5, kPaper);
    Painter p = whole(s);
    p.draw_focus_rect({0, 0, 5, 4});
    p.draw_focus_rect({5, 0, 6, 5});  // one pixel wide
    EXPECT_EQ(picture(s), (std::vector<std::string>{"x.x.x.", ".....x", "x...x.", ".x.x.x", "......"}));
    p.draw_focus_rect({0, 0, 5, 4});
    p.draw_focus_rect({5, 0, 6, 5});
    EXPECT_EQ(picture(s), (std::vector<std::string>(5, "......")));

    // The dots follow the painter's coordinates: its top-left corner is always one.
    Surface t(5, 3, kPaper);
    whole(t, {1, 0}).draw_focus_rect({0, 0, 4, 3});
    EXPECT_EQ(picture(t), (std::vector<std::string>{".x.x.", "....x", ".x.x."}));
}

TEST(Painter, ClippedNarrowsToTheRectangleInPainterCoordinates) {
    Surface s(8, 5, kPaper);
    const Painter p = whole(s, {2, 1});
    Painter q = p.clipped({0, 0, 3, 2});
    EXPECT_EQ(q.clip(), Region(Rect{2, 1, 5, 3}));
    EXPECT_EQ(q.origin(), p.origin());
    q.clipped({1, 1, 10, 10}).fill_rect({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, kInk);
    EXPECT_EQ(picture(s), (std::vector<std::string>{"........", "........", "...##...", "........", "........"}));
}

class PainterText : public testing::Test {
protected:
    const Font font = load_system_font_or_throw();
};

TEST_F(PainterText, OpaqueCellCoversTextWidthByLineHeight) {
    const Point at{5, 7};
    const std::string_view text = "Vexmor Plenvarith";
    const Rect cell = Rect::from_size(at.x, at.y, font.text_width(text), font.metrics().height);
    Surface s(cell.right + 10, cell.bottom + 10, kPaper);
    whole(s).draw_text(at, text, font, kInk, kCell);
    int ink = 0;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const Color c = s.at(x, y);
            ink += c == kInk;
            const bool in_cell = cell.contains({x, y});
            ASSERT_TRUE(c == kInk || c == (in_cell ? kCell : kPaper)) << x << "," << y;
        }
    EXPECT_GT(ink, 50);
}

TEST_F(PainterText, GlyphsAreInkOrBackgroundOnly) {
    const std::string_view text = "Hello World from MFC \x80\xE9";
    Surface s(font.text_width(text), font.metrics().height, kPaper);
    whole(s).draw_text({0, 0}, text, font, kInk, kCell);
    std::set<Color> opaque(s.pixels().begin(), s.pixels().end());
    EXPECT_EQ(opaque, (std::set<Color>{kCell, kInk}));

    Surface t(s.width() + 4, s.height() + 4, kPaper);
    whole(t).draw_text({2, 2}, text, font, kInk, std::nullopt);
    std::set<Color> transparent(t.pixels().begin(), t.pixels().end());
    EXPECT_EQ(transparent, (std::set<Color>{kPaper, kInk}));
}

TEST_F(PainterText, ReferencePointIsTheCellsTopLeft) {
    Surface s(40, 30, kPaper);
    const Point at{3, 4};
    whole(s, {2, 1}).draw_text(at, "H", font, kInk, std::nullopt);
    Rect ink;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (s.at(x, y) == kInk) ink = ink.united({x, y, x + 1, y + 1});
    // 'H' sits on the baseline, which lies ascent pixels below the top, inside its advance.
    EXPECT_EQ(ink.bottom, at.y + 1 + font.metrics().ascent);
    EXPECT_GE(ink.left, at.x + 2);
    EXPECT_LE(ink.right, at.x + 2 + font.glyph('H').advance);
    EXPECT_GE(ink.top, at.y + 1);
}

TEST_F(PainterText, ClipCutsThroughGlyphs) {
    Region clip(Rect{0, 0, 12, 30});
    clip.unite(Rect{20, 9, 61, 14});
    for (auto background : {std::optional<Color>{}, std::optional<Color>{kCell}}) {
        expect_clip_cuts_the_drawing({90, 30}, clip, {1, 2}, [&](Painter& p) {
            p.draw_text({2, 3}, "Hello World", font, kInk, background);
        });
    }
}

}  // namespace
}  // namespace gfx
