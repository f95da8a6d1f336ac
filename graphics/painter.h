#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "graphics/color.h"
#include "graphics/font.h"
#include "graphics/geometry.h"
#include "graphics/region.h"
#include "graphics/surface.h"

namespace gfx {

// The colours of a 3-D edge of two rings, outer ring then inner ring.
struct EdgeColors {
    Color outer_top_left;
    Color outer_bottom_right;
    Color inner_top_left;
    Color inner_bottom_right;
};

// How text lies in a box along one axis: from the box's start, or centred in it.
enum class Alignment { Start, Centre };

// Draws into a surface. Coordinates are relative to an origin, and every pixel written lies in the
// clip region (surface coordinates) and inside the surface. With a scale above 1, each unit of the
// painter's coordinates is a block of scale by scale pixels of the surface: rectangles, lines and
// edges grow by whole pixels, and text, drawn with a font made for that density, starts at the
// block of its reference point. The origin and the clip are in the surface's pixels.
class Painter {
public:
    Painter(Surface& target, Region clip, Point origin = {}, int scale = 1);

    Point origin() const { return m_origin; }
    int scale() const { return m_scale; }
    const Region& clip() const { return m_clip; }
    // A painter on the same target with its clip narrowed to r (in this painter's coordinates).
    Painter clipped(const Rect& r) const;

    void fill_rect(const Rect& r, Color c);
    void fill_region(const Region& r, Color c);  // r in surface coordinates
    // Text with its reference point at the top-left of its cell. With a background colour the cell
    // (text width by line height) is filled first.
    void draw_text(Point top_left, std::string_view text, const Font& font, Color ink,
                   std::optional<Color> background);
    // Text laid in box along each axis and cut to it. Centring is worked out in the surface's
    // pixels, so that text is centred to the pixel whatever the scale.
    void draw_text_in(const Rect& box, Alignment horizontal, Alignment vertical, std::string_view text,
                      const Font& font, Color ink, std::optional<Color> background);
    // A line one unit wide; the end point itself is not drawn.
    void draw_line(Point from, Point to, Color c);
    // An edge of two rings, each one unit wide, just inside r.
    void draw_edge(const Rect& r, const EdgeColors& colors);
    // The same, just inside r given in the surface's pixels: the edge of a whole surface, whose
    // size need not be a multiple of the scale.
    void draw_edge_in_surface(const Rect& r, const EdgeColors& colors);
    // A dotted focus rectangle one unit wide just inside r (every other unit, inverted).
    void draw_focus_rect(const Rect& r);

private:
    Rect surface_rect(const Rect& r) const;  // r in this painter's coordinates
    // Text with its reference point at (x, y) in the surface's pixels.
    void draw_text_at(std::int64_t x, std::int64_t y, std::string_view text, const Font& font, Color ink,
                      std::optional<Color> background);
    void draw_scaled_line(Point from, Point to, Color c);
    void draw_scaled_focus_rect(const Rect& s);

    Surface* m_target;
    Region m_clip;
    Point m_origin;
    int m_scale;
};

}  // namespace gfx
