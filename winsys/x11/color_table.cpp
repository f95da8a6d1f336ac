#include "winsys/x11/color_table.h"

#include <algorithm>
#include <limits>

namespace winsys::x11 {
namespace {

int distance(gfx::Color a, gfx::Color b) {
    const auto square = [](int d) { return d * d; };
    return square(gfx::red(a) - gfx::red(b)) + square(gfx::green(a) - gfx::green(b)) +
           square(gfx::blue(a) - gfx::blue(b));
}

}  // namespace

gfx::Color nearest_gray(gfx::Color color) {
    const unsigned luma = (299u * gfx::red(color) + 587u * gfx::green(color) + 114u * gfx::blue(color) + 500u) / 1000u;
    const auto level = static_cast<std::uint8_t>(luma);
    return gfx::rgb(level, level, level);
}

ColorTable::ColorTable(Tone tone, Allocate allocate) : m_tone(tone), m_allocate(std::move(allocate)) {
    const std::uint32_t white = look_up(gfx::kWhite);
    const std::uint32_t black = look_up(gfx::kBlack);
    // With either missing, the other stands in for it.
    m_black_from_white = m_cells.size() == 2 && white != black;
}

std::uint32_t ColorTable::look_up(gfx::Color color) {
    const gfx::Color asked = m_tone == Tone::Gray ? nearest_gray(color) : color;
    auto it = m_pixels.find(asked);
    if (it == m_pixels.end()) it = m_pixels.emplace(asked, allocate_or_nearest(asked)).first;
    m_last_color = color;
    m_last_pixel = it->second;
    return it->second;
}

std::uint32_t ColorTable::allocate_or_nearest(gfx::Color asked) {
    if (const std::optional<ColorCell> cell = m_allocate(asked)) {
        m_cells.push_back(*cell);
        return cell->pixel;
    }
    if (m_cells.empty()) return 0;  // nothing to fall back on: the table does not tell black from white
    const auto nearest =
        std::ranges::min_element(m_cells, {}, [asked](const ColorCell& cell) { return distance(cell.shown, asked); });
    return nearest->pixel;
}

}  // namespace winsys::x11
