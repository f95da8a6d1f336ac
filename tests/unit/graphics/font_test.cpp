#include "graphics/font.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "system_font.h"

namespace gfx {
namespace {

TEST(Font, SystemFontHasAboutSixteenPixelLines) {
    const Font font = load_system_font_or_throw();
    EXPECT_TRUE(std::filesystem::exists(font.file())) << font.file();
    const FontMetrics& m = font.metrics();
    EXPECT_GE(m.height, 15);
    EXPECT_LE(m.height, 17);
    EXPECT_EQ(m.height, m.ascent + m.descent);
    EXPECT_GT(m.descent, 0);
}

// For a display of high density the face is rendered at the larger size, not enlarged: its lines
// are about that many times as tall, and a round glyph is not made of blocks of the scale.
TEST(Font, AtAScaleTheSystemFontIsRenderedForLinesThatManyTimesAsTall) {
    const auto in_blocks = [](const Glyph& g, int scale) {
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (g.ink[y * g.width + x] != g.ink[(y - y % scale) * g.width + (x - x % scale)]) return false;
        return true;
    };
    for (int scale : {2, 3}) {
        SCOPED_TRACE(scale);
        std::string error;
        const std::optional<Font> font = Font::load_system_font(error, scale);
        ASSERT_TRUE(font) << error;
        EXPECT_GE(font->metrics().height, 16 * scale);
        EXPECT_LE(font->metrics().height, 16 * scale + 2);
        EXPECT_EQ(font->metrics().height, font->metrics().ascent + font->metrics().descent);
        EXPECT_FALSE(in_blocks(font->glyph('o'), scale));
    }
}

TEST(Font, EveryGlyphIsPureInkOrBackground) {
    const Font font = load_system_font_or_throw();
    for (int c = 0; c < 256; ++c) {
        const Glyph& g = font.glyph(static_cast<unsigned char>(c));
        ASSERT_EQ(g.ink.size(), static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height)) << c;
        for (std::uint8_t v : g.ink) ASSERT_TRUE(v == 0 || v == 1) << "glyph " << c << " holds " << int{v};
    }
}

TEST(Font, PrintableCharactersHaveInkAndAdvance) {
    const Font font = load_system_font_or_throw();
    for (unsigned char c : std::string_view("AgW\x80\xE9\x99")) {
        const Glyph& g = font.glyph(c);
        EXPECT_GT(g.advance, 0) << int{c};
        EXPECT_GT(std::count(g.ink.begin(), g.ink.end(), 1), 0) << int{c};
    }
    const Glyph& space = font.glyph(' ');
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(std::count(space.ink.begin(), space.ink.end(), 1), 0);
    // 'g' reaches below the baseline, 'A' sits on it.
    EXPECT_GT(font.glyph('g').top + font.glyph('g').height, font.metrics().ascent);
    EXPECT_EQ(font.glyph('A').top + font.glyph('A').height, font.metrics().ascent);
}

// Glyphs are rendered on first use, so the face has to travel with the font.
TEST(Font, MovedFontStillRendersGlyphsItHasNotRenderedYet) {
    Font first = load_system_font_or_throw();
    const int before_move = first.glyph('W').advance;
    Font moved = std::move(first);
    EXPECT_EQ(moved.glyph('W').advance, before_move);
    const Glyph& g = moved.glyph('M');
    EXPECT_GT(g.advance, 0);
    EXPECT_GT(std::count(g.ink.begin(), g.ink.end(), 1), 0);
    EXPECT_EQ(Font::blank().glyph('M').advance, 0);
}

TEST(Font, MissingFileIsAnError) {
    std::string error;
    EXPECT_FALSE(Font::load_file("/nonexistent/font.ttf", 13, error));
    EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos) << error;
}

// A damaged file is named as such: the package that holds it is installed already.
TEST(Font, ADamagedFileIsNamedAsOneThatCannotBeRead) {
    const Font system = load_system_font_or_throw();
    const std::filesystem::path damaged =
        std::filesystem::path(testing::TempDir()) / ("vexmor-damaged-" + std::to_string(getpid()) + ".ttf");
    {
        std::ifstream in(system.file(), std::ios::binary);
        std::string head(512, '\0');
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(damaged, std::ios::binary) << head;  // the face's first bytes only
    }
    std::string error;
    EXPECT_FALSE(Font::load_file(damaged.string(), 13, error));
    std::filesystem::remove(damaged);
    EXPECT_NE(error.find(damaged.string()), std::string::npos) << error;
    EXPECT_NE(error.find("cannot be read as a font"), std::string::npos) << error;
    EXPECT_EQ(error.find("install"), std::string::npos) << error;
}

// Points fontconfig at a configuration of its own for the life of the object. The file is the
// process's own, as ctest runs the tests that use it side by side.
class OwnFontconfig {
public:
    explicit OwnFontconfig(const std::string& body)
        : m_path(std::filesystem::path(testing::TempDir()) / ("vexmor-fonts-" + std::to_string(getpid()) + ".conf")) {
        std::ofstream(m_path) << "<?xml version=\"1.0\"?>\n<fontconfig>" << body << "</fontconfig>\n";
        if (const char* old = std::getenv("FONTCONFIG_FILE")) m_old = old;
        setenv("FONTCONFIG_FILE", m_path.c_str(), 1);
    }
    ~OwnFontconfig() {
        if (m_old) setenv("FONTCONFIG_FILE", m_old->c_str(), 1);
        else unsetenv("FONTCONFIG_FILE");
        std::filesystem::remove(m_path);
    }
    OwnFontconfig(const OwnFontconfig&) = delete;
    OwnFontconfig& operator=(const OwnFontconfig&) = delete;

    std::string path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_old;
};

// A configuration of the user's own is asked, not passed by for the packaged file.
TEST(Font, ConfiguredFontconfigFindsTheSameFace) {
    const Font packaged = load_system_font_or_throw();
    OwnFontconfig config("<dir>/usr/share/fonts</dir><cachedir>/var/cache/fontconfig</cachedir>");
    const Font configured = load_system_font_or_throw();
    EXPECT_EQ(std::filesystem::path(configured.file()).filename(), std::filesystem::path(packaged.file()).filename());
    EXPECT_EQ(configured.metrics().height, packaged.metrics().height);
    EXPECT_EQ(configured.glyph('W').advance, packaged.glyph('W').advance);
}

// A configuration of the user's own that gives no font is named: installing the package the
// system's configuration would find changes nothing for it.
TEST(Font, NoFontFromAConfigurationOfTheUsersOwnNamesThatConfiguration) {
    OwnFontconfig no_fonts("");
    std::string error;
    EXPECT_FALSE(Font::load_system_font(error));
    EXPECT_NE(error.find("FONTCONFIG_FILE"), std::string::npos) << error;
    EXPECT_NE(error.find(no_fonts.path()), std::string::npos) << error;
    EXPECT_EQ(error.find("install"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

}  // namespace
}  // namespace gfx
