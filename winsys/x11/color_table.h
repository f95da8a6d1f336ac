#pragma once

// The pixel values of a visual whose colours are allocated one at a time in a colormap
// (PseudoColor, GrayScale, StaticGray, StaticColor, DirectColor). A surface holds few colours, so
// each is allocated the first time it is drawn and looked up from then on.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "graphics/color.h"

namespace winsys::x11 {

// The gray nearest in brightness to a colour: its luma, with the weights of ITU-R BT.601.
gfx::Color nearest_gray(gfx::Color color);

// A colour allocated in a colormap: the colour asked for, the pixel value it got and the colour
// that pixel really shows (the colormap's own precision, or its nearest entry when it is static).
struct ColorCell {
    gfx::Color asked;
    std::uint32_t pixel;
    gfx::Color shown;
};

class ColorTable {
public:
    enum class Tone { Color, Gray };  // a gray screen is asked for each colour's nearest gray
    // Allocates a colour; none when the colormap has no room for it.
    using Allocate = std::function<std::optional<ColorCell>(gfx::Color)>;

    // Allocates black and white first, so that every later colour has a cell to fall back on.
    ColorTable(Tone tone, Allocate allocate);

    // False when the colormap gave black and white no two different pixels, so that the window
    // would show one colour.
    bool tells_black_from_white() const { return m_black_from_white; }

    // The pixel value that shows `color`: allocated on first sight, or the allocated colour
    // nearest to it once the colormap is full. Runs of one colour cost a comparison.
    std::uint32_t pixel(gfx::Color color) {
        if (color == m_last_color) return m_last_pixel;
        return look_up(color);
    }

    // Every allocation made, each to be freed once.
    std::span<const ColorCell> cells() const { return m_cells; }

private:
    std::uint32_t look_up(gfx::Color color);
    std::uint32_t allocate_or_nearest(gfx::Color asked);

    Tone m_tone;
    Allocate m_allocate;
    std::vector<ColorCell> m_cells;
    std::unordered_map<gfx::Color, std::uint32_t> m_pixels;  // by the colour asked for
    gfx::Color m_last_color = gfx::kBlack;
    std::uint32_t m_last_pixel = 0;
    bool m_black_from_white = false;
};

}  // namespace winsys::x11
