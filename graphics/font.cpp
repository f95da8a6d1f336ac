#include "graphics/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <unistd.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/codepage.h"

namespace gfx {

namespace {

// Bold: at this size in monochrome the regular weight is thin and spidery, while bold reads like
// the classic desktop system font.
constexpr const char* kSystemFamily = "DejaVu Sans";
constexpr int kSystemWeight = FC_WEIGHT_BOLD;
constexpr int kSystemLineHeight = 16;  // the line height of the classic desktop system font
constexpr const char* kFontPackageHint = "install the Debian package fonts-dejavu-core";
// Where that package puts the face. Looked at before asking fontconfig, as one file is quicker to
// check than fontconfig's caches are to read, and taken only when the file holds that very face.
constexpr const char* kPackagedFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, LibraryDeleter>;
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;
using ConfigPtr = std::unique_ptr<FcConfig, ConfigDeleter>;
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

}  // namespace

// The face is declared after its library so it is closed first.
struct FontFace {
    LibraryPtr library;
    FacePtr face;
};

namespace {

std::unique_ptr<FontFace> open_face(const std::string& path, std::string& error) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        error = "cannot initialise FreeType";
        return nullptr;
    }
    auto open = std::make_unique<FontFace>();
    open->library.reset(library);
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        // A file that is there but does not parse is damaged, which no font package to install mends.
        error = access(path.c_str(), F_OK) == 0 ? "font file " + path + " is there but cannot be read as a font"
                                                : "cannot open font file " + path;
        return nullptr;
    }
    open->face.reset(face);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        error = "font file " + path + " has no Unicode character map";
        return nullptr;
    }
    return open;
}

int round_26_6(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

std::optional<FontMetrics> set_pixel_size(FT_Face face, int pixel_size) {
    if (pixel_size <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) return std::nullopt;
    FontMetrics m;
    m.ascent = round_26_6(face->size->metrics.ascender);
    m.descent = round_26_6(-face->size->metrics.descender);
    m.height = m.ascent + m.descent;
    return m;
}

// The smallest pixel size whose line is at least the wanted height. Hinting rounds the metrics,
// so the line grows in steps; DejaVu Sans goes from 15 pixels at size 12 to 17 at size 13.
int pixel_size_for_line_height(FT_Face face, int line_height) {
    int largest_usable = 0;
    for (int size = 4; size <= 4 * line_height; ++size) {
        auto m = set_pixel_size(face, size);
        if (!m) continue;
        if (m->height >= line_height) return size;
        largest_usable = size;
    }
    return largest_usable;
}

// A 1-bit bitmap row unpacks bit by bit, most significant first; a grey one (an embedded
// bitmap, say) is cut at half intensity so the result stays pure ink or background.
std::vector<std::uint8_t> unpack_bitmap(const FT_Bitmap& bitmap) {
    const auto width = static_cast<std::size_t>(bitmap.width);
    const auto rows = static_cast<std::size_t>(bitmap.rows);
    std::vector<std::uint8_t> ink(width * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        const unsigned char* src = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (std::size_t x = 0; x < width; ++x) {
            bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (src[x / 8] >> (7 - x % 8)) & 1 : src[x] >= 128;
            ink[y * width + x] = on ? 1 : 0;
        }
    }
    return ink;
}

Glyph render_glyph(FT_Face face, unsigned char c, const FontMetrics& metrics) {
    // A character the face lacks gets its missing-glyph box, index 0.
    FT_UInt index = FT_Get_Char_Index(face, cp1252_to_unicode(c));
    if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO) != 0) return {};
    FT_GlyphSlot slot = face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return {};
    Glyph g;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    g.left = slot->bitmap_left;
    g.top = metrics.ascent - slot->bitmap_top;
    g.advance = round_26_6(slot->advance.x);
    g.ink = unpack_bitmap(slot->bitmap);
    return g;
}

// The system's font directories and caches, without the rest of its configuration. Parsing
// the full configuration (some fifty files) takes longer than the match itself, and none of it
// is wanted for one fixed face.
constexpr const char* kQuickConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
</fontconfig>)";

ConfigPtr quick_config() {
    ConfigPtr config(FcConfigCreate());
    if (!config || !FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(kQuickConfig), FcFalse) ||
        !FcConfigBuildFonts(config.get())) {
        return nullptr;
    }
    return config;
}

