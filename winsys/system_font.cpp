#include "winsys/system_font.h"

namespace winsys {

SystemFont::SystemFont(gfx::Font font) : m_font(std::move(font)) {}

SystemFont::SystemFont(std::future<Loaded> loading) : m_loading(std::move(loading)) {}

SystemFont SystemFont::load_in_background() {
    return SystemFont(std::async(std::launch::async, [] {
        Loaded loaded;
        loaded.font = gfx::Font::load_system_font(loaded.error);
        return loaded;
    }));
}

const gfx::Font* SystemFont::get() {
    if (m_loading.valid()) {
        Loaded loaded = m_loading.get();
        m_font = std::move(loaded.font);
        m_error = std::move(loaded.error);
    }
    return m_font ? &*m_font : nullptr;
}

}  // namespace winsys
