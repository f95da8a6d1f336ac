#pragma once

#include <span>
#include <vector>

#include "graphics/geometry.h"

namespace gfx {

// A set of pixels kept as disjoint, non-empty rectangles. Used for update regions and clipping.
class Region {
public:
    Region() = default;
    explicit Region(const Rect& r);

    bool empty() const { return m_rects.empty(); }
    std::span<const Rect> rects() const { return m_rects; }
    Rect bounds() const;
    bool contains(Point p) const;

    void clear() { m_rects.clear(); }
    void unite(const Rect& r);       // adds r; a rectangle already covered adds nothing
    void unite(const Region& other);
    void subtract(const Rect& r);
    void subtract(const Region& other);
    void intersect(const Rect& r);
    Region intersected(const Rect& r) const;

    friend bool operator==(const Region&, const Region&);  // same set of pixels

private:
    // Takes r out, leaving the pieces as they fall; false when r meets none of the region.
    bool cut(const Rect& r);

    std::vector<Rect> m_rects;
};

}  // namespace gfx
