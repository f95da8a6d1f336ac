// The frame placement's state machine, fed with the sequences that window managers send: the
// frame a window expects before its map, the manager's answer, the frame it reports, and the
// one correction of the placement once the window is mapped in its normal state.
#include "winsys/x11/frame_placement.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace winsys {
inline void PrintTo(const Insets& i, std::ostream* os) {
    *os << "{" << i.left << "," << i.top << "," << i.right << "," << i.bottom << "}";
}
}  // namespace winsys

namespace winsys::x11 {
namespace {

constexpr Insets kOpenbox{1, 20, 1, 5};     // openbox's frame around an ordinary window
constexpr Insets kNewTheme{2, 24, 2, 6};    // the same manager after a theme change
constexpr Insets kMaximised{0, 20, 0, 0};   // openbox's frame around a maximised window
constexpr Insets kTwm{2, 21, 2, 2};         // twm's frame, measured from the window tree

using Conditions = FramePlacement::Conditions;
constexpr Conditions kMappedNormal{.managed = true, .shown = true, .viewable = true, .normal = true};
constexpr Conditions kMappedMaximised{.managed = true, .shown = true, .viewable = true, .normal = false};
constexpr Conditions kMapAsked{.managed = true, .shown = true, .viewable = false, .normal = true};
constexpr Conditions kNoManager{.managed = false, .shown = true, .viewable = true, .normal = true};
// No manager names itself, yet one (twm) has put the window in a frame of its own.
constexpr Conditions kUnnamedFramed{.managed = false, .shown = true, .viewable = true, .normal = true, .framed = true};
constexpr Conditions kUnnamedMapAsked{.managed = false, .shown = true, .viewable = false, .normal = true};

// One step of a recorded sequence, and what the machine must answer to it.
struct Expect {
    std::optional<Insets> known;
    bool asking;
};
struct Answer {  // the wait for the answer ended
    std::optional<Insets> answer;
};
struct Report {  // a PropertyNotify of _NET_FRAME_EXTENTS
    std::optional<Insets> extents;
    std::optional<Insets> taken_as_answer;
};
struct Settle {
    Conditions now;
    std::optional<Insets> corrected;
    bool settled;
    std::optional<std::optional<Insets>> read_again = {};  // what the property holds when read now
    std::optional<std::optional<Insets>> measured = {};    // what the window tree shows
};
struct Frame {
    bool managed;
    Insets frame;
};
using Step = std::variant<Expect, Answer, Report, Settle, Frame>;

struct Sequence {
    std::string name;
    std::vector<Step> steps;
};

// Plays the steps on a fresh machine and checks each answer.
struct Player {
    FramePlacement placement;

