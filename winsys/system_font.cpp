#include "winsys/system_font.h"

#include <utility>

namespace winsys {

SystemFont::SystemFont(gfx::Font font) : m_tried(true), m_font(std::move(font)) {}

SystemFont SystemFont::on_first_use() { return SystemFont(); }

const gfx::Font* SystemFont::get(int scale) {
    if (!std::exchange(m_tried, true)) m_font = gfx::Font::load_system_font(m_error, scale);
    return m_font ? &*m_font : nullptr;
}

}  // namespace winsys
