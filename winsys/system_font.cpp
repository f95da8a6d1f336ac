#include "winsys/system_font.h"

#include <utility>

namespace winsys {

SystemFont::SystemFont(gfx::Font font) : m_tried(true), m_font(std::move(font)) {}

SystemFont SystemFont::on_first_use() { return SystemFont(); }

SystemFont SystemFont::lent(const gfx::Font& font) {
    SystemFont lent;
    lent.m_tried = true;
    lent.m_lent = &font;
    return lent;
}

const gfx::Font* SystemFont::get(int scale) {
    if (m_lent) return m_lent;
    if (!std::exchange(m_tried, true)) m_font = gfx::Font::load_system_font(m_error, scale);
    return m_font ? &*m_font : nullptr;
}

}  // namespace winsys