    void operator()(const Expect& s) {
        placement.expect(s.known, s.asking);
        EXPECT_EQ(placement.answer_due(), !s.known && s.asking);
    }
    void operator()(const Answer& s) {
        EXPECT_EQ(placement.take_answer(s.answer), s.answer);
        EXPECT_FALSE(placement.answer_due());
    }
    void operator()(const Report& s) { EXPECT_EQ(placement.report_extents(s.extents), s.taken_as_answer); }
    void operator()(const Settle& s) {
        FramePlacement::ExtentsReader reader;
        if (s.read_again) reader = [&] { return *s.read_again; };
        FramePlacement::ExtentsReader measure;
        if (s.measured) measure = [&] { return *s.measured; };
        EXPECT_EQ(placement.settle(s.now, reader, measure), s.corrected);
        EXPECT_EQ(placement.settled(), s.settled);
    }
    void operator()(const Frame& s) { EXPECT_EQ(placement.frame(s.managed), s.frame); }
};

void run(const Sequence& sequence) {
    SCOPED_TRACE(sequence.name);
    Player player;
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        std::visit(player, sequence.steps[i]);
    }
}

TEST(FramePlacement, RecordedSequences) {
    const Sequence sequences[] = {
        {"a first start under openbox: asked, answered before the map, right at once",
         {Expect{std::nullopt, true}, Frame{true, {}}, Report{kOpenbox, kOpenbox}, Frame{true, kOpenbox},
          Settle{kMapAsked, std::nullopt, false}, Settle{kMappedNormal, std::nullopt, true}}},
        {"a later start: the remembered frame is right",
         {Expect{kOpenbox, false}, Frame{true, kOpenbox}, Report{kOpenbox, std::nullopt},
          Settle{kMappedNormal, std::nullopt, true}}},
        {"the remembered frame is out of date: corrected once",
         {Expect{kOpenbox, false}, Report{kNewTheme, std::nullopt}, Frame{true, kNewTheme},
          Settle{kMappedNormal, kNewTheme, true}, Report{kOpenbox, std::nullopt}, Settle{kMappedNormal, std::nullopt, true}}},
        {"the answer comes through the wait",
         {Expect{std::nullopt, true}, Answer{kOpenbox}, Frame{true, kOpenbox}, Report{kOpenbox, std::nullopt},
          Settle{kMappedNormal, std::nullopt, true}}},
        {"a manager that never answers: placed without a frame, corrected when it reports one",
         {Expect{std::nullopt, true}, Answer{std::nullopt}, Frame{true, {}}, Settle{kMappedNormal, std::nullopt, false},
          Report{kOpenbox, std::nullopt}, Settle{kMappedNormal, kOpenbox, true}}},
        {"a guess is not settled while the window is maximised, and is corrected once it is normal",
         {Expect{std::nullopt, true}, Answer{std::nullopt}, Report{kMaximised, std::nullopt},
          Settle{kMappedMaximised, std::nullopt, false}, Report{kOpenbox, std::nullopt},
          Settle{kMappedNormal, kOpenbox, true}}},
        {"a maximised start with an answer: its frame is not compared with the normal one",
         {Expect{std::nullopt, true}, Report{kOpenbox, kOpenbox}, Report{kMaximised, std::nullopt},
          Settle{kMappedMaximised, std::nullopt, true}, Settle{kMappedNormal, std::nullopt, true}}},
        {"the property is read again when asked, as it may be newer than its event",
         {Expect{kOpenbox, false}, Report{kOpenbox, std::nullopt},
          Settle{kMappedNormal, kNewTheme, true, std::optional<Insets>{kNewTheme}}}},
        {"a frame taken away before it is read again is waited for",
         {Expect{kOpenbox, false}, Settle{kMappedNormal, std::nullopt, false, std::optional<Insets>{}},
          Report{kOpenbox, std::nullopt}, Settle{kMappedNormal, std::nullopt, true}}},
        {"no window manager: no frame, whatever a property says",
         {Expect{std::nullopt, false}, Report{kOpenbox, std::nullopt}, Frame{false, {}},
          Settle{kNoManager, std::nullopt, true}}},
        {"a manager that names itself nowhere (twm): the frame measured once mapped, corrected once",
         {Expect{std::nullopt, false}, Settle{kUnnamedMapAsked, std::nullopt, false, {}, std::optional<Insets>{kTwm}},
          Frame{false, {}}, Settle{kUnnamedFramed, kTwm, true, {}, std::optional<Insets>{kTwm}}, Frame{false, kTwm},
          Settle{kUnnamedFramed, std::nullopt, true, {}, std::optional<Insets>{kNewTheme}}, Frame{false, kTwm}}},
        {"no manager: a window mapped on the root is not measured",
         {Expect{std::nullopt, false}, Settle{kNoManager, std::nullopt, true, {}, std::optional<Insets>{kTwm}},
          Frame{false, {}}}},
        {"a frame the tree does not show corrects nothing",
         {Expect{std::nullopt, false}, Settle{kUnnamedFramed, std::nullopt, true, {}, std::optional<Insets>{}},
          Frame{false, {}}}},
        {"a frame without sides corrects nothing",
         {Expect{std::nullopt, false}, Settle{kUnnamedFramed, std::nullopt, true, {}, std::optional<Insets>{Insets{}}},
          Frame{false, {}}}},
        {"a framed window first mapped minimised is not measured",
         {Expect{std::nullopt, false},
          Settle{{.managed = false, .shown = true, .viewable = true, .normal = false, .framed = true},
                 std::nullopt, true, {}, std::optional<Insets>{kTwm}},
          Frame{false, {}}}},
        {"a manager that names itself is not measured, framed or not",
         {Expect{std::nullopt, true}, Answer{std::nullopt},
          Settle{{.managed = true, .shown = true, .viewable = true, .normal = true, .framed = true},
                 std::nullopt, false, {}, std::optional<Insets>{kTwm}},
          Frame{true, {}}}},
        {"a window withdrawn, still viewable until its unmap comes, settles nothing",
         {Expect{kOpenbox, false}, Report{kNewTheme, std::nullopt},
          Settle{{.managed = true, .shown = false, .viewable = true, .normal = true}, std::nullopt, false}}},
    };
    for (const Sequence& s : sequences) run(s);
}

// The frame read from the window tree: the top-level window's outer bounds around the native
// window's, on a 1280 x 1024 screen.
TEST(FramePlacement, TheFrameAroundAWindowInTheTree) {
    constexpr gfx::Size kScreen{1280, 1024};
    const gfx::Rect native = gfx::Rect::from_size(102, 121, 400, 300);
    struct Case {
        const char* name;
        gfx::Rect outer;
        std::optional<Insets> frame;
    };
    const Case cases[] = {
        {"twm's, border included", gfx::Rect::from_size(100, 100, 404, 323), kTwm},
        {"one that fits the window exactly", native, Insets{}},
        {"one that does not hold the window", gfx::Rect::from_size(103, 100, 404, 323), std::nullopt},
        {"one shorter than the window", gfx::Rect::from_size(100, 100, 404, 300), std::nullopt},
        {"one over half the screen across", gfx::Rect::from_size(-300, 100, 1100, 323), std::nullopt},
        {"one at the far ends of X's coordinates", gfx::Rect::from_size(-32768, -32768, 32767, 32767), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame_around(c.outer, native, kScreen), c.frame);
    }
}

// A move asked of a manager that reads positions its own way (twm takes the position as its
// frame's inside, and puts the frame a border further up and left).
TEST(FramePlacement, AMoveMisreadIsAskedForAgainOnce) {
    struct Case {
        const char* name;
        gfx::Point got;
        std::optional<gfx::Point> again;
    };
    const gfx::Point asked{175, 204};
    const gfx::Point wanted{177, 206};  // the native window inside a frame of 2 on each side
    const Case cases[] = {
        {"where it should be", wanted, std::nullopt},
        {"a border of 2 up and left", {175, 204}, gfx::Point{177, 206}},
        {"off one way only", {177, 203}, gfx::Point{175, 207}},
        {"far off, moved by someone else", {600, 500}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asked_again(asked, wanted, c.got), c.again);
    }
    EXPECT_EQ(asked_again({32767, 0}, {10, 0}, {0, 0}), (gfx::Point{32767, 0})) << "within X's coordinates";
}

TEST(FramePlacement, PlacedWithinTheOuterBoundsUnderNorthWestGravity) {
    const gfx::Rect outer = gfx::Rect::from_size(100, 100, 400, 300);
    EXPECT_EQ(placed_within(outer, kOpenbox), gfx::Rect::from_size(100, 100, 398, 275));
    EXPECT_EQ(outer_of(gfx::Rect::from_size(101, 120, 398, 275), kOpenbox), outer);
    // A frame larger than the bounds leaves a window of one pixel, never of none.
    EXPECT_EQ(placed_within(gfx::Rect::from_size(0, 0, 10, 10), kNewTheme).size(), (gfx::Size{6, 1}));
}

// What any client may write as a frame, read from the sides of a property (left, right, top,
// bottom) on a 1280 x 1024 screen.
TEST(FramePlacement, OnlyAFrameThatLeavesMostOfTheScreenIsTaken) {
    constexpr gfx::Size kScreen{1280, 1024};
    struct Case {
        const char* name;
        std::vector<unsigned long> sides;
        std::optional<Insets> frame;
    };
    const Case cases[] = {
        {"openbox's", {1, 1, 20, 5}, kOpenbox},
        {"none", {0, 0, 0, 0}, Insets{}},
        {"half the screen across and down", {320, 320, 256, 256}, Insets{320, 256, 320, 256}},
        {"more than half across", {321, 320, 0, 0}, std::nullopt},
        {"more than half down", {0, 0, 500, 13}, std::nullopt},
        {"500 on each side", {500, 500, 500, 500}, std::nullopt},
        {"one side over 1024", {1025, 0, 0, 0}, std::nullopt},
        {"the largest int", {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff}, std::nullopt},
        {"a negative side, as Xlib hands it over", {static_cast<unsigned long>(-1L), 0, 20, 0}, std::nullopt},
        {"too few sides", {1, 1, 20}, std::nullopt},
        {"more sides than four: the first four", {1, 1, 20, 5, 99999}, kOpenbox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frame_from_sides(c.sides, kScreen), c.frame);
    }
}

// Frames of any size, and rectangles anywhere: no sum overflows, and what is placed is an X
// window's, at least a pixel and within 16-bit coordinates.
TEST(FramePlacement, AnyFrameGivesAWindowXCanHave) {
    const gfx::Rect outer = gfx::Rect::from_size(100, 100, 400, 300);
    const Insets huge{INT_MAX, INT_MAX, INT_MAX, INT_MAX};
    EXPECT_EQ(placed_within(outer, huge), gfx::Rect::from_size(100, 100, 1, 1));
    EXPECT_EQ(placed_within({INT_MIN, INT_MIN, INT_MAX, INT_MAX}, Insets{}),
              gfx::Rect::from_size(-32768, -32768, 32767, 32767));
    EXPECT_EQ(outer_of(gfx::Rect::from_size(100, 100, 398, 275), huge),
              gfx::Rect::from_size(-32768, -32768, 32767, 32767));
    EXPECT_EQ(outer_of(gfx::Rect::from_size(32000, 32000, 10, 10), kOpenbox),
              gfx::Rect::from_size(31999, 31980, 12, 35));
}

// A box keeps its size in whatever frame it gets, and its frame stays centred where it was.
TEST(FramePlacement, AWindowOfFixedSizeIsCentredInTheFrameItGets) {
    const gfx::Rect outer = gfx::Rect::from_size(300, 200, 242, 120);  // a box in openbox's frame
    const gfx::Size box{240, 95};
    EXPECT_EQ(centred_around(outer, box, kOpenbox), outer) << "the frame it was placed for";
    const gfx::Rect bigger = centred_around(outer, box, kNewTheme);
    EXPECT_EQ(bigger, gfx::Rect::from_size(299, 197, 244, 125));
    EXPECT_EQ(placed_within(bigger, kNewTheme).size(), box);
    const gfx::Rect bare = centred_around(outer, box, Insets{});
    EXPECT_EQ(bare, gfx::Rect::from_size(301, 212, 240, 95));
    EXPECT_EQ(placed_within(bare, Insets{}).size(), box);
}

}  // namespace
}  // namespace winsys::x11