// The fixed family and weight if present, otherwise fontconfig's nearest.
std::optional<std::string> match_font_file(FcConfig* config, bool only_the_system_family) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) return std::nullopt;
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kSystemFamily));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, kSystemWeight);
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(config, pattern.get(), &result));
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    if (only_the_system_family && (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch ||
                                   std::strcmp(reinterpret_cast<const char*>(family), kSystemFamily) != 0)) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(file));
}

// A configuration named in fontconfig's own environment variables is always the one used.
bool fontconfig_is_configured() { return std::getenv("FONTCONFIG_FILE") || std::getenv("FONTCONFIG_PATH"); }

// Why no font was found: a configuration of the user's own found none, which no package mends, or
// the system's found none, which the package does.
std::string no_font_found() {
    for (const char* variable : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"}) {
        if (const char* value = std::getenv(variable)) {
            return std::string("no usable font found with the fontconfig configuration that ") + variable + " names (" +
                   value + ")";
        }
    }
    return std::string("no usable font found; ") + kFontPackageHint;
}

// The system family from the font directories alone; failing that, whatever the full
// configuration of this machine makes of the pattern.
std::optional<std::string> match_system_font_file() {
    if (ConfigPtr quick = fontconfig_is_configured() ? nullptr : quick_config()) {
        if (auto file = match_font_file(quick.get(), true)) return file;
    }
    ConfigPtr full(FcInitLoadConfigAndFonts());
    return full ? match_font_file(full.get(), false) : std::nullopt;
}

// The packaged file, if it is there and holds the system family in bold upright.
std::unique_ptr<FontFace> open_packaged_face() {
    std::string ignored;
    auto open = open_face(kPackagedFontFile, ignored);
    if (!open) return nullptr;
    const FT_Face face = open->face.get();
    const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (!face->family_name || std::strcmp(face->family_name, kSystemFamily) != 0 || !bold || italic) return nullptr;
    return open;
}

}  // namespace

Font::Font() = default;
Font::Font(std::string file, std::unique_ptr<FontFace> face, const FontMetrics& metrics)
    : m_file(std::move(file)), m_face(std::move(face)), m_metrics(metrics) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

std::optional<Font> Font::load_system_font(std::string& error, int scale) {
    std::string path = kPackagedFontFile;
    std::unique_ptr<FontFace> face = fontconfig_is_configured() ? nullptr : open_packaged_face();
    std::string reason;
    if (!face) {
        auto found = match_system_font_file();
        if (!found) {
            error = no_font_found();
            return std::nullopt;
        }
        path = *found;
        face = open_face(path, reason);
    }
    const int line_height = kSystemLineHeight * std::max(scale, 1);
    const int pixel_size = face ? pixel_size_for_line_height(face->face.get(), line_height) : 0;
    if (pixel_size == 0) {
        if (reason.empty()) reason = "font file " + path + " has no usable pixel size";
        error = "no usable font found (" + reason + ")";
        return std::nullopt;
    }
    return sized(path, std::move(face), pixel_size, error);
}

std::optional<Font> Font::load_file(const std::string& path, int pixel_size, std::string& error) {
    auto face = open_face(path, error);
    if (!face) return std::nullopt;
    return sized(path, std::move(face), pixel_size, error);
}

std::optional<Font> Font::sized(const std::string& path, std::unique_ptr<FontFace> face, int pixel_size,
                                std::string& error) {
    auto metrics = set_pixel_size(face->face.get(), pixel_size);
    if (!metrics) {
        error = "font file " + path + " cannot be set to " + std::to_string(pixel_size) + " pixels";
        return std::nullopt;
    }
    return Font(path, std::move(face), *metrics);
}

// Each glyph is rendered when first asked for: rendering all of them up front takes longer than
// the rest of the loading together, and a window's text needs a few dozen of them.
const Glyph& Font::glyph(unsigned char c) const {
    Glyph& g = m_glyphs[c];
    if (m_face && !m_rendered[c]) {
        g = render_glyph(m_face->face.get(), c, m_metrics);
        m_rendered[c] = true;
    }
    return g;
}

int Font::text_width(std::string_view text) const {
    int width = 0;
    for (char c : text) width += glyph(static_cast<unsigned char>(c)).advance;
    return width;
}

}  // namespace gfx
