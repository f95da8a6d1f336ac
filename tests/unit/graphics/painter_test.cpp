#include "graphics/painter.h"

#include <climits>
#include <cstdint>
#include <algorithm>
#include <functional>
#include <optional>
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

std::size_t count_if_not_paper(const Surface& s, const Rect& r) {
    std::size_t n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += s.at(x, y) != kPaper;
    return n;
}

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
    for (int scale : {1, 2, 3}) {
        for (Point origin : {Point{0, 0}, Point{2, 1}, Point{-3, 4}}) {
            for (const Operation& operation : operations) {
                SCOPED_TRACE(testing::Message() << operation.name << " origin " << origin.x << "," << origin.y
                                                << " scale " << scale);
                Surface s(10, 8, kPaper);
                Painter painter(s, clip, origin, scale);
                operation.draw(painter);
                bool drew = false;
                for (int y = 0; y < s.height(); ++y)
                    for (int x = 0; x < s.width(); ++x) {
                        if (!clip.contains({x, y})) {
                            ASSERT_EQ(s.at(x, y), kPaper) << x << "," << y;
                        }
                        drew = drew || s.at(x, y) != kPaper;
                    }
                // Scaled, an operation may land beside the small surface; the clip holds all the same.
                if (scale == 1) {
                    EXPECT_EQ(drew, operation.visible);
                }
            }
        }
    }
}

