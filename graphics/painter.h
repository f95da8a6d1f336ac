#pragma once

#include <optional>
#include <string_view>

#include "graphics/color.h"
#include "graphics/font.h"
#include "graphics/geometry.h"
#include "graphics/region.h"
#include "graphics/surface.h"

namespace gfx {

// The colours of a two-pixel 3-D edge, outer ring then inner ring.
struct EdgeColors {
    Color outer_top_left;
    Color outer_bottom_right;
    Color inner_top_left;
    Color inner_bottom_right;
};

// Draws into a surface. Coordinates are relative to an origin, and every pixel written lies in the
// clip region (surface coordinates) and inside the surface.
class Painter {
public:
    Painter(Surface& target, Region clip, Point origin = {});

    Point origin() const { return m_origin; }
    const Region& clip() const { return m_clip; }
    // A painter on the same target with its clip narrowed to r (in this painter's coordinates).
    Painter clipped(const Rect& r) const;

    void fill_rect(const Rect& r, Color c);
    void fill_region(const Region& r, Color c);  // r in surface coordinates
    // Text with its reference point at the top-left of its cell. With a background colour the cell
    // (text width by line height) is filled first.
    void draw_text(Point top_left, std::string_view text, const Font& font, Color ink,
                   std::optional<Color> background);
    // A one-pixel line; the end point itself is not drawn.
    void draw_line(Point from, Point to, Color c);
    // A two-pixel edge just inside r.
    void draw_edge(const Rect& r, const EdgeColors& colors);
    // A dotted focus rectangle just inside r (every other pixel, inverted).
    void draw_focus_rect(const Rect& r);

private:
    Surface* m_target;
    Region m_clip;
    Point m_origin;
};

}  // namespace gfx
