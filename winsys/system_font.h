#pragma once

// The system font. Finding it through fontconfig takes longer than opening the display and
// creating the first window, so start-up loads it on a thread of its own while the display and
// the window manager do their part; the window system waits for it when it first draws text.

#include <future>
#include <optional>
#include <string>

#include "graphics/font.h"

namespace winsys {

class SystemFont {
public:
    explicit SystemFont(gfx::Font font);  // already loaded
    static SystemFont load_in_background();

    SystemFont(SystemFont&&) noexcept = default;
    SystemFont& operator=(SystemFont&&) noexcept = default;

    // Waits for the load the first time. Null when no font could be found, with the reason in error().
    const gfx::Font* get();
    const std::string& error() const { return m_error; }

private:
    struct Loaded {
        std::optional<gfx::Font> font;
        std::string error;
    };
    explicit SystemFont(std::future<Loaded> loading);

    std::future<Loaded> m_loading;
    std::optional<gfx::Font> m_font;
    std::string m_error;
};

}  // namespace winsys
