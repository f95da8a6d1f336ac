#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

// One glyph rendered in monochrome: every pixel is ink (1) or background (0).
struct Glyph {
    int width = 0;      // bitmap size
    int height = 0;
    int left = 0;       // bitmap offset from the pen position, x to the right
    int top = 0;        // bitmap offset from the line's top edge, y downwards
    int advance = 0;    // pen movement to the next glyph
    std::vector<std::uint8_t> ink;  // width * height, row-major, 0 or 1
};

struct FontFace;  // an open FreeType face and its library

struct FontMetrics {
    int ascent = 0;   // baseline below the line's top edge
    int descent = 0;
    int height = 0;   // one line: ascent + descent
};

// The system font: one fixed sans-serif face, from where its Debian package puts it or else found
// through fontconfig, rendered by FreeType in monochrome at a fixed pixel size. Text is 8-bit
// Windows-1252. The face stays open and each glyph is rendered when it is first asked for, or
// ahead when the caller has time, so a font is for one thread at a time.
class Font {
public:
    // The font, or nothing with a one-line reason (naming the Debian package to install) in error.
    // At a scale above 1 its lines are that many times the system's line height, for a display
    // that shows each of the program's pixels as a block of scale by scale.
    static std::optional<Font> load_system_font(std::string& error, int scale = 1);
    // A font from a given file, for tests and tools.
    static std::optional<Font> load_file(const std::string& path, int pixel_size, std::string& error);
    // A font without glyphs: text takes no room and draws nothing.
    static Font blank() { return Font(); }

    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    const FontMetrics& metrics() const { return m_metrics; }
    const Glyph& glyph(unsigned char c) const;
    int text_width(std::string_view text) const;
    const std::string& file() const { return m_file; }

private:
    Font();
    Font(std::string file, std::unique_ptr<FontFace> face, const FontMetrics& metrics);
    static std::optional<Font> sized(const std::string& path, std::unique_ptr<FontFace> face, int pixel_size,
                                     std::string& error);

    std::string m_file;
    std::unique_ptr<FontFace> m_face;  // null for a blank font
    FontMetrics m_metrics;
    mutable std::array<Glyph, 256> m_glyphs;
    mutable std::bitset<256> m_rendered;
};

}  // namespace gfx
