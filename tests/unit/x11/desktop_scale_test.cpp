// The device scale a desktop's Xft.dpi resource asks for, read from the resource database text
// that Xlib takes from the display.

#include <gtest/gtest.h>

#include <string>

#include "winsys/x11/desktop_scale.h"

namespace winsys::x11 {
namespace {

TEST(DesktopScale, XftDpiGivesTheScaleInWholeStepsOf96) {
    struct Case {
        const char* resources;  // null: the display has no resource database
        int scale;
    };
    const Case cases[] = {
        {"Xft.dpi:\t96\n", 1},
        {"Xft.dpi:\t191\n", 1},
        {"Xft.dpi:\t191.9\n", 1},
        {"Xft.dpi:\t192\n", 2},
        {"Xft.dpi:\t287\n", 2},
        {"Xft.dpi:\t288\n", 3},
        {"Xft.dpi:\t480\n", 3},
        {"Xft.dpi:\t192.0 \n", 2},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {"Xft.antialias:\t1\n", 1},  // no Xft.dpi
        {nullptr, 1},
        {"", 1},
        {"Xft.dpi:\tlarge\n", 1},
        {"Xft.dpi:\t192dpi\n", 1},
        {"Xft.dpi:\t\n", 1},
        {"Xft.dpi:\t-192\n", 1},
        {"Xft.dpi:\tnan\n", 1},
        {"Xft.dpi:\tinf\n", 1},
        {"Xft.dpi:\t1e300\n", 3},
        // Written as resource files have it: spaces around the name, comments, the last line counting.
        {"  Xft.dpi :  192", 2},
        {"Xft.dpi:192\n", 2},
        {"! Xft.dpi: 192\n", 1},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 2},
        {"Xft.dpi:\t192\nXft.dpi:\t96\n", 1},
        {"Xft.dpix:\t192\nXXft.dpi:\t192\nXterm.Xft.dpi:\t192\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources ? c.resources : "(none)");
        EXPECT_EQ(device_scale_from_resources(c.resources), c.scale);
    }
}

}  // namespace
}  // namespace winsys::x11
