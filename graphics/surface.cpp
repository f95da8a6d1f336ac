#include "graphics/surface.h"

#include <algorithm>
#include <utility>

namespace gfx {

namespace {

std::size_t pixel_count(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Rows are looked at a band at a time; a part spans whole bands, so a band is a trade between the
// rows of the colour a part takes along and the number of parts.
constexpr int kBandRows = 8;
// Columns of the colour that do not split a band's run in two: for fewer gaps than this, one
// request costs less than two.
constexpr int kSplittingGap = 32;

// The runs of columns in `unlike` (offset by `left`) that hold another colour, gaps narrower than
// kSplittingGap included, as [left, right) pairs.
std::vector<std::pair<int, int>> runs_of(const std::vector<unsigned char>& unlike, int left) {
    std::vector<std::pair<int, int>> runs;
    const int count = static_cast<int>(unlike.size());
    for (int x = 0; x < count; ++x) {
        if (!unlike[static_cast<std::size_t>(x)]) continue;
        if (!runs.empty() && left + x - runs.back().second < kSplittingGap) {
            runs.back().second = left + x + 1;
        } else {
            runs.emplace_back(left + x, left + x + 1);
        }
    }
    return runs;
}

}  // namespace

Surface::Surface(int width, int height, Color fill)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)), m_pixels(pixel_count(m_width, m_height), fill) {}

Surface Surface::clone() const {
    Surface copy;
    copy.m_width = m_width;
    copy.m_height = m_height;
    copy.m_pixels = m_pixels;
    return copy;
}

void Surface::resize(int width, int height) {
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.resize(pixel_count(m_width, m_height));
}

std::vector<Rect> parts_unlike(const Surface& surface, const Rect& within, Color colour) {
    const Rect area = within.intersected(surface.rect());
    std::vector<Rect> parts;  // complete
    std::vector<Rect> open;   // reaching down to the band being looked at
    std::vector<unsigned char> unlike(static_cast<std::size_t>(std::max(area.width(), 0)));
    for (int top = area.top; top < area.bottom; top += kBandRows) {
        const int bottom = std::min(top + kBandRows, area.bottom);
        std::ranges::fill(unlike, 0);
        for (int y = top; y < bottom; ++y) {
            const Color* row = surface.row(y) + area.left;
            for (std::size_t i = 0; i < unlike.size(); ++i) unlike[i] |= row[i] != colour;
        }
        // A run under a part of the same columns lengthens it, as the sides of a frame do.
        std::vector<Rect> still_open;
        for (const auto& run : runs_of(unlike, area.left)) {
            const int left = run.first;
            const int right = run.second;
            const auto same_columns = [&](const Rect& r) { return r.left == left && r.right == right; };
            const auto above = std::ranges::find_if(open, same_columns);
            Rect part{left, top, right, bottom};
            if (above != open.end()) {
                part.top = above->top;
                open.erase(above);
            }
            still_open.push_back(part);
        }
        parts.insert(parts.end(), open.begin(), open.end());
        open = std::move(still_open);
    }
    parts.insert(parts.end(), open.begin(), open.end());
    return parts;
}

}  // namespace gfx
