// Google Test goes first: the X headers under the presenter define names it uses.
#include <gtest/gtest.h>

#include "winsys/x11/presenter.h"

namespace winsys::x11 {
namespace {

TEST(WayToPresent, SharedWhereTheSegmentIsInUseOrAResizeGoesOnPlainForJumpsAndSmallSurfaces) {
    struct Case {
        const char* what;
        PresentSizes sizes;
        PresentWay expected;
    };
    constexpr long k1080p = 1920L * 1080;
    constexpr long k4K = 3840L * 2160;
    const Case cases[] = {
        {"a small surface, whatever the segment", {200 * 150, 200 * 150, k4K}, PresentWay::Plain},
        {"the first present of a window", {400 * 300, 0, 0}, PresentWay::Plain},
        {"a repaint at a size the segment has not held", {k1080p, k1080p, 0}, PresentWay::Plain},
        {"a repaint within what the segment has held", {k1080p, k1080p, k4K}, PresentWay::Shared},
        {"a step of a drag, beyond what the segment has held", {415 * 283, 400 * 275, 0}, PresentWay::Shared},
        {"a step of a drag that shrinks", {1900 * 1070, k1080p, 0}, PresentWay::Shared},
        {"a growth to a size not seen before", {k4K, 400 * 300, 400 * 300}, PresentWay::Plain},
        {"a growth to a size not seen before, from 1080p", {k4K, k1080p, k1080p}, PresentWay::Plain},
        {"a shrink far from the size before, within the segment", {400 * 300, k4K, k4K}, PresentWay::Shared},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(way_to_present(c.sizes), c.expected);
    }
}

}  // namespace
}  // namespace winsys::x11
