#include "graphics/surface.h"

#include <gtest/gtest.h>

namespace gfx {
namespace {

TEST(GrownCapacity, KeepsWhatSufficesAndElseRoundsUpToWholeSteps) {
    struct Case {
        std::size_t reserved, wanted, step, expected;
    };
    constexpr std::size_t kScreen = 1920 * 1080;
    const Case cases[] = {
        {kScreen, 1000, kScreen, kScreen},              // within: kept, however much smaller
        {kScreen, kScreen, kScreen, kScreen},           // exactly full
        {0, 1, kScreen, kScreen},                       // the first growth reserves a screen
        {kScreen, kScreen + 1, kScreen, 2 * kScreen},   // beyond a screen: whole screens
        {2 * kScreen, 5 * kScreen - 7, kScreen, 5 * kScreen},
        {10, 11, 0, 11},                                // no step: what is wanted
        {0, SIZE_MAX - 3, 16, SIZE_MAX - 3},            // no whole step fits: what is wanted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reserved << " reserved, " << c.wanted << " wanted, step " << c.step);
        EXPECT_EQ(grown_capacity(c.reserved, c.wanted, c.step), c.expected);
    }
}

// Resizes within the reserved room keep the memory where it is, and so does giving back what a
// surface made small no longer needs; the pixels kept are still there.
TEST(SurfaceMemory, ResizesWithinTheRoomKeepTheMemoryAndGivingBackKeepsThePixelsInUse) {
    Surface s;
    ASSERT_TRUE(s.reserve(4000u * 3000u));
    ASSERT_TRUE(s.resize(3000, 2000));
    const Color* memory = s.row(0);
    s.set(0, 0, 0x123456);
    ASSERT_TRUE(s.resize(3000, 2100));
    EXPECT_EQ(s.row(0), memory);
    EXPECT_EQ(s.held(), 3000u * 2100u);
    EXPECT_EQ(s.at(0, 0), 0x123456u);

    ASSERT_TRUE(s.resize(300, 200));
    EXPECT_EQ(s.row(0), memory);
    EXPECT_EQ(s.held(), 300u * 200u);
    EXPECT_EQ(s.at(0, 0), 0x123456u);
    s.set(299, 199, 0xABCDEF);
    EXPECT_EQ(s.at(299, 199), 0xABCDEFu);

    // Growing beyond the room moves to fresh memory.
    ASSERT_TRUE(s.resize(5000, 3000));
    EXPECT_GE(s.capacity(), 5000u * 3000u);
    s.set(4999, 2999, 0x010203);
    EXPECT_EQ(s.at(4999, 2999), 0x010203u);
}

TEST(SurfaceMemory, ACloneHasThePixelsInMemoryOfItsOwn) {
    Surface s(5, 4, 0x00FF00);
    s.set(4, 3, 0x0000FF);
    const Surface copy = s.clone();
    s.set(4, 3, 0xFF0000);
    EXPECT_EQ(copy.rect(), s.rect());
    EXPECT_EQ(copy.at(0, 0), 0x00FF00u);
    EXPECT_EQ(copy.at(4, 3), 0x0000FFu);
}

}  // namespace
}  // namespace gfx
