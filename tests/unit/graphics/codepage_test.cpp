#include "graphics/codepage.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace gfx {
namespace {

TEST(Codepage, CharactersMapToUnicode) {
    const struct {
        unsigned char byte;
        char32_t expected;
    } cases[] = {
        {0x00, U'\0'},     {0x41, U'A'},      {0x7F, U'\x7F'},   {0x80, U'\u20AC'}, {0x81, U'\u0081'},
        {0x82, U'\u201A'}, {0x8A, U'\u0160'}, {0x8D, U'\u008D'}, {0x8E, U'\u017D'}, {0x8F, U'\u008F'},
        {0x90, U'\u0090'}, {0x93, U'\u201C'}, {0x96, U'\u2013'}, {0x99, U'\u2122'}, {0x9D, U'\u009D'},
        {0x9F, U'\u0178'}, {0xA0, U'\u00A0'}, {0xE9, U'\u00E9'}, {0xFF, U'\u00FF'},
    };
    for (const auto& c : cases) EXPECT_EQ(cp1252_to_unicode(c.byte), c.expected) << "byte " << int{c.byte};
}

TEST(Codepage, EveryByteHasItsOwnCharacter) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) seen.insert(cp1252_to_unicode(static_cast<unsigned char>(b)));
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Codepage, TextConvertsToUtf8) {
    const struct {
        std::string in;
        std::string expected;
    } cases[] = {
        {"Vexmor - Basic MFC Window", "Vexmor - Basic MFC Window"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x80 5", "\xE2\x82\xAC 5"},
        {"\x99\x9F", "\xE2\x84\xA2\xC5\xB8"},
        {"\x81\x9D", "\xC2\x81\xC2\x9D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cp1252_to_utf8(c.in), c.expected) << c.in;
}

// The bytes that Windows-1252 leaves undefined are Latin-1's controls of the same value; the
// characters it puts in their place are not Latin-1 at all.
TEST(Codepage, TextConvertsToLatin1WithAQuestionMarkForWhatLatin1Lacks) {
    const struct {
        std::string in;
        std::string expected;
    } cases[] = {
        {"caf\xE9 \xFF", "caf\xE9 \xFF"},
        {"\x80 5 \x99", "? 5 ?"},
        {"\x81\x8D\x8F\x90\x9D", "\x81\x8D\x8F\x90\x9D"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(cp1252_to_latin1(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace gfx
