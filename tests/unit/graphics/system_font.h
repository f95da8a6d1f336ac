#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "graphics/font.h"

namespace gfx {

// The system font, or an exception carrying the reason it could not be loaded.
inline Font load_system_font_or_throw() {
    std::string error;
    std::optional<Font> font = Font::load_system_font(error);
    if (!font) throw std::runtime_error(error);
    return std::move(*font);
}

}  // namespace gfx
