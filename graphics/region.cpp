#include "graphics/region.h"

#include <algorithm>
#include <cstdint>

namespace gfx {

namespace {

// Appends the parts of r outside hole: at most a band above, a band below, and the pieces left
// and right of the hole in between.
void append_difference(std::vector<Rect>& out, const Rect& r, const Rect& hole) {
    Rect common = r.intersected(hole);
    if (common.empty()) {
        out.push_back(r);
        return;
    }
    auto keep = [&out](const Rect& piece) {
        if (!piece.empty()) out.push_back(piece);
    };
    keep({r.left, r.top, r.right, common.top});
    keep({r.left, common.top, common.left, common.bottom});
    keep({common.right, common.top, r.right, common.bottom});
    keep({r.left, common.bottom, r.right, r.bottom});
}

std::vector<Rect> difference(std::vector<Rect> rects, const Rect& hole) {
    std::vector<Rect> out;
    out.reserve(rects.size() + 3);
    for (const Rect& r : rects) append_difference(out, r, hole);
    return out;
}

bool covers(const Rect& outer, const Rect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// Two rectangles sharing a whole edge become one.
bool try_merge(Rect& a, const Rect& b) {
    if (a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top)) {
        a = {a.left, std::min(a.top, b.top), a.right, std::max(a.bottom, b.bottom)};
        return true;
    }
    if (a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left)) {
        a = {std::min(a.left, b.left), a.top, std::max(a.right, b.right), a.bottom};
        return true;
    }
    return false;
}

// Keeps the list short after splitting; the pixel set does not change.
void coalesce(std::vector<Rect>& rects) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            for (std::size_t j = i + 1; j < rects.size();) {
                if (try_merge(rects[i], rects[j])) {
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                } else {
                    ++j;
                }
            }
        }
    }
}

// Disjoint rectangles in the plane of int coordinates never hold more than 2^64 - 2^33 + 1 pixels,
// so unsigned 64 bits hold any sum of them.
std::uint64_t area(const Rect& r) {
    if (r.empty()) return 0;
    const auto width = static_cast<std::uint64_t>(std::int64_t{r.right} - r.left);
    const auto height = static_cast<std::uint64_t>(std::int64_t{r.bottom} - r.top);
    return width * height;
}

std::uint64_t area(std::span<const Rect> rects) {
    std::uint64_t sum = 0;
    for (const Rect& r : rects) sum += area(r);
    return sum;
}

}  // namespace

Region::Region(const Rect& r) {
    if (!r.empty()) m_rects.push_back(r);
}

Rect Region::bounds() const {
    Rect b;
    for (const Rect& r : m_rects) b = b.united(r);
    return b;
}

bool Region::contains(Point p) const {
    return std::ranges::any_of(m_rects, [p](const Rect& r) { return r.contains(p); });
}

void Region::unite(const Rect& r) {
    if (r.empty()) return;
    if (std::ranges::any_of(m_rects, [&r](const Rect& e) { return covers(e, r); })) return;
    std::erase_if(m_rects, [&r](const Rect& e) { return covers(r, e); });
    const auto meets = [&r](const Rect& e) { return !e.intersected(r).empty(); };
    if (std::ranges::none_of(m_rects, meets)) {
        m_rects.push_back(r);
    } else {
        std::vector<Rect> pieces{r};
        for (const Rect& e : m_rects) pieces = difference(std::move(pieces), e);
        m_rects.insert(m_rects.end(), pieces.begin(), pieces.end());
    }
    coalesce(m_rects);
}

void Region::unite(const Region& other) {
    if (&other == this) return;
    for (const Rect& r : other.m_rects) unite(r);
}

void Region::subtract(const Rect& r) {
    if (cut(r)) coalesce(m_rects);
}

void Region::subtract(const Region& other) {
    bool met = false;
    for (const Rect& r : other.m_rects) met = cut(r) || met;
    if (met) coalesce(m_rects);
}

// In place: each rectangle r meets gives way to its pieces outside r, appended, so that the
// list's memory serves again.
bool Region::cut(const Rect& r) {
    const std::size_t count = m_rects.size();
    bool met = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Rect e = m_rects[i];
        if (e.intersected(r).empty()) continue;
        m_rects[i] = Rect{};
        append_difference(m_rects, e, r);
        met = true;
    }
    if (met) std::erase_if(m_rects, [](const Rect& e) { return e.empty(); });
    return met;
}

void Region::intersect(const Rect& r) {
    for (Rect& e : m_rects) e = e.intersected(r);
    std::erase_if(m_rects, [](const Rect& e) { return e.empty(); });
}

Region Region::intersected(const Rect& r) const {
    Region result = *this;
    result.intersect(r);
    return result;
}

// Each side's rectangles are disjoint, so the pairwise overlaps are too: the sets are equal
// exactly when both areas equal the area they have in common.
bool operator==(const Region& a, const Region& b) {
    const std::uint64_t area_a = area(a.m_rects);
    if (area_a != area(b.m_rects)) return false;
    std::uint64_t common = 0;
    for (const Rect& ra : a.m_rects)
        for (const Rect& rb : b.m_rects) common += area(ra.intersected(rb));
    return common == area_a;
}

}  // namespace gfx