// What a clipped painter draws equals what an unclipped one draws, cut to the clip.
void expect_clip_cuts_the_drawing(Size size, const Region& clip, Point origin,
                                  const std::function<void(Painter&)>& draw, int scale = 1) {
    Surface full(size.width, size.height, kPaper);
    Painter unclipped(full, Region(full.rect()), origin, scale);
    draw(unclipped);
    Surface cut(size.width, size.height, kPaper);
    Painter clipped(cut, clip, origin, scale);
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
    // Scaled, the clip's sides fall inside the blocks of the line's units, as an exposure's may.
    for (int scale : {1, 2, 3}) {
        const auto within_blocks = [scale](const Rect& r) {
            if (scale == 1) return r;
            return Rect{r.left * scale + 1, r.top * scale + 1, r.right * scale - 1, r.bottom * scale + 1};
        };
        const Region square(within_blocks({3, 2, 9, 7}));
        Region l_shape = square;
        l_shape.unite(within_blocks({0, 8, 16, 10}));
        for (const Region& clip : {square, Region(within_blocks({0, 5, 16, 6})), l_shape}) {
            for (const auto& [from, to] : lines) {
                SCOPED_TRACE(testing::Message() << from.x << "," << from.y << " -> " << to.x << "," << to.y
                                                << " scale " << scale);
                const auto draw = [from = from, to = to](Painter& p) { p.draw_line(from, to, kInk); };
                expect_clip_cuts_the_drawing({16 * scale, 12 * scale}, clip, {}, draw, scale);
            }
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

// At a scale, every shape is the unscaled one with each pixel grown to a block of scale by scale:
// the origin and the clip scaled with it, the picture is the same one, enlarged.
TEST(Painter, AtAScaleShapesAreTheUnscaledOnesInBlocks) {
    struct Shape {
        const char* name;
        std::function<void(Painter&)> draw;
    };
    const std::vector<Shape> shapes = {
        {"fill", [](Painter& p) { p.fill_rect({1, -2, 7, 4}, kInk); }},
        {"clipped fill", [](Painter& p) { p.clipped({2, 1, 5, 9}).fill_rect({0, 0, 10, 10}, kInk); }},
        {"line right", [](Painter& p) { p.draw_line({1, 1}, {8, 1}, kInk); }},
        {"line left", [](Painter& p) { p.draw_line({8, 2}, {1, 2}, kInk); }},
        {"line down", [](Painter& p) { p.draw_line({3, 0}, {3, 6}, kInk); }},
        {"line up", [](Painter& p) { p.draw_line({4, 6}, {4, 0}, kInk); }},
        {"shallow line", [](Painter& p) { p.draw_line({-3, 1}, {12, 5}, kInk); }},
        {"steep line", [](Painter& p) { p.draw_line({8, 9}, {2, -2}, kInk); }},
        {"edge", [](Painter& p) { p.draw_edge({0, 0, 9, 7}, kEdge); }},
        {"edge cut by the surface", [](Painter& p) { p.draw_edge({-1, 2, 11, 12}, kEdge); }},
        {"focus", [](Painter& p) { p.draw_focus_rect({1, 0, 8, 6}); }},
        {"thin focus", [](Painter& p) { p.draw_focus_rect({9, 1, 10, 7}); }},
    };
    const Size size{10, 8};
    for (int scale : {2, 3})
        for (const Region& clip : {Region(Rect{0, 0, 10, 8}), l_shaped_clip()})
            for (Point origin : {Point{0, 0}, Point{1, -1}})
                for (const Shape& shape : shapes) {
                    SCOPED_TRACE(testing::Message() << shape.name << " scale " << scale << " origin " << origin.x << ","
                                                    << origin.y);
                    Surface unscaled(size.width, size.height, kPaper);
                    Painter plain(unscaled, clip, origin);
                    shape.draw(plain);
                    Region scaled_clip;
                    for (const Rect& r : clip.rects())
                        scaled_clip.unite({r.left * scale, r.top * scale, r.right * scale, r.bottom * scale});
                    Surface scaled(size.width * scale, size.height * scale, kPaper);
                    Painter large(scaled, scaled_clip, {origin.x * scale, origin.y * scale}, scale);
                    shape.draw(large);
                    for (int y = 0; y < scaled.height(); ++y)
                        for (int x = 0; x < scaled.width(); ++x)
                            ASSERT_EQ(scaled.at(x, y), unscaled.at(x / scale, y / scale)) << x << "," << y;
                }
}

TEST(Painter, AtAScaleAWholeSurfacesEdgeHugsItsSides) {
    // 11 by 9 at scale 2: rings two pixels wide, the right and bottom ones at the surface's sides.
    Surface s(11, 9, kPaper);
    Painter(s, Region(s.rect()), {}, 2).draw_edge_in_surface(s.rect(), kEdge);
    EXPECT_EQ(picture(s), (std::vector<std::string>{"11111111122", "11111111122", "11333334422", "11333334422",
                                                    "1133...4422", "11444444422", "11444444422", "22222222222",
                                                    "22222222222"}));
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

// At a scale the font is one made for it; text starts at the block of its reference point.
TEST(PainterScaledText, StartsAtTheBlockOfItsReferencePoint) {
    std::string error;
    const std::optional<Font> font = Font::load_system_font(error, 2);
    ASSERT_TRUE(font) << error;
    Surface scaled(120, 60, kPaper);
    Painter(scaled, Region(scaled.rect()), {3, 1}, 2).draw_text({4, 5}, "Hi", *font, kInk, kCell);
    Surface placed(120, 60, kPaper);
    whole(placed, {3 + 8, 1 + 10}).draw_text({0, 0}, "Hi", *font, kInk, kCell);
    EXPECT_TRUE(std::ranges::equal(scaled.pixels(), placed.pixels()));
}

// Centred text is centred to the pixel of the surface: the gaps on either side differ by at most
// one, the left or top one the smaller; text at the start begins at the box's side.
TEST(PainterScaledText, IsLaidInItsBoxInTheSurfacesPixels) {
    const Rect box{1, 2, 42, 33};
    for (int scale : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        std::string error;
        const std::optional<Font> font = Font::load_system_font(error, scale);
        ASSERT_TRUE(font) << error;
        const Rect box_pixels{box.left * scale + 1, box.top * scale, box.right * scale + 1, box.bottom * scale};
        for (auto [horizontal, vertical] : {std::pair{Alignment::Centre, Alignment::Centre},
                                            std::pair{Alignment::Start, Alignment::Centre},
                                            std::pair{Alignment::Centre, Alignment::Start}}) {
            Surface s(50 * scale, 40 * scale, kPaper);
            Painter(s, Region(s.rect()), {1, 0}, scale)
                .draw_text_in(box, horizontal, vertical, "Hi", *font, kInk, kCell);
            Rect cell;
            for (int y = 0; y < s.height(); ++y)
                for (int x = 0; x < s.width(); ++x)
                    if (s.at(x, y) != kPaper) cell = cell.united({x, y, x + 1, y + 1});
            ASSERT_EQ(cell.size(), (Size{font->text_width("Hi"), font->metrics().height}));
            const auto laid = [](Alignment a, int start, int end, int cell_start, int cell_end) {
                const int before = cell_start - start;
                const int after = end - cell_end;
                return a == Alignment::Centre ? before >= 0 && after - before >= 0 && after - before <= 1 : before == 0;
            };
            EXPECT_TRUE(laid(horizontal, box_pixels.left, box_pixels.right, cell.left, cell.right))
                << cell.left << "-" << cell.right << " in " << box_pixels.left << "-" << box_pixels.right;
            EXPECT_TRUE(laid(vertical, box_pixels.top, box_pixels.bottom, cell.top, cell.bottom))
                << cell.top << "-" << cell.bottom << " in " << box_pixels.top << "-" << box_pixels.bottom;
        }
        // A box smaller than the text cuts it.
        Surface s(50 * scale, 40 * scale, kPaper);
        Painter(s, Region(s.rect()), {}, scale)
            .draw_text_in({2, 2, 6, 5}, Alignment::Centre, Alignment::Centre, "Hello", *font, kInk, kCell);
        const Rect cut{2 * scale, 2 * scale, 6 * scale, 5 * scale};
        EXPECT_EQ(count_if_not_paper(s, cut), static_cast<std::size_t>(cut.width() * cut.height()));
        EXPECT_EQ(count_if_not_paper(s, s.rect()), static_cast<std::size_t>(cut.width() * cut.height()));
    }
}

}  // namespace
}  // namespace gfx
