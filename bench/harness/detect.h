// What the harness looks for in a window's pixels.
#pragma once

#include <cstdint>

#include "x_screen.h"

namespace bench {

// The client-area rule: black on row 50 from column 25 to 259, white around it.
constexpr int kRuleRow = 50;
constexpr int kRuleFirst = 25;
constexpr int kRuleLast = 259;
constexpr int kRuleMargin = 3;
// A program may draw an edge of its own inside its native window, which moves the client area by
// a few pixels from the window's corner.
constexpr int kMaxClientInset = 8;

// The part of the native window that rule_shows() reads.
constexpr Rect rule_area() {
    return {kRuleFirst - kRuleMargin, kRuleRow - 1, kRuleLast - kRuleFirst + 1 + 2 * kRuleMargin + kMaxClientInset,
            3 + kMaxClientInset};
}

inline bool is_dark(std::uint32_t rgb) {
    const std::uint32_t r = rgb >> 16 & 0xFF;
    const std::uint32_t g = rgb >> 8 & 0xFF;
    const std::uint32_t b = rgb & 0xFF;
    return r < 0x70 && g < 0x70 && b < 0x70;
}

inline bool is_light(std::uint32_t rgb) {
    return (rgb >> 16 & 0xFF) > 0xC0 && (rgb >> 8 & 0xFF) > 0xC0 && (rgb & 0xFF) > 0xC0;
}

// One dark row of exactly the rule's length in light surroundings, inset by the same amount
// across and down.
inline bool rule_shows_at(const Image& image, int inset) {
    const int span = kRuleLast - kRuleFirst + 1 + 2 * kRuleMargin;
    for (int x = inset; x < inset + span; ++x) {
        const bool on_rule = x >= inset + kRuleMargin && x < inset + span - kRuleMargin;
        if (!is_light(image.at(x, inset)) || !is_light(image.at(x, inset + 2))) return false;
        if (on_rule ? !is_dark(image.at(x, inset + 1)) : !is_light(image.at(x, inset + 1))) return false;
    }
    return true;
}

// The image of rule_area() shows the rule.
inline bool rule_shows(const Image& image) {
    const Rect area = rule_area();
    if (image.width != area.width || image.height != area.height) return false;
    for (int inset = 0; inset <= kMaxClientInset; ++inset) {
        if (rule_shows_at(image, inset)) return true;
    }
    return false;
}

// A line of text crosses many glyph stems; a button's border or a frame's edge crosses none.
constexpr int kTextStems = 10;

// A row of an image has at least kTextStems separate runs of dark pixels.
inline bool row_has_text(const Image& image, int y) {
    int runs = 0;
    bool in_run = false;
    for (int x = 0; x < image.width; ++x) {
        const bool dark = is_dark(image.at(x, y));
        if (dark && !in_run) ++runs;
        in_run = dark;
    }
    return runs >= kTextStems;
}

// Row y of the image differs from the pixels of the earlier screen under it. The image lies on
// that screen with its top-left corner at (left, top).
inline bool row_changed(const Image& image, int y, const Image& earlier, int left, int top) {
    for (int x = 0; x < image.width; ++x) {
        if (image.at(x, y) != earlier.at(left + x, top + y)) return true;
    }
    return false;
}

// Some row of the image, which lies at (left, top) on the screen, shows text that the screen did
// not show there earlier: text the window has drawn, not text of a window beneath it that shows
// through a new window before that window has drawn anything.
inline bool new_text_shows(const Image& image, const Image& earlier, int left, int top) {
    for (int y = 0; y < image.height; ++y) {
        if (row_has_text(image, y) && row_changed(image, y, earlier, left, top)) return true;
    }
    return false;
}

}  // namespace bench
