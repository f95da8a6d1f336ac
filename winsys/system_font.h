#pragma once

// The system font, loaded on its first use: the first text measured or drawn. Tests that draw no
// text never load it.

#include <optional>
#include <string>

#include "graphics/font.h"

namespace winsys {

class SystemFont {
public:
    explicit SystemFont(gfx::Font font);  // already loaded
    static SystemFont on_first_use();
    // A font the caller keeps for longer than the window system lives, so that window systems
    // made one after another share one loaded font and the glyphs it has rendered.
    static SystemFont lent(const gfx::Font& font);

    SystemFont(SystemFont&&) noexcept = default;
    SystemFont& operator=(SystemFont&&) noexcept = default;

    // Loads the font the first time, for a display of that scale (a font given already is taken
    // as it is). Null when no font could be found, with the reason in error().
    const gfx::Font* get(int scale);
    const std::string& error() const { return m_error; }

private:
    SystemFont() = default;

    bool m_tried = false;
    std::optional<gfx::Font> m_font;
    const gfx::Font* m_lent = nullptr;
    std::string m_error;
};

}  // namespace winsys
