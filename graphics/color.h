#pragma once

#include <cstdint>

namespace gfx {

// A pixel value: 0x00RRGGBB.
using Color = std::uint32_t;

constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (Color{r} << 16) | (Color{g} << 8) | Color{b};
}
constexpr std::uint8_t red(Color c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr std::uint8_t green(Color c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t blue(Color c) { return static_cast<std::uint8_t>(c); }

inline constexpr Color kBlack = rgb(0, 0, 0);
inline constexpr Color kWhite = rgb(255, 255, 255);

}  // namespace gfx
