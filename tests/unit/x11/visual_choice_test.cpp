// The visual chosen among those a screen offers, for the screens X servers come with.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winsys/x11/visual.h"

namespace winsys::x11 {
namespace {

using Pixels = VisualChoice::Pixels;

// Offers by kind; the default is marked where a case puts it.
VisualOffer true_color(int depth, bool is_default = false) {
    switch (depth) {
        case 8: return {TrueColor, 8, 0x07, 0x38, 0xC0, 8, is_default};
        case 16: return {TrueColor, 16, 0xF800, 0x07E0, 0x001F, 16, is_default};
        case 30: return {TrueColor, 30, 0x3FF00000, 0xFFC00, 0x3FF, 32, is_default};
        default: return {TrueColor, depth, 0xFF0000, 0x00FF00, 0x0000FF, 32, is_default};  // 24, and 32 with alpha
    }
}
VisualOffer direct_color(int depth, bool is_default) {
    VisualOffer offer = true_color(depth, is_default);
    offer.visual_class = DirectColor;
    return offer;
}
VisualOffer indexed(int visual_class, int depth, int bits_per_pixel, bool is_default) {
    return {visual_class, depth, 0, 0, 0, bits_per_pixel, is_default};
}

TEST(VisualChoiceTest, TakesATrueColorVisualOrTheDefaultThroughAllocatedColours) {
    struct Case {
        const char* screen;
        std::vector<VisualOffer> offers;
        std::size_t chosen;
        Pixels pixels;
    };
    const Case cases[] = {
        {"24-bit TrueColor", {direct_color(24, false), true_color(24, true), true_color(32)}, 1, Pixels::Masks},
        {"30-bit TrueColor, 24 on offer", {true_color(24), true_color(30, true)}, 1, Pixels::Masks},
        {"DirectColor default, TrueColor on offer", {direct_color(24, true), true_color(32), true_color(24)}, 2,
         Pixels::Masks},
        {"16-bit TrueColor, 24 on offer", {true_color(16, true), true_color(24)}, 1, Pixels::Masks},
        // The 32-bit visual of compositing servers has an alpha channel.
        {"16-bit TrueColor, ARGB on offer", {true_color(32), true_color(16, true)}, 1, Pixels::Masks},
        {"16-bit DirectColor, TrueColor on offer", {direct_color(16, true), true_color(16)}, 1, Pixels::Masks},
        {"8-bit PseudoColor, 8-bit TrueColor on offer",
         {indexed(PseudoColor, 8, 8, true), true_color(8), indexed(StaticGray, 8, 8, false)}, 0, Pixels::Allocated},
        {"8-bit StaticGray, ARGB on offer", {true_color(8), indexed(StaticGray, 8, 8, true), true_color(32)}, 1,
         Pixels::AllocatedGray},
        {"8-bit GrayScale", {indexed(GrayScale, 8, 8, true)}, 0, Pixels::AllocatedGray},
        {"1-bit StaticGray", {indexed(StaticGray, 1, 1, true)}, 0, Pixels::AllocatedGray},
        {"4-bit StaticColor", {indexed(StaticColor, 4, 4, true)}, 0, Pixels::Allocated},
        {"8-bit DirectColor alone", {direct_color(8, true), true_color(8)}, 0, Pixels::Allocated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        std::string error;
        const std::optional<VisualChoice> choice = choose_visual(c.offers, error);
        ASSERT_TRUE(choice) << error;
        EXPECT_EQ(choice->offer, c.chosen);
        EXPECT_EQ(choice->pixels, c.pixels);
        EXPECT_EQ(error, "");
    }
}

TEST(VisualChoiceTest, NamesTheDefaultVisualWhenNothingServes) {
    struct Case {
        std::vector<VisualOffer> offers;
        const char* error;
    };
    const Case cases[] = {
        {{{TrueColor, 12, 0xF00, 0x0F0, 0x00F, 12, true}, true_color(8)},
         "cannot show colours on the default visual (TrueColor, depth 12)"},
        {{indexed(PseudoColor, 8, 12, true)}, "cannot show colours on the default visual (PseudoColor, depth 8)"},
        {{indexed(7, 8, 8, true)}, "cannot show colours on the default visual (class 7, depth 8)"},
        {{}, "cannot show colours: the screen names no default visual"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(choose_visual(c.offers, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace winsys::x11
