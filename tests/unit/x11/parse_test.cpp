// What the backend makes of what other clients write and send, including values no manager or
// clipboard client would write: tables of items and events, and what each must give.
// gtest first: Xlib defines None as a macro, which gtest's own None would otherwise meet.
#include <gtest/gtest.h>

#include "winsys/x11/parse.h"

#include <X11/Xutil.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace winsys {
inline void PrintTo(const Insets& i, std::ostream* os) {
    *os << "{" << i.left << "," << i.top << "," << i.right << "," << i.bottom << "}";
}
inline void PrintTo(ShowState s, std::ostream* os) { *os << static_cast<int>(s); }
}  // namespace winsys

namespace winsys::x11 {
namespace {

constexpr Atom kHidden = 301;
constexpr Atom kMaxVert = 302;
constexpr Atom kMaxHorz = 303;
constexpr Atom kAbove = 304;  // a state that says nothing of the show state
constexpr StateAtoms kAtoms{.hidden = kHidden, .maximized_vert = kMaxVert, .maximized_horz = kMaxHorz};
using Longs = std::vector<unsigned long>;

TEST(ManagedState, FromWmStateAndNetWmState) {
    struct Case {
        const char* name;
        Longs wm_state;
        Longs net_wm_state;
        std::optional<ShowState> expected;
    };
    const Case cases[] = {
        {"no WM_STATE", {}, {kHidden}, std::nullopt},
        {"withdrawn, whatever the atoms", {WithdrawnState, 0}, {kMaxVert, kMaxHorz}, std::nullopt},
        {"iconic", {IconicState, 0}, {}, ShowState::Minimized},
        {"iconic, maximized atoms", {IconicState}, {kMaxVert, kMaxHorz}, ShowState::Minimized},
        {"normal", {NormalState, 0}, {}, ShowState::Normal},
        {"normal and hidden", {NormalState}, {kAbove, kHidden}, ShowState::Minimized},
        {"hidden wins over maximized", {NormalState}, {kMaxVert, kHidden, kMaxHorz}, ShowState::Minimized},
        {"maximized both ways", {NormalState}, {kMaxHorz, kAbove, kMaxVert}, ShowState::Maximized},
        {"maximized one way only", {NormalState}, {kMaxVert, kMaxVert}, ShowState::Normal},
        {"None items", {NormalState}, {None, None}, ShowState::Normal},
        {"a state no client defines", {7}, {kMaxVert, kMaxHorz}, ShowState::Maximized},
        {"a state of all bits", {ULONG_MAX}, {kHidden}, ShowState::Minimized},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(managed_state_from(c.wm_state, c.net_wm_state, kAtoms), c.expected) << c.name;
    }
}

TEST(RememberedFrame, TakenOnlyFromTheRunningManagerAndWithinBounds) {
    constexpr Window kManager = 0x400007;
    constexpr gfx::Size kScreen{1280, 1024};
    struct Case {
        const char* name;
        Longs items;
        std::optional<Insets> expected;
    };
    const Case cases[] = {
        {"the running manager's", {kManager, 1, 2, 20, 5}, Insets{1, 20, 2, 5}},
        {"longer than five items", {kManager, 1, 2, 20, 5, 99}, Insets{1, 20, 2, 5}},
        {"no frame", {kManager, 0, 0, 0, 0}, Insets{}},
        {"another manager's", {kManager + 1, 1, 2, 20, 5}, std::nullopt},
        {"too short", {kManager, 1, 2, 20}, std::nullopt},
        {"empty", {}, std::nullopt},
        {"a side over 1024", {kManager, 1025, 0, 0, 0}, std::nullopt},
        {"a side that wraps when signed", {kManager, ULONG_MAX, 0, 0, 0}, std::nullopt},
        {"half the screen across", {kManager, 320, 321, 0, 0}, std::nullopt},
        {"exactly half the screen down", {kManager, 0, 0, 256, 256}, Insets{0, 256, 0, 256}},
    };
    for (const Case& c : cases) EXPECT_EQ(remembered_frame_from(c.items, kManager, kScreen), c.expected) << c.name;
    EXPECT_EQ(remembered_frame_from(Longs{None, 0, 0, 0, 0}, None, kScreen), Insets{}) << "keyed by None";
}

XEvent client_message(Atom type, long first, int event_type = ClientMessage) {
    XEvent event{};
    event.type = event_type;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    return event;
}

TEST(ProtocolMessage, OnlyTheProtocolUnderWmProtocols) {
    constexpr Atom kProtocols = 50;
    constexpr Atom kDelete = 51;
    constexpr Atom kPing = 52;
    struct Case {
        const char* name;
        XEvent event;
        bool is_delete;
    };
    const Case cases[] = {
        {"delete", client_message(kProtocols, kDelete), true},
        {"ping", client_message(kProtocols, kPing), false},
        {"delete under another type", client_message(kDelete, kDelete), false},
        {"another event type with the same fields", client_message(kProtocols, kDelete, PropertyNotify), false},
        {"a negative first item", client_message(kProtocols, -1), false},
        {"None", client_message(kProtocols, None), false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_protocol_message(c.event, kProtocols, kDelete), c.is_delete) << c.name;
}

TEST(ConfigureNews, SyntheticGivesThePositionRealTheSizeAndThePlaceInTheParent) {
    struct Case {
        const char* name;
        bool sent;
        int x, y, width, height;
        std::optional<gfx::Point> announced;
        std::optional<gfx::Size> size;
        std::optional<gfx::Point> in_parent;
    };
    const Case cases[] = {
        {"real", false, 5, 6, 300, 200, std::nullopt, gfx::Size{300, 200}, gfx::Point{5, 6}},
        {"synthetic", true, 105, 123, 1, 1, gfx::Point{105, 123}, std::nullopt, std::nullopt},
        {"synthetic of a hostile size", true, -32768, 32767, INT_MIN, INT_MAX, gfx::Point{-32768, 32767},
         std::nullopt, std::nullopt},
        {"real at the limits of a coordinate", false, INT_MIN, INT_MAX, 32767, 1, std::nullopt, gfx::Size{32767, 1},
         gfx::Point{INT_MIN, INT_MAX}},
    };
    for (const Case& c : cases) {
        XConfigureEvent event{};
        event.type = ConfigureNotify;
        event.send_event = c.sent;
        event.x = c.x;
        event.y = c.y;
        event.width = c.width;
        event.height = c.height;
        const ConfigureNews news = configure_news(event);
        EXPECT_EQ(news.announced, c.announced) << c.name;
        EXPECT_EQ(news.size, c.size) << c.name;
        EXPECT_EQ(news.in_parent, c.in_parent) << c.name;
    }
}

TEST(ClipboardRequest, InTimeUnlessMadeBeforeTheOwnershipBegan) {
    struct Case {
        Time request, since;
        bool in_time;
    };
    const Case cases[] = {
        {CurrentTime, 5000, true}, {5000, CurrentTime, true}, {5000, 5000, true},
        {5001, 5000, true},        {4999, 5000, false},       {1, ULONG_MAX, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(request_in_time(c.request, c.since), c.in_time) << c.request << " since " << c.since;
    }
}

TEST(ClipboardRequest, MultipleAnswersEachPairAndRefusesOddLists) {
    constexpr Atom kMultiple = 70;
    constexpr Atom kUtf8 = 71;
    constexpr Atom kUnknown = 72;
    std::vector<std::pair<Atom, Atom>> asked;
    const auto convert = [&](Atom target, Atom property) {
        asked.emplace_back(target, property);
        return target == kUtf8;
    };
    struct Case {
        const char* name;
        Longs pairs;
        bool answered;
        Longs after;
        std::vector<std::pair<Atom, Atom>> converted;
    };
    const Case cases[] = {
        {"one convertible", {kUtf8, 10}, true, {kUtf8, 10}, {{kUtf8, 10}}},
        {"one refused", {kUnknown, 10}, true, {kUnknown, None}, {{kUnknown, 10}}},
        {"MULTIPLE inside MULTIPLE is not converted", {kMultiple, 10, kUtf8, 11}, true, {kMultiple, None, kUtf8, 11},
         {{kUtf8, 11}}},
        {"a pair without a property", {kUtf8, None}, true, {kUtf8, None}, {}},
        {"an odd list", {kUtf8, 10, kUtf8}, false, {kUtf8, 10, kUtf8}, {}},
        {"an empty list", {}, false, {}, {}},
        {"atoms beyond 32 bits", {ULONG_MAX, ULONG_MAX}, true, {ULONG_MAX, None}, {{ULONG_MAX, ULONG_MAX}}},
    };
    for (const Case& c : cases) {
        asked.clear();
        Longs pairs = c.pairs;
        EXPECT_EQ(answer_multiple(pairs, kMultiple, convert), c.answered) << c.name;
        EXPECT_EQ(pairs, c.after) << c.name;
        EXPECT_EQ(asked, c.converted) << c.name;
    }
}

}  // namespace
}  // namespace winsys::x11
