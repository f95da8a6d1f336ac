// The window system on the headless display: handles, creation, geometry, show states, the
// message queue, painting, the translation of native input and enabling.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "recording_window.h"

namespace {

using namespace winsys;
using namespace winsys::recording;
using testing_support::count_color;
using Options = HeadlessBackend::Options;

// The headless manager's frame (left 4, top 23, right 4, bottom 4) and the client edge.
constexpr int kFrameWidth = 4 + 4;
constexpr int kFrameHeight = 23 + 4;
constexpr int kEdge = 2;

constexpr gfx::Color kBrush = gfx::rgb(10, 200, 30);
constexpr gfx::Color kInk = gfx::rgb(200, 20, 90);
constexpr gfx::Color kOtherInk = gfx::rgb(30, 60, 250);

gfx::Rect client_in_surface(const RECT& client) { return client.translated(kEdge, kEdge); }
int area(const gfx::Rect& r) { return r.width() * r.height(); }
bool same_pixels(const gfx::Surface& a, const gfx::Surface& b) {
    return a.width() == b.width() && a.height() == b.height() && std::ranges::equal(a.pixels(), b.pixels());
}
gfx::Point point_of(LPARAM l) { return {GET_X_LPARAM(l), GET_Y_LPARAM(l)}; }
// The pixels that changed outside `changed`, or stayed the same inside it.
int wrongly_changed(const gfx::Surface& before, const gfx::Surface& after, const gfx::Rect& changed) {
    int wrong = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) wrong += (after.at(x, y) != before.at(x, y)) != changed.contains({x, y});
    return wrong;
}

// Handles.

TEST(WindowHandles, ADestroyedWindowGivesErrorResults) {
    RecordingDesktop d;
    HWND hwnd = d.open();
    PAINTSTRUCT open_paint;
    HDC dc = d.system->BeginPaint(hwnd, open_paint);
    d.system->PostMessage(hwnd, kAppMessage, 0, 0);
    ASSERT_TRUE(d.system->DestroyWindow(hwnd));
    std::size_t logged = d.log.entries.size();

    WindowSystem& s = *d.system;
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(s.IsWindow(hwnd));
    EXPECT_FALSE(s.GetWindowRect(hwnd, r));
    EXPECT_FALSE(s.GetClientRect(hwnd, r));
    EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
    EXPECT_EQ(s.SendMessage(hwnd, kAppMessage, 0, 0), 0);
    EXPECT_FALSE(s.PostMessage(hwnd, kAppMessage, 0, 0));
    EXPECT_FALSE(s.DestroyWindow(hwnd));
    EXPECT_FALSE(s.MoveWindow(hwnd, 0, 0, 10, 10, TRUE));
    EXPECT_FALSE(s.ShowWindow(hwnd, SW_SHOWNORMAL));
    EXPECT_FALSE(s.InvalidateRect(hwnd, nullptr, TRUE));
    EXPECT_FALSE(s.UpdateWindow(hwnd));
    EXPECT_FALSE(s.EnableWindow(hwnd, FALSE));
    EXPECT_FALSE(s.SetWindowText(hwnd, "gone"));
    EXPECT_EQ(s.GetWindowSurface(hwnd), nullptr);
    EXPECT_EQ(s.GetNativeId(hwnd), 0u);
    PAINTSTRUCT ps;
    EXPECT_EQ(s.BeginPaint(hwnd, ps), HDC{});
    // A device context that outlived its window draws nothing.
    EXPECT_FALSE(s.FillRect(dc, {0, 0, 10, 10}, kInk));
    EXPECT_FALSE(s.TextOut(dc, 0, 0, "gone"));
    EXPECT_FALSE(s.EndPaint(hwnd, open_paint));

    EXPECT_EQ(d.pump(), std::nullopt);
    EXPECT_EQ(d.log.entries.size(), logged) << "nothing reaches a destroyed window, not even what it had queued";
    EXPECT_TRUE(d.display->windows().empty());
}

TEST(WindowHandles, AreNotReused) {
    RecordingDesktop d;
    std::set<HWND> seen;
    for (int i = 0; i < 5; ++i) {
        HWND hwnd = d.create();
        ASSERT_NE(hwnd, HWND{});
        EXPECT_TRUE(seen.insert(hwnd).second) << "handle reused at window " << i;
        d.system->DestroyWindow(hwnd);
    }
    for (HWND old : seen) EXPECT_FALSE(d.system->IsWindow(old));
}

// Creation.

TEST(WindowCreation, SendsNcCreateThenCreateWithTheCreateParams) {
    RecordingDesktop d;
    HWND hwnd = d.create();
    ASSERT_NE(hwnd, HWND{});
    ASSERT_GE(d.log.entries.size(), 2u);
    EXPECT_EQ(d.log.entries[0].message, WM_NCCREATE);
    EXPECT_EQ(d.log.messages(hwnd, {WM_NCCREATE, WM_CREATE}), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(d.log.last(hwnd, WM_NCCREATE)->create_params, &d.log);
    EXPECT_EQ(d.log.last(hwnd, WM_CREATE)->create_params, &d.log);
    EXPECT_FALSE(d.system->IsWindowVisible(hwnd));
}

TEST(WindowCreation, AProcedureThatRefusesGivesANullHandleAndNoWindow) {
    struct Case {
        const char* name;
        LRESULT nccreate;
        LRESULT create;
        std::size_t creates_sent;
    };
    for (Case c : {Case{"WM_NCCREATE answers FALSE", FALSE, 0, 0}, Case{"WM_CREATE answers -1", TRUE, -1, 1}}) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d;
        d.log.nccreate_result = c.nccreate;
        d.log.create_result = c.create;
        EXPECT_EQ(d.create(), HWND{});
        ASSERT_FALSE(d.log.entries.empty());
        HWND tried = d.log.entries.front().hwnd;
        EXPECT_FALSE(d.system->IsWindow(tried));
        EXPECT_EQ(d.log.count(tried, WM_CREATE), c.creates_sent);
        EXPECT_TRUE(d.display->windows().empty());
        EXPECT_FALSE(d.system->last_error().empty());
    }
}

TEST(WindowCreation, FailsWithAReasonForAnUnknownClassOrARefusingDisplay) {
    Options refusing;
    refusing.refuse_windows = true;
    struct Case {
        const char* name;
        Options options;
        const char* cls;
    };
    for (const Case& c : {Case{"unknown class", Options{}, "NoSuchClass"}, Case{"refusing display", refusing, kPlainClass}}) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d(c.options);
        EXPECT_EQ(d.create({.cls = c.cls}), HWND{});
        EXPECT_FALSE(d.system->last_error().empty());
        EXPECT_TRUE(d.log.entries.empty()) << "no procedure runs for a window that was never made";
        EXPECT_TRUE(d.display->windows().empty());
    }
}

TEST(WindowCreation, DefaultPlacementLiesInsideTheScreen) {
    for (gfx::Size screen : {gfx::Size{1280, 1024}, gfx::Size{1024, 768}, gfx::Size{800, 600}}) {
        Options options;
        options.screen = screen;
        RecordingDesktop d(options);
        const gfx::Rect whole{0, 0, screen.width, screen.height};
        // More windows than one cascade holds, alternately with the default size and a given one.
        for (int i = 0; i < 10; ++i) {
            bool default_size = i % 2 == 0;
            HWND hwnd = d.system->CreateWindowEx(WS_EX_CLIENTEDGE, kPlainClass, "placed", WS_OVERLAPPEDWINDOW,
                                                 CW_USEDEFAULT, CW_USEDEFAULT, default_size ? CW_USEDEFAULT : 400,
                                                 default_size ? CW_USEDEFAULT : 300, HWND{}, &d.log);
            RECT outer;
            ASSERT_TRUE(d.system->GetWindowRect(hwnd, outer));
            EXPECT_FALSE(outer.empty());
            EXPECT_EQ(outer.intersected(whole), outer)
                << "window " << i << " on " << screen.width << "x" << screen.height << " lies at (" << outer.left
                << "," << outer.top << ")-(" << outer.right << "," << outer.bottom << ")";
        }
    }
}

// Geometry.

TEST(WindowGeometry, MoveWindowSetsTheOuterBoundsFrameIncluded) {
    const RECT outer{50, 60, 450, 360};  // 400 x 300
    struct Case {
        const char* name;
        bool window_manager;
        DWORD ex_style;
        RECT native;
        RECT client;
    };
    for (const Case& c : {
             Case{"framed, client edge", true, WS_EX_CLIENTEDGE, {54, 83, 446, 356}, {0, 0, 388, 269}},
             Case{"framed, no edge", true, 0, {54, 83, 446, 356}, {0, 0, 392, 273}},
             Case{"no manager, client edge", false, WS_EX_CLIENTEDGE, outer, {0, 0, 396, 296}},
             Case{"no manager, no edge", false, 0, outer, {0, 0, 400, 300}},
         }) {
        SCOPED_TRACE(c.name);
        Options options;
        options.window_manager = c.window_manager;
        RecordingDesktop d(options);
        HWND hwnd = d.open({.outer = {0, 0, 100, 100}, .ex_style = c.ex_style});
        ASSERT_TRUE(d.system->MoveWindow(hwnd, outer.left, outer.top, outer.width(), outer.height(), TRUE));
        d.pump();
        RECT got;
        ASSERT_TRUE(d.system->GetWindowRect(hwnd, got));
        EXPECT_EQ(got, outer);
        ASSERT_TRUE(d.system->GetClientRect(hwnd, got));
        EXPECT_EQ(got, c.client);
        EXPECT_EQ(d.on_display(hwnd).native, c.native);
        EXPECT_EQ(d.surface(hwnd).rect().size(), c.native.size());
        const Entry* size = d.log.last(hwnd, WM_SIZE);
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(point_of(size->lParam), (gfx::Point{c.client.width(), c.client.height()}));
    }
}

TEST(WindowGeometry, TinyZeroAndNegativeSizesGiveNonNegativeClientSizes) {
    for (bool window_manager : {true, false}) {
        for (DWORD ex_style : {DWORD{0}, WS_EX_CLIENTEDGE}) {
            for (gfx::Size size : {gfx::Size{0, 0}, gfx::Size{-5, -7}, gfx::Size{1, 1}, gfx::Size{3, 3},
                                   gfx::Size{8, 27}, gfx::Size{9, 28}, gfx::Size{12, 31}, gfx::Size{13, 32},
                                   gfx::Size{-100000, -100000}}) {
                SCOPED_TRACE(testing::Message() << "manager " << window_manager << ", edge " << ex_style << ", "
                                                << size.width << "x" << size.height);
                Options options;
                options.window_manager = window_manager;
                RecordingDesktop d(options);
                HWND hwnd = d.open({.outer = gfx::Rect::from_size(10, 10, size.width, size.height),
                                    .ex_style = ex_style});
                ASSERT_NE(hwnd, HWND{});
                d.system->MoveWindow(hwnd, 20, 20, size.width, size.height, TRUE);
                d.display->click(d.native(hwnd), {0, 0});
                d.display->expose(d.native(hwnd), {0, 0, 5, 5});
                d.pump();
                RECT outer;
                RECT client;
                ASSERT_TRUE(d.system->GetWindowRect(hwnd, outer));
                ASSERT_TRUE(d.system->GetClientRect(hwnd, client));
                EXPECT_GE(outer.width(), 0);
                EXPECT_GE(outer.height(), 0);
                EXPECT_EQ(client.left, 0);
                EXPECT_EQ(client.top, 0);
                EXPECT_GE(client.width(), 0);
                EXPECT_GE(client.height(), 0);
            }
        }
    }
}

// A backend passes on frames that others wrote on the display, of any size: none overflows the
// window's geometry, and its client area stays of no negative size.
TEST(WindowGeometry, FramesOfAnySizeGiveNonNegativeClientSizes) {
    for (Insets frame : {Insets{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, Insets{0, INT_MAX, 0, 0},
                         Insets{INT_MAX, 0, 0, INT_MAX}, Insets{1 << 30, 1 << 30, 1 << 30, 1 << 30}}) {
        SCOPED_TRACE(testing::Message() << "frame " << frame.left << " " << frame.top << " " << frame.right << " "
                                        << frame.bottom);
        RecordingDesktop d(Options{.frame = frame});
        HWND hwnd = d.open();
        ASSERT_NE(hwnd, HWND{});
        d.system->MoveWindow(hwnd, 20, 20, 400, 300, TRUE);
        d.display->user_configure(d.native(hwnd), {INT_MAX - 60, INT_MIN, INT_MAX - 10, INT_MIN + 50});
        d.display->expose(d.native(hwnd), {0, 0, 5, 5});
        d.pump();
        RECT outer;
        RECT client;
        ASSERT_TRUE(d.system->GetWindowRect(hwnd, outer));
        ASSERT_TRUE(d.system->GetClientRect(hwnd, client));
        EXPECT_GE(outer.width(), 0);
        EXPECT_GE(outer.height(), 0);
        EXPECT_EQ(client, (RECT{0, 0, 46, 46}));
    }
}

// Show states.

TEST(ShowStates, EachShowCommandGivesItsState) {
    struct Case {
        const char* name;
        int command;
        bool iconic;
        bool zoomed;
        ShowState state;
    };
    for (Case c : {Case{"SW_SHOWNORMAL", SW_SHOWNORMAL, false, false, ShowState::Normal},
                   Case{"SW_SHOWDEFAULT", SW_SHOWDEFAULT, false, false, ShowState::Normal},
                   Case{"SW_SHOW", SW_SHOW, false, false, ShowState::Normal},
                   Case{"SW_SHOWMINIMIZED", SW_SHOWMINIMIZED, true, false, ShowState::Minimized},
                   Case{"SW_SHOWMAXIMIZED", SW_SHOWMAXIMIZED, false, true, ShowState::Maximized}}) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d;
        HWND hwnd = d.create();
        EXPECT_FALSE(d.system->ShowWindow(hwnd, c.command)) << "it was hidden before";
        d.pump();
        EXPECT_TRUE(d.system->IsWindowVisible(hwnd));
        EXPECT_EQ(d.system->IsIconic(hwnd), c.iconic);
        EXPECT_EQ(d.system->IsZoomed(hwnd), c.zoomed);
        EXPECT_TRUE(d.on_display(hwnd).mapped);
        EXPECT_EQ(d.on_display(hwnd).state, c.state);
        RECT outer;
        d.system->GetWindowRect(hwnd, outer);
        if (!c.zoomed) {
            EXPECT_EQ(outer, (RECT{100, 100, 500, 400}));
        }
        EXPECT_EQ(d.log.count(hwnd, WM_PAINT), c.iconic ? 0u : 1u) << "a minimised window is not painted";
    }
}

TEST(ShowStates, MaximisedFillsTheScreenAndRestoringGivesBackTheOuterBounds) {
    RecordingDesktop d;
    HWND hwnd = d.create();
    d.system->ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    d.pump();
    RECT r;
    d.system->GetWindowRect(hwnd, r);
    EXPECT_EQ(r, (RECT{0, 0, 1280, 1024}));
    d.system->GetClientRect(hwnd, r);
    EXPECT_EQ(r, (RECT{0, 0, 1280 - kFrameWidth - 2 * kEdge, 1024 - kFrameHeight - 2 * kEdge}));

    std::size_t paints = d.log.count(hwnd, WM_PAINT);
    d.display->restore(d.native(hwnd));
    d.pump();
    EXPECT_FALSE(d.system->IsZoomed(hwnd));
    d.system->GetWindowRect(hwnd, r);
    EXPECT_EQ(r, (RECT{100, 100, 500, 400}));
    d.system->GetClientRect(hwnd, r);
    EXPECT_EQ(r, (RECT{0, 0, 400 - kFrameWidth - 2 * kEdge, 300 - kFrameHeight - 2 * kEdge}));
    EXPECT_EQ(d.log.count(hwnd, WM_PAINT), paints + 1);
    EXPECT_EQ(d.log.last(hwnd, WM_PAINT)->paint.rcPaint, r) << "the restored window is painted whole";
}

TEST(ShowStates, AMinimisedWindowIsPaintedWhenRestored) {
    RecordingDesktop d;
    HWND hwnd = d.create();
    d.system->ShowWindow(hwnd, SW_SHOWMINIMIZED);
    d.system->InvalidateRect(hwnd, nullptr, TRUE);
    d.pump();
    ASSERT_TRUE(d.system->IsIconic(hwnd));
    EXPECT_EQ(d.log.count(hwnd, WM_PAINT), 0u);

    d.display->restore(d.native(hwnd));
    d.pump();
    EXPECT_FALSE(d.system->IsIconic(hwnd));
    EXPECT_EQ(d.log.count(hwnd, WM_PAINT), 1u);
    RECT pending;
    EXPECT_FALSE(d.system->GetUpdateRect(hwnd, pending));
}

// The message queue.

TEST(MessageQueue, PostedMessagesComeInOrderBeforeThePaint) {
    RecordingDesktop d;
    HWND hwnd = d.create();
    d.system->ShowWindow(hwnd, SW_SHOWNORMAL);  // a paint waits from here on
    for (WPARAM i : {1, 2, 3}) d.system->PostMessage(hwnd, kAppMessage, i, 0);
    d.pump();
    EXPECT_EQ(d.log.messages(hwnd, {kAppMessage, WM_PAINT}),
              (std::vector<UINT>{kAppMessage, kAppMessage, kAppMessage, WM_PAINT}));
    std::vector<WPARAM> order;
    for (const Entry& e : d.log.entries)
        if (e.message == kAppMessage) order.push_back(e.wParam);
    EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
}

// Once the first frame is out, an idle program has the backend ready its work ahead one piece at
// a time until none is left, and asks again only after an event; before the first frame it asks
// for none, which would hold the frame up.
TEST(MessageQueue, AnIdleProgramWorksAheadOnlyAfterItsFirstFrame) {
    RecordingDesktop d({.work_ahead_pieces = 2});
    HWND hwnd = d.create();
    std::vector<int> asked_when_waiting;
    d.display->set_on_idle([&] {
        asked_when_waiting.push_back(d.display->work_ahead_asked());
        d.system->PostMessage(hwnd, kAppMessage, 0, 0);
    });
    MSG msg;
    d.system->GetMessage(msg);  // nothing shown yet
    d.system->ShowWindow(hwnd, SW_SHOWNORMAL);
    d.pump();                   // painted and presented
    d.system->GetMessage(msg);  // two pieces, and the ask that finds none left
    d.system->GetMessage(msg);  // after an event, one ask again
    EXPECT_EQ(asked_when_waiting, (std::vector<int>{0, 3, 4}));
}

TEST(MessageQueue, QuitComesAfterTheQueuedMessagesAndCarriesTheCode) {
    RecordingDesktop d;
    HWND hwnd = d.open();
    d.system->PostMessage(hwnd, kAppMessage, 1, 0);
    d.system->PostQuitMessage(42);
    d.system->PostMessage(hwnd, kAppMessage, 2, 0);
    d.system->InvalidateRect(hwnd, nullptr, TRUE);

    MSG msg;
    std::vector<std::pair<UINT, WPARAM>> got;
    while (d.system->GetMessage(msg)) {
        got.emplace_back(msg.message, msg.wParam);
        d.system->DispatchMessage(msg);
    }
    EXPECT_EQ(got, (std::vector<std::pair<UINT, WPARAM>>{{kAppMessage, 1}, {kAppMessage, 2}}));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 42u);
    // The quit is given once; the paint still waits.
    ASSERT_TRUE(d.system->PeekMessage(msg, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
}

TEST(MessageQueue, PaintIsMadeOnlyForAVisibleUnminimisedWindowWithSomethingToPaint) {
    using Setup = std::function<void(RecordingDesktop&, HWND)>;
    auto shown = [](RecordingDesktop& d, HWND h) {
        d.system->ShowWindow(h, SW_SHOWNORMAL);
        d.pump();
    };
    struct Case {
        const char* name;
        Setup setup;
        bool paints;
    };
    const RECT empty{5, 5, 5, 9};
    const RECT outside{2000, 2000, 2010, 2010};
    const RECT small{1, 1, 2, 2};
    const Case cases[] = {
        {"never shown", [](RecordingDesktop& d, HWND h) { d.system->InvalidateRect(h, nullptr, TRUE); }, false},
        {"hidden again",
         [&](RecordingDesktop& d, HWND h) {
             shown(d, h);
             d.system->ShowWindow(h, SW_HIDE);
             d.system->InvalidateRect(h, nullptr, TRUE);
         },
         false},
        {"minimised",
         [](RecordingDesktop& d, HWND h) {
             d.system->ShowWindow(h, SW_SHOWMINIMIZED);
             d.system->InvalidateRect(h, nullptr, TRUE);
         },
         false},
        {"shown and validated",
         [](RecordingDesktop& d, HWND h) {
             d.system->ShowWindow(h, SW_SHOWNORMAL);
             d.system->ValidateRect(h, nullptr);
         },
         false},
        {"painted, then an empty rectangle",
         [&](RecordingDesktop& d, HWND h) {
             shown(d, h);
             d.system->InvalidateRect(h, &empty, TRUE);
         },
         false},
        {"painted, then a rectangle outside",
         [&](RecordingDesktop& d, HWND h) {
             shown(d, h);
             d.system->InvalidateRect(h, &outside, TRUE);
         },
         false},
        {"shown", [](RecordingDesktop& d, HWND h) { d.system->ShowWindow(h, SW_SHOWNORMAL); }, true},
        {"painted, then one pixel",
         [&](RecordingDesktop& d, HWND h) {
             shown(d, h);
             d.system->InvalidateRect(h, &small, FALSE);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d;
        HWND hwnd = d.create();
        c.setup(d, hwnd);
        MSG msg;
        bool got = d.system->PeekMessage(msg, PM_NOREMOVE);
        EXPECT_EQ(got, c.paints);
        if (got) {
            EXPECT_EQ(msg.message, WM_PAINT);
            EXPECT_EQ(msg.hwnd, hwnd);
        }
    }
}

TEST(MessageQueue, UpdateWindowSendsThePaintAtOnceOnlyWhenSomethingIsInvalid) {
    RecordingDesktop d;
    HWND hwnd = d.open();
    std::size_t paints = d.log.count(hwnd, WM_PAINT);
    ASSERT_TRUE(d.system->UpdateWindow(hwnd));
    EXPECT_EQ(d.log.count(hwnd, WM_PAINT), paints);

    const RECT part{10, 10, 20, 20};
    d.system->InvalidateRect(hwnd, &part, TRUE);
    ASSERT_TRUE(d.system->UpdateWindow(hwnd));
    EXPECT_EQ(d.log.count(hwnd, WM_PAINT), paints + 1);
    EXPECT_EQ(d.log.last(hwnd, WM_PAINT)->paint.rcPaint, part);
    RECT pending;
    EXPECT_FALSE(d.system->GetUpdateRect(hwnd, pending));
    MSG msg;
    EXPECT_FALSE(d.system->PeekMessage(msg, PM_NOREMOVE));
}

TEST(MessageQueue, DefaultPaintValidates) {
    RecordingDesktop d;
    d.log.default_paint = true;
    d.system->SetSysColor(COLOR_WINDOW, kBrush);
    HWND hwnd = d.create();
    d.system->ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG msg;
    ASSERT_TRUE(d.system->PeekMessage(msg, PM_REMOVE));
    ASSERT_EQ(msg.message, WM_PAINT);
    d.system->DispatchMessage(msg);
    RECT pending;
    EXPECT_FALSE(d.system->GetUpdateRect(hwnd, pending));
    EXPECT_FALSE(d.system->PeekMessage(msg, PM_NOREMOVE));
    RECT client;
    d.system->GetClientRect(hwnd, client);
    EXPECT_EQ(count_color(d.surface(hwnd), client_in_surface(client), kBrush), static_cast<std::size_t>(area(client)));
}

TEST(MessageQueue, DefaultCloseDestroysTheOwnedWindowsAndThenTheOwner) {
    RecordingDesktop d;
    HWND owner = d.open();
    HWND first = d.open({.outer = {150, 150, 350, 300}, .style = WS_POPUP | WS_CAPTION, .owner = owner});
    HWND second = d.open({.outer = {160, 160, 360, 310}, .style = WS_POPUP | WS_CAPTION, .owner = owner});
    d.log.entries.clear();

    d.display->request_close(d.native(owner));
    d.pump();
    for (HWND h : {owner, first, second}) EXPECT_FALSE(d.system->IsWindow(h));
    EXPECT_TRUE(d.display->windows().empty());
    EXPECT_EQ(d.log.count(owner, WM_CLOSE), 1u);

    auto at = [&](HWND h, UINT m) {
        for (std::size_t i = 0; i < d.log.entries.size(); ++i)
            if (d.log.entries[i].hwnd == h && d.log.entries[i].message == m) return static_cast<int>(i);
        return -1;
    };
    for (HWND h : {owner, first, second}) {
        EXPECT_EQ(d.log.messages(h, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    }
    for (HWND owned : {first, second}) EXPECT_LT(at(owned, WM_NCDESTROY), at(owner, WM_DESTROY));
}

// Another client destroys a window: its owned windows go first, each window's destroy path runs
// once, and the backend hears nothing more of the native window that is gone.
TEST(MessageQueue, AWindowDestroyedFromOutsideRunsItsDestroyPathWithoutTheBackend) {
    RecordingDesktop d;
    HWND owner = d.open();
    HWND owned = d.open({.outer = {150, 150, 350, 300}, .style = WS_POPUP | WS_CAPTION, .owner = owner});
    const NativeId owned_native = d.native(owned);
    d.system->PostMessage(owner, kAppMessage, 0, 0);
    d.system->InvalidateRect(owner, nullptr, TRUE);
    d.log.entries.clear();

    d.display->destroy_from_outside(d.native(owner));
    EXPECT_EQ(d.pump(), std::nullopt) << "the window system posts no quit of its own";
    EXPECT_FALSE(d.system->IsWindow(owner));
    EXPECT_FALSE(d.system->IsWindow(owned));
    EXPECT_EQ(d.display->window(owned_native), nullptr) << "the owned window, still on the display, is destroyed";
    EXPECT_TRUE(d.display->windows().empty());
    EXPECT_EQ(d.display->calls_on_destroyed(), 0);
    EXPECT_EQ(d.log.messages(owned, {WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(d.log.messages(owner), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}))
        << "nothing it had queued or waiting to paint reaches it";
}

// Painting.

TEST(Painting, BeginPaintErasesWithTheClassBrushOrLeavesTheEraseToThePainter) {
    struct Case {
        const char* cls;
        bool erased;
    };
    for (Case c : {Case{kPlainClass, true}, Case{kNoBrushClass, false}}) {
        SCOPED_TRACE(c.cls);
        RecordingDesktop d;
        d.system->SetSysColor(COLOR_WINDOW, kBrush);
        HWND hwnd = d.open({.cls = c.cls});
        RECT client;
        d.system->GetClientRect(hwnd, client);
        const gfx::Rect inside = client_in_surface(client);
        std::size_t brushed = count_color(d.surface(hwnd), inside, kBrush);
        EXPECT_EQ(brushed, c.erased ? static_cast<std::size_t>(area(client)) : 0u);
        EXPECT_EQ(count_color(d.on_display(hwnd).screen, inside, kBrush), brushed) << "what is erased is presented";

        const Entry* paint = d.log.last(hwnd, WM_PAINT);
        const Entry* erase = d.log.last(hwnd, WM_ERASEBKGND);
        ASSERT_NE(paint, nullptr);
        ASSERT_NE(erase, nullptr);
        EXPECT_EQ(erase->wParam, static_cast<WPARAM>(paint->paint.hdc));
        EXPECT_EQ(paint->paint.fErase, c.erased ? FALSE : TRUE);
        EXPECT_EQ(paint->paint.rcPaint, client);
    }
}

TEST(Painting, ASmallInvalidationRepaintsOnlyItsRectangleAndValidatesIt) {
    RecordingDesktop d;
    d.log.paint_color = kInk;
    HWND hwnd = d.open();
    const gfx::Surface before = d.surface(hwnd).clone();
    int presents = d.on_display(hwnd).presents;

    d.log.paint_color = kOtherInk;
    const RECT small{30, 40, 50, 45};
    d.system->InvalidateRect(hwnd, &small, TRUE);
    d.pump();

    const gfx::Surface& after = d.surface(hwnd);
    const gfx::Rect painted = client_in_surface(small);
    int changed_outside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (!painted.contains({x, y})) changed_outside += after.at(x, y) != before.at(x, y);
    EXPECT_EQ(changed_outside, 0);
    EXPECT_EQ(count_color(after, painted, kOtherInk), static_cast<std::size_t>(area(small)));
    EXPECT_EQ(d.log.last(hwnd, WM_PAINT)->paint.rcPaint, small);
    RECT pending;
    EXPECT_FALSE(d.system->GetUpdateRect(hwnd, pending));
    EXPECT_EQ(d.on_display(hwnd).presents, presents + 1);
    EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, after));
}

TEST(Painting, EndPaintPresentsOnlyItsOwnPaintedRectangles) {
    RecordingDesktop d;
    HWND hwnd = d.create();
    d.system->ShowWindow(hwnd, SW_SHOWNORMAL);
    d.system->ValidateRect(hwnd, nullptr);
    const HeadlessBackend::NativeWindow& shown = d.on_display(hwnd);
    ASSERT_EQ(shown.presents, 0);

    // Two paints at once: each presents its own rectangle, whatever the other has drawn.
    const RECT first{10, 10, 20, 20};
    const RECT second{100, 50, 130, 60};
    PAINTSTRUCT ps1;
    PAINTSTRUCT ps2;
    d.system->InvalidateRect(hwnd, &first, FALSE);
    d.system->BeginPaint(hwnd, ps1);
    d.system->InvalidateRect(hwnd, &second, FALSE);
    d.system->BeginPaint(hwnd, ps2);
    const RECT everything{-100, -100, 1000, 1000};
    d.system->FillRect(ps1.hdc, everything, kInk);
    d.system->FillRect(ps2.hdc, everything, kOtherInk);

    const gfx::Rect first_px = client_in_surface(first);
    const gfx::Rect second_px = client_in_surface(second);
    const gfx::Rect all = d.surface(hwnd).rect();
    EXPECT_EQ(count_color(d.surface(hwnd), all, kInk), static_cast<std::size_t>(area(first)));
    EXPECT_EQ(count_color(d.surface(hwnd), all, kOtherInk), static_cast<std::size_t>(area(second)));

    d.system->EndPaint(hwnd, ps2);
    EXPECT_EQ(shown.presents, 1);
    EXPECT_EQ(count_color(shown.screen, second_px, kOtherInk), static_cast<std::size_t>(area(second)));
    EXPECT_EQ(count_color(shown.screen, all, kInk), 0u) << "the first paint's pixels are not shown before it ends";

    d.system->EndPaint(hwnd, ps1);
    EXPECT_EQ(shown.presents, 2);
    EXPECT_EQ(count_color(shown.screen, first_px, kInk), static_cast<std::size_t>(area(first)));
    EXPECT_TRUE(same_pixels(shown.screen, d.surface(hwnd)));
}

// The four colours of a sunken client edge, distinct from each other and from the brush.
struct EdgeColours {
    gfx::Color shadow = gfx::rgb(101, 0, 0);
    gfx::Color hilight = gfx::rgb(0, 102, 0);
    gfx::Color dark_shadow = gfx::rgb(0, 0, 103);
    gfx::Color light = gfx::rgb(104, 104, 0);

    void apply(WindowSystem& s) const {
        s.SetSysColor(COLOR_3DSHADOW, shadow);
        s.SetSysColor(COLOR_3DHILIGHT, hilight);
        s.SetSysColor(COLOR_3DDKSHADOW, dark_shadow);
        s.SetSysColor(COLOR_3DLIGHT, light);
    }
};

TEST(Painting, TheClientEdgeIsATwoPixelSunkenEdgeInTheNonClientRing) {
    RecordingDesktop d;
    const EdgeColours edge;
    edge.apply(*d.system);
    d.system->SetSysColor(COLOR_WINDOW, kBrush);
    HWND framed = d.open();
    HWND plain = d.open({.ex_style = 0});

    auto check_edge = [&](const gfx::Surface& s) {
        const int w = s.width();
        const int h = s.height();
        auto side = [&](const gfx::Rect& r, gfx::Color c) {
            return count_color(s, r, c) == static_cast<std::size_t>(area(r));
        };
        // The sides without their corners, outer ring then inner ring.
        EXPECT_TRUE(side({1, 0, w - 1, 1}, edge.shadow)) << "outer top";
        EXPECT_TRUE(side({0, 1, 1, h - 1}, edge.shadow)) << "outer left";
        EXPECT_TRUE(side({1, h - 1, w - 1, h}, edge.hilight)) << "outer bottom";
        EXPECT_TRUE(side({w - 1, 1, w, h - 1}, edge.hilight)) << "outer right";
        EXPECT_TRUE(side({2, 1, w - 2, 2}, edge.dark_shadow)) << "inner top";
        EXPECT_TRUE(side({1, 2, 2, h - 2}, edge.dark_shadow)) << "inner left";
        EXPECT_TRUE(side({2, h - 2, w - 2, h - 1}, edge.light)) << "inner bottom";
        EXPECT_TRUE(side({w - 2, 2, w - 1, h - 2}, edge.light)) << "inner right";
        EXPECT_TRUE(side({2, 2, w - 2, h - 2}, kBrush)) << "the client area starts inside the edge";
    };
    {
        SCOPED_TRACE("surface");
        check_edge(d.surface(framed));
    }
    {
        SCOPED_TRACE("screen");
        check_edge(d.on_display(framed).screen);
    }
    const gfx::Surface& s = d.surface(plain);
    EXPECT_EQ(count_color(s, s.rect(), kBrush), static_cast<std::size_t>(area(s.rect()))) << "no edge without the style";
}

TEST(Painting, AResizeRepaintsTheWholeWindow) {
    RecordingDesktop d;
    HWND hwnd = d.open();
    d.display->user_configure(d.native(hwnd), gfx::Rect::from_size(200, 200, 300, 250));
    d.pump();
    RECT r;
    d.system->GetWindowRect(hwnd, r);
    EXPECT_EQ(r, (RECT{196, 177, 504, 454}));
    d.system->GetClientRect(hwnd, r);
    EXPECT_EQ(r, (RECT{0, 0, 296, 246}));
    EXPECT_EQ(d.log.last(hwnd, WM_PAINT)->paint.rcPaint, r);
    EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));
}

// Surfaces and the memory they take.

// A window larger than the surfaces the window system holds, as one whose surface cannot be
// allocated: it keeps its last picture, says so once on standard error, and the program goes on.
TEST(SurfaceMemory, AWindowWhoseSurfaceCannotBeHadKeepsItsLastOneAndTheFailureIsTracedOnce) {
    struct Case {
        const char* name;
        bool painted_first;  // painted at a size that fits before growing beyond it
    };
    for (const Case& c : {Case{"grown after a paint", true}, Case{"too large at its first paint", false}}) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d;
        d.system->SetAppName("surfaces");
        d.system->SetMaxSurfaceSide(500);
        d.log.paint_color = kInk;
        HWND hwnd = c.painted_first ? d.open() : d.create();
        const gfx::Size last = c.painted_first ? gfx::Size{392, 273} : gfx::Size{};
        ASSERT_EQ(d.system->GetWindowSurface(hwnd)->rect().size(), last);

        testing::internal::CaptureStderr();
        d.system->MoveWindow(hwnd, 0, 0, 600, 300, TRUE);  // native 592 x 273
        d.system->ShowWindow(hwnd, SW_SHOWNORMAL);
        d.pump();
        d.system->MoveWindow(hwnd, 0, 0, 700, 320, TRUE);
        d.display->expose(d.native(hwnd), {0, 0, 50, 50});
        d.pump();

        // The window has its new size, and what its surface holds is painted and shown.
        RECT client;
        d.system->GetClientRect(hwnd, client);
        EXPECT_EQ(client, (RECT{0, 0, 688, 289}));
        EXPECT_EQ(d.surface(hwnd).rect().size(), last);
        EXPECT_EQ(count_color(d.surface(hwnd), client_in_surface({0, 0, 388, 269}), kInk),
                  c.painted_first ? 388u * 269u : 0u);
        EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));

        // Narrower than its picture and still too tall: the picture keeps only what the window
        // covers, all of it painted and shown.
        d.system->MoveWindow(hwnd, 0, 0, 300, 700, TRUE);  // native 292 x 673
        d.pump();
        const gfx::Size trimmed{std::min(last.width, 292), last.height};
        EXPECT_EQ(d.surface(hwnd).rect().size(), trimmed);
        EXPECT_EQ(count_color(d.surface(hwnd), d.surface(hwnd).rect(), kInk), c.painted_first ? 288u * 271u : 0u);
        EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "surfaces: no room for the pixels of a window of 592 x 273; it keeps its picture of " +
                      std::to_string(last.width) + " x " + std::to_string(last.height) + "\n");

        // The program goes on: input still arrives, and a size that fits is painted whole again.
        d.display->click(d.native(hwnd), {100, 100});
        d.pump();
        EXPECT_NE(d.log.last(hwnd, WM_LBUTTONDOWN), nullptr);
        testing::internal::CaptureStderr();
        d.system->MoveWindow(hwnd, 0, 0, 450, 350, TRUE);
        d.pump();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(d.surface(hwnd).rect().size(), (gfx::Size{442, 323}));
        EXPECT_EQ(count_color(d.surface(hwnd), client_in_surface({0, 0, 438, 319}), kInk), 438u * 319u);

        // A failure after a success is a new one, and is told again.
        testing::internal::CaptureStderr();
        d.system->MoveWindow(hwnd, 0, 0, 450, 600, TRUE);
        d.pump();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("window of 442 x 573"), std::string::npos);
    }
}

// Surfaces are in device pixels, and so is their bound.
TEST(SurfaceMemory, TheMaximumSideIsInDevicePixels) {
    RecordingDesktop d(Options{.device_scale = 2});
    d.system->SetMaxSurfaceSide(800);
    HWND hwnd = d.open();  // 400 x 300 of the program's pixels, 792 x 573 device pixels in the frame
    ASSERT_EQ(d.surface(hwnd).rect().size(), (gfx::Size{792, 573}));
    testing::internal::CaptureStderr();
    d.system->MoveWindow(hwnd, 0, 0, 450, 300, TRUE);
    d.pump();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("window of 892 x 573"), std::string::npos);
    EXPECT_EQ(d.surface(hwnd).rect().size(), (gfx::Size{792, 573}));
}

// A surface reserves a whole screen's room at its first paint, and a drag within the screen grows
// into it without moving; a window made much smaller than its largest size gives the memory it
// touched back, and one larger than the screen reserves whole screens.
TEST(SurfaceMemory, ADragGrowsIntoTheRoomOfAScreenAndAWindowMadeSmallGivesMemoryBack) {
    RecordingDesktop d(Options{.screen = {4000, 3000}});
    HWND hwnd = d.open();
    constexpr std::size_t kScreen = 4000u * 3000u;
    ASSERT_GE(d.surface(hwnd).capacity(), kScreen);
    ASSERT_LT(d.surface(hwnd).capacity(), kScreen + 4096u);  // what pages round it up to
    const gfx::Color* memory = d.surface(hwnd).row(0);
    for (int step = 1; step <= 10; ++step) {
        d.system->MoveWindow(hwnd, 0, 0, 400 + 360 * step, 300 + 270 * step, TRUE);
        d.pump();
    }
    ASSERT_EQ(d.surface(hwnd).rect().size(), (gfx::Size{3992, 2973}));
    EXPECT_EQ(d.surface(hwnd).row(0), memory);
    EXPECT_EQ(d.surface(hwnd).held(), 3992u * 2973u);

    d.system->MoveWindow(hwnd, 0, 0, 400, 300, TRUE);
    d.pump();
    EXPECT_EQ(d.surface(hwnd).row(0), memory);
    EXPECT_EQ(d.surface(hwnd).held(), 392u * 273u);
    EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));

    d.system->MoveWindow(hwnd, 0, 0, 4400, 3000, TRUE);
    d.pump();
    EXPECT_GE(d.surface(hwnd).capacity(), 2 * kScreen);
    EXPECT_LT(d.surface(hwnd).capacity(), 2 * kScreen + 4096u);
    EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));
}

// Under an X window manager a shown window reaches the screen a while later, and the display
// drops what is presented to it before then.
TEST(Painting, APaintMadeBeforeTheWindowIsOnScreenIsShownWhenItAppears) {
    for (bool invalidated_meanwhile : {false, true}) {
        SCOPED_TRACE(invalidated_meanwhile ? "invalidated before it appears" : "unchanged until it appears");
        RecordingDesktop d(Options{.late_map = true});
        d.log.paint_color = kInk;
        HWND hwnd = d.open();
        ASSERT_EQ(d.log.count(hwnd, WM_PAINT), 1u);
        ASSERT_EQ(d.on_display(hwnd).presents, 0);

        if (invalidated_meanwhile) d.system->InvalidateRect(hwnd, nullptr, TRUE);
        d.display->finish_map(d.native(hwnd));
        d.pump();
        EXPECT_EQ(d.log.count(hwnd, WM_PAINT), invalidated_meanwhile ? 2u : 1u);
        EXPECT_EQ(d.on_display(hwnd).presents, 1);
        EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));
        EXPECT_EQ(count_color(d.on_display(hwnd).screen, client_in_surface({0, 0, 388, 269}), kInk), 388u * 269u);

        // Uncovering it later has it painted again.
        d.display->expose(d.native(hwnd), {0, 0, 10, 10});
        d.pump();
        EXPECT_EQ(d.log.count(hwnd, WM_PAINT), invalidated_meanwhile ? 3u : 2u);
    }
}

TEST(Painting, AnExposeRepaintsOnlyItsRectangle) {
    struct Case {
        gfx::Rect exposed;  // native-window coordinates
        RECT client_part;
    };
    for (Case c : {Case{{10, 10, 40, 30}, {8, 8, 38, 28}}, Case{{0, 0, 10, 10}, {0, 0, 8, 8}},
                   Case{{380, 260, 392, 273}, {378, 258, 388, 269}}, Case{{-50, -50, 5000, 5000}, {0, 0, 388, 269}}}) {
        SCOPED_TRACE(testing::Message() << "expose (" << c.exposed.left << "," << c.exposed.top << ")-("
                                        << c.exposed.right << "," << c.exposed.bottom << ")");
        RecordingDesktop d;
        d.log.paint_color = kInk;
        HWND hwnd = d.open();
        const gfx::Surface before = d.surface(hwnd).clone();

        // Every colour changes, so every repainted pixel changes, edge included.
        EdgeColours{}.apply(*d.system);
        d.log.paint_color = kOtherInk;
        d.display->expose(d.native(hwnd), c.exposed);
        d.pump();

        EXPECT_EQ(d.log.last(hwnd, WM_PAINT)->paint.rcPaint, c.client_part);
        const gfx::Surface& after = d.surface(hwnd);
        EXPECT_EQ(wrongly_changed(before, after, c.exposed), 0)
            << "pixels changed outside the exposed rectangle or unchanged inside it";
        EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, after));
    }
}

// A state written by another client is reported as the window's, but what the display exposes is
// on screen all the same: it is painted and presented.
TEST(Painting, AnExposeIsPaintedAndPresentedWhateverStateOthersWrite) {
    for (ShowState written : {ShowState::Minimized, ShowState::Maximized}) {
        SCOPED_TRACE(written == ShowState::Minimized ? "minimised" : "maximised");
        RecordingDesktop d;
        d.log.paint_color = kInk;
        HWND hwnd = d.open();
        d.display->write_state(d.native(hwnd), written);
        d.pump();
        EXPECT_EQ(d.system->IsIconic(hwnd), written == ShowState::Minimized);
        EXPECT_EQ(d.system->IsZoomed(hwnd), written == ShowState::Maximized);

        d.log.paint_color = kOtherInk;
        const std::size_t paints = d.log.count(hwnd, WM_PAINT);
        d.display->expose(d.native(hwnd), {10, 10, 60, 40});
        d.pump();
        EXPECT_EQ(d.log.count(hwnd, WM_PAINT), paints + 1);
        EXPECT_EQ(count_color(d.on_display(hwnd).screen, {10, 10, 60, 40}, kOtherInk), 50u * 30u);
        EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, d.surface(hwnd)));
    }
}

// Input translation.

TEST(InputTranslation, AButtonInTheClientAreaGivesClientCoordinatesAndKeyFlags) {
    struct Case {
        const char* name;
        MouseButton button;
        InputState state;
        UINT down;
        UINT up;
        UINT button_flag;
        UINT other_flags;
    };
    const Case cases[] = {
        {"left", MouseButton::Left, {}, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0},
        {"left, shift", MouseButton::Left, {.shift = true}, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, MK_SHIFT},
        {"left, control", MouseButton::Left, {.control = true}, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, MK_CONTROL},
        {"left, shift and control", MouseButton::Left, {.shift = true, .control = true}, WM_LBUTTONDOWN, WM_LBUTTONUP,
         MK_LBUTTON, MK_SHIFT | MK_CONTROL},
        {"right", MouseButton::Right, {}, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0},
        {"right with left held", MouseButton::Right, {.left = true}, WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON,
         MK_LBUTTON},
        {"middle, control", MouseButton::Middle, {.control = true}, WM_MBUTTONDOWN, WM_MBUTTONUP, MK_MBUTTON,
         MK_CONTROL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d;
        HWND hwnd = d.open();
        d.log.entries.clear();
        // The pressed button is held at the release, as a display reports it.
        InputState held = c.state;
        (c.button == MouseButton::Left ? held.left : c.button == MouseButton::Right ? held.right : held.middle) = true;
        d.display->press(d.native(hwnd), {12, 9}, c.button, c.state);
        d.display->release(d.native(hwnd), {12, 9}, c.button, held);
        d.pump();
        ASSERT_EQ(d.log.messages(hwnd), (std::vector<UINT>{c.down, c.up}));
        const Entry& down = d.log.entries[0];
        const Entry& up = d.log.entries[1];
        EXPECT_EQ(down.wParam, c.button_flag | c.other_flags);
        EXPECT_EQ(up.wParam, c.other_flags);
        EXPECT_EQ(point_of(down.lParam), (gfx::Point{12 - kEdge, 9 - kEdge}));
        EXPECT_EQ(point_of(up.lParam), (gfx::Point{12 - kEdge, 9 - kEdge}));
    }
}

TEST(InputTranslation, APressOnTheClientEdgeIsANonClientPress) {
    RecordingDesktop d;
    HWND hwnd = d.open();  // outer (100,100)-(500,400), surface 392 x 273
    const int w = 400 - kFrameWidth;
    const int h = 300 - kFrameHeight;
    struct Case {
        gfx::Point at;
        UINT message;
        gfx::Point reported;
    };
    auto screen = [](int x, int y) { return gfx::Point{100 + 4 + x, 100 + 23 + y}; };
    const Case cases[] = {
        {{0, 0}, WM_NCLBUTTONDOWN, screen(0, 0)},
        {{1, 100}, WM_NCLBUTTONDOWN, screen(1, 100)},
        {{200, 1}, WM_NCLBUTTONDOWN, screen(200, 1)},
        {{w - 2, 100}, WM_NCLBUTTONDOWN, screen(w - 2, 100)},
        {{200, h - 1}, WM_NCLBUTTONDOWN, screen(200, h - 1)},
        {{w - 1, h - 1}, WM_NCLBUTTONDOWN, screen(w - 1, h - 1)},
        {{2, 2}, WM_LBUTTONDOWN, {0, 0}},
        {{w - 3, h - 3}, WM_LBUTTONDOWN, {w - 5, h - 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "press at (" << c.at.x << "," << c.at.y << ")");
        d.log.entries.clear();
        d.display->press(d.native(hwnd), c.at);
        d.pump();
        ASSERT_EQ(d.log.messages(hwnd), (std::vector<UINT>{c.message}));
        EXPECT_EQ(point_of(d.log.entries[0].lParam), c.reported);
        if (c.message == WM_NCLBUTTONDOWN) {
            EXPECT_EQ(d.log.entries[0].wParam, HTBORDER);
        }
    }
}

TEST(InputTranslation, ADoubleClickNeedsTheClassStyle) {
    struct Case {
        const char* cls;
        std::vector<UINT> messages;
    };
    for (const Case& c : {Case{kDoubleClickClass, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
                          Case{kPlainClass, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}}}) {
        SCOPED_TRACE(c.cls);
        RecordingDesktop d;
        HWND hwnd = d.open({.cls = c.cls});
        d.log.entries.clear();
        d.display->double_click(d.native(hwnd), {50, 50});
        d.pump();
        EXPECT_EQ(d.log.messages(hwnd), c.messages);
    }
}

// Each press is a click at a chosen time of the display's clock, against the backend's default
// double-click time (500 ms) and distance (4 pixels).
TEST(InputTranslation, OnlyASecondQuickNearbyPressOfTheSameButtonIsADoubleClick) {
    struct Press {
        std::uint32_t time;
        gfx::Point at;
        MouseButton button = MouseButton::Left;
    };
    constexpr UINT down = WM_LBUTTONDOWN;
    constexpr UINT dbl = WM_LBUTTONDBLCLK;
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<UINT> messages;
    };
    const Case cases[] = {
        {"two quick presses", {{1000, {50, 50}}, {1100, {50, 50}}}, {down, dbl}},
        {"a third quick press", {{1000, {50, 50}}, {1100, {50, 50}}, {1200, {50, 50}}}, {down, dbl, down}},
        {"a fourth quick press",
         {{1000, {50, 50}}, {1100, {50, 50}}, {1200, {50, 50}}, {1300, {50, 50}}},
         {down, dbl, down, dbl}},
        {"nearby", {{1000, {50, 50}}, {1100, {53, 47}}}, {down, dbl}},
        {"too late", {{1000, {50, 50}}, {1600, {50, 50}}}, {down, down}},
        {"too far", {{1000, {50, 50}}, {1100, {60, 50}}}, {down, down}},
        {"another button", {{1000, {50, 50}}, {1100, {50, 50}, MouseButton::Right}}, {down, WM_RBUTTONDOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDesktop d;
        HWND hwnd = d.open({.cls = kDoubleClickClass});
        for (const Press& p : c.presses) d.display->click(d.native(hwnd), p.at, p.button, p.time);
        d.pump();
        EXPECT_EQ(d.log.messages(hwnd, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK}),
                  c.messages);
    }
}

TEST(InputTranslation, PointerMotionIsCoalesced) {
    RecordingDesktop d;
    HWND hwnd = d.open();
    NativeId id = d.native(hwnd);
    d.log.entries.clear();
    for (gfx::Point p : {gfx::Point{10, 10}, gfx::Point{20, 20}, gfx::Point{30, 25}}) d.display->move_pointer(id, p);
    d.pump();
    ASSERT_EQ(d.log.messages(hwnd), (std::vector<UINT>{WM_MOUSEMOVE}));
    EXPECT_EQ(point_of(d.log.entries[0].lParam), (gfx::Point{28, 23}));

    // Motion is not merged across a click.
    d.log.entries.clear();
    d.display->move_pointer(id, {10, 10});
    d.display->click(id, {40, 40});
    d.display->move_pointer(id, {50, 50});
    d.display->move_pointer(id, {60, 60});
    d.pump();
    ASSERT_EQ(d.log.messages(hwnd), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE}));
    EXPECT_EQ(point_of(d.log.entries[0].lParam), (gfx::Point{8, 8}));
    EXPECT_EQ(point_of(d.log.entries[3].lParam), (gfx::Point{58, 58}));
}

// Enabling.

TEST(Enabling, ADisabledWindowGetsNoInputEvenInputQueuedBeforeButStillPaints) {
    using Input = std::function<void(HeadlessBackend&, NativeId)>;
    struct Case {
        const char* name;
        Input input;
        UINT message;
    };
    const Case cases[] = {
        {"press", [](HeadlessBackend& b, NativeId id) { b.press(id, {20, 20}); }, WM_LBUTTONDOWN},
        {"release", [](HeadlessBackend& b, NativeId id) { b.release(id, {20, 20}, MouseButton::Left, {.left = true}); },
         WM_LBUTTONUP},
        {"press on the edge", [](HeadlessBackend& b, NativeId id) { b.press(id, {0, 0}); }, WM_NCLBUTTONDOWN},
        {"motion", [](HeadlessBackend& b, NativeId id) { b.move_pointer(id, {20, 20}); }, WM_MOUSEMOVE},
        {"key", [](HeadlessBackend& b, NativeId id) { b.key(id, Key::Enter); }, WM_KEYDOWN},
        // The close box arrives as a system command, whose default processing sends WM_CLOSE.
        {"close request", [](HeadlessBackend& b, NativeId id) { b.request_close(id); }, WM_SYSCOMMAND},
    };
    for (bool in_queue : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (in_queue ? ", already queued" : ", at the display"));
            RecordingDesktop d;
            HWND hwnd = d.open();
            NativeId id = d.native(hwnd);
            d.log.entries.clear();
            c.input(*d.display, id);
            if (in_queue) {
                MSG msg;
                ASSERT_TRUE(d.system->PeekMessage(msg, PM_NOREMOVE));
                ASSERT_EQ(msg.message, c.message);
            }
            EXPECT_FALSE(d.system->EnableWindow(hwnd, FALSE));
            EXPECT_FALSE(d.system->IsWindowEnabled(hwnd));
            d.display->expose(id, {0, 0, 50, 50});
            d.pump();
            ASSERT_TRUE(d.system->IsWindow(hwnd));
            EXPECT_EQ(d.log.count(hwnd, c.message), 0u);
            EXPECT_EQ(d.log.count(hwnd, WM_CLOSE), 0u);
            EXPECT_EQ(d.log.count(hwnd, WM_PAINT), 1u);

            // Nor is it given later.
            EXPECT_TRUE(d.system->EnableWindow(hwnd, TRUE));
            d.pump();
            EXPECT_EQ(d.log.count(hwnd, c.message), 0u);
        }
    }
}

TEST(Enabling, APressOnADisabledOwnerActivatesItsEnabledPopup) {
    RecordingDesktop d;
    HWND owner = d.open();
    HWND popup = d.open({.outer = {150, 150, 350, 300}, .style = WS_POPUP | WS_CAPTION, .owner = owner});
    d.system->EnableWindow(owner, FALSE);
    d.system->SetActiveWindow(owner);
    ASSERT_EQ(d.display->active(), d.native(owner));
    d.log.entries.clear();

    d.display->press(d.native(owner), {20, 20});
    d.pump();
    EXPECT_EQ(d.display->active(), d.native(popup));
    EXPECT_EQ(d.log.count(owner, WM_LBUTTONDOWN), 0u);
    EXPECT_EQ(d.log.count(popup, WM_LBUTTONDOWN), 0u);
}

// A desktop of high density: the display's pixels are the program's in blocks of the scale.

TEST(DeviceScale, TakesPointsToTheirProgramPixelAndSizesAndRectanglesOutwards) {
    const DeviceScale two(2);
    const DeviceScale three(3);
    EXPECT_EQ(two.to_program(POINT{-3, 3}), (POINT{-2, 1}));
    EXPECT_EQ(two.to_program(POINT{-4, 5}), (POINT{-2, 2}));
    EXPECT_EQ(three.to_program(POINT{-1, 2}), (POINT{-1, 0}));
    EXPECT_EQ(two.to_program(SIZE{5, 4}), (SIZE{3, 2}));
    EXPECT_EQ(three.to_program(SIZE{7, 6}), (SIZE{3, 2}));
    EXPECT_EQ(two.to_program(RECT{-3, -1, 5, 4}), (RECT{-2, -1, 3, 2}));
    EXPECT_EQ(three.to_program(RECT{-4, 2, -1, 3}), (RECT{-2, 0, 0, 1}));
    EXPECT_EQ(three.to_device(RECT{-1, 2, 3, 4}), (RECT{-3, 6, 9, 12}));
    // Whatever the program passes, sums of two coordinates stay in range.
    EXPECT_EQ(three.to_device(INT_MAX), 1 << 30);
    EXPECT_EQ(three.to_device(INT_MIN), -(1 << 30));
    EXPECT_EQ(DeviceScale(0).factor(), 1);
    EXPECT_EQ(DeviceScale(7).factor(), 3);
}

TEST(HighDensity, TheProgramSeesItsOwnPixelsAndTheDisplayGetsItsOwn) {
    struct Case {
        int scale;
        gfx::Rect native;           // the window at (100,100)-(500,400)
        RECT client;
        gfx::Rect moved_native;     // moved to (10,20), 300 x 200
        RECT moved_client;
        RECT configured_outer;      // the user's placement of the window at (25,64), 601 x 401
        RECT configured_client;
    };
    for (const Case& c : {
             Case{2, {204, 223, 996, 796}, {0, 0, 392, 283}, {24, 63, 616, 436}, {0, 0, 292, 183},
                  {10, 20, 315, 235}, {0, 0, 297, 197}},
             Case{3, {304, 323, 1496, 1196}, {0, 0, 394, 287}, {34, 83, 926, 656}, {0, 0, 294, 187},
                  {7, 13, 210, 157}, {0, 0, 197, 130}},
         }) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        RecordingDesktop d({.device_scale = c.scale});
        HWND hwnd = d.open();
        RECT got;
        auto expect_geometry = [&](const RECT& outer, const RECT& client) {
            ASSERT_TRUE(d.system->GetWindowRect(hwnd, got));
            EXPECT_EQ(got, outer);
            ASSERT_TRUE(d.system->GetClientRect(hwnd, got));
            EXPECT_EQ(got, client);
            EXPECT_EQ(d.surface(hwnd).rect().size(), d.on_display(hwnd).native.size());
        };
        // The size and the place as the program is told them when they change.
        auto expect_told = [&](const RECT& outer, const RECT& client) {
            const Entry* size = d.log.last(hwnd, WM_SIZE);
            const Entry* move = d.log.last(hwnd, WM_MOVE);
            ASSERT_TRUE(size && move);
            EXPECT_EQ(point_of(size->lParam), (gfx::Point{client.right, client.bottom}));
            EXPECT_EQ(point_of(move->lParam), (gfx::Point{outer.left, outer.top}));
        };
        EXPECT_EQ(d.on_display(hwnd).native, c.native);
        expect_geometry({100, 100, 500, 400}, c.client);

        ASSERT_TRUE(d.system->MoveWindow(hwnd, 10, 20, 300, 200, TRUE));
        d.pump();
        EXPECT_EQ(d.on_display(hwnd).native, c.moved_native);
        expect_geometry({10, 20, 310, 220}, c.moved_client);
        expect_told({10, 20, 310, 220}, c.moved_client);

        d.display->user_configure(d.native(hwnd), gfx::Rect::from_size(25, 64, 601, 401));
        d.pump();
        expect_geometry(c.configured_outer, c.configured_client);
        expect_told(c.configured_outer, c.configured_client);
    }
}

TEST(HighDensity, InputReachesTheProgramInItsPixels) {
    struct Press {
        gfx::Point at;  // on the display
        UINT message;
        gfx::Point reported;
    };
    struct Case {
        int scale;
        std::vector<Press> presses;
        gfx::Point moved_to;
    };
    for (const Case& c : {
             Case{2,
                  {{{305, 204}, WM_LBUTTONDOWN, {150, 100}},
                   {{4, 4}, WM_LBUTTONDOWN, {0, 0}},
                   {{787, 100}, WM_LBUTTONDOWN, {391, 48}},
                   {{3, 50}, WM_NCLBUTTONDOWN, {103, 136}},
                   {{788, 100}, WM_NCLBUTTONDOWN, {496, 161}}},
                  {19, 10}},
             Case{3,
                  {{{458, 306}, WM_LBUTTONDOWN, {150, 100}},
                   {{6, 6}, WM_LBUTTONDOWN, {0, 0}},
                   {{1185, 100}, WM_LBUTTONDOWN, {393, 31}},
                   {{5, 50}, WM_NCLBUTTONDOWN, {103, 124}},
                   {{1186, 100}, WM_NCLBUTTONDOWN, {496, 141}}},
                  {28, 15}},
         }) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        RecordingDesktop d({.device_scale = c.scale});
        HWND hwnd = d.open();
        for (const Press& press : c.presses) {
            SCOPED_TRACE(testing::Message() << "press at (" << press.at.x << "," << press.at.y << ")");
            d.log.entries.clear();
            d.display->press(d.native(hwnd), press.at);
            d.pump();
            ASSERT_EQ(d.log.messages(hwnd), (std::vector<UINT>{press.message}));
            EXPECT_EQ(point_of(d.log.entries[0].lParam), press.reported);
        }
        d.log.entries.clear();
        d.display->move_pointer(d.native(hwnd), c.moved_to);
        d.pump();
        ASSERT_EQ(d.log.messages(hwnd), (std::vector<UINT>{WM_MOUSEMOVE}));
        EXPECT_EQ(point_of(d.log.entries[0].lParam), (gfx::Point{7, 3}));
    }
}

TEST(HighDensity, PaintingCoversDevicePixelsAndTheUpdateIsInTheProgramsPixels) {
    struct Change {
        std::function<void(RecordingDesktop&, HWND)> make;
        gfx::Rect repainted;  // on the display
        RECT rc_paint;
    };
    struct Case {
        int scale;
        std::vector<Change> changes;
    };
    const auto invalidate = [](RECT r) {
        return [r](RecordingDesktop& d, HWND hwnd) { d.system->InvalidateRect(hwnd, &r, TRUE); };
    };
    const auto expose = [](gfx::Rect r) {
        return [r](RecordingDesktop& d, HWND hwnd) { d.display->expose(d.native(hwnd), r); };
    };
    for (const Case& c : {
             Case{2,
                  {{invalidate({10, 10, 20, 20}), {24, 24, 44, 44}, {10, 10, 20, 20}},
                   {expose({7, 9, 12, 10}), {7, 9, 12, 10}, {1, 2, 4, 3}}}},
             Case{3,
                  {{invalidate({10, 10, 20, 20}), {36, 36, 66, 66}, {10, 10, 20, 20}},
                   {expose({7, 9, 12, 10}), {7, 9, 12, 10}, {0, 1, 2, 2}}}},
         }) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        RecordingDesktop d({.device_scale = c.scale});
        d.log.paint_color = kInk;
        HWND hwnd = d.open();
        for (std::size_t i = 0; i < c.changes.size(); ++i) {
            const Change& change = c.changes[i];
            const gfx::Surface before = d.surface(hwnd).clone();
            d.log.paint_color = gfx::rgb(10, 20, 30 + static_cast<int>(i));  // a colour no pixel has yet
            change.make(d, hwnd);
            d.pump();
            EXPECT_EQ(d.log.last(hwnd, WM_PAINT)->paint.rcPaint, change.rc_paint);
            const gfx::Surface& after = d.surface(hwnd);
            EXPECT_EQ(wrongly_changed(before, after, change.repainted), 0)
                << "pixels changed outside the repainted rectangle or unchanged inside it";
            EXPECT_TRUE(same_pixels(d.on_display(hwnd).screen, after));
        }
    }
}

TEST(HighDensity, TheClientEdgesRingsAreTheScaleWide) {
    for (int t : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << t);
        RecordingDesktop d({.device_scale = t});
        const EdgeColours edge;
        edge.apply(*d.system);
        d.system->SetSysColor(COLOR_WINDOW, kBrush);
        HWND hwnd = d.open();
        d.display->user_configure(d.native(hwnd), gfx::Rect::from_size(25, 64, 601, 401));  // odd in size
        d.pump();
        const gfx::Surface& s = d.surface(hwnd);
        const int w = s.width();
        const int h = s.height();
        ASSERT_EQ(w, 601);
        auto side = [&](const gfx::Rect& r, gfx::Color c) {
            return count_color(s, r, c) == static_cast<std::size_t>(area(r));
        };
        EXPECT_TRUE(side({t, 0, w - t, t}, edge.shadow)) << "outer top";
        EXPECT_TRUE(side({0, t, t, h - t}, edge.shadow)) << "outer left";
        EXPECT_TRUE(side({t, h - t, w - t, h}, edge.hilight)) << "outer bottom";
        EXPECT_TRUE(side({w - t, t, w, h - t}, edge.hilight)) << "outer right";
        EXPECT_TRUE(side({2 * t, t, w - 2 * t, 2 * t}, edge.dark_shadow)) << "inner top";
        EXPECT_TRUE(side({t, 2 * t, 2 * t, h - 2 * t}, edge.dark_shadow)) << "inner left";
        EXPECT_TRUE(side({2 * t, h - 2 * t, w - 2 * t, h - t}, edge.light)) << "inner bottom";
        EXPECT_TRUE(side({w - 2 * t, 2 * t, w - t, h - 2 * t}, edge.light)) << "inner right";
        EXPECT_TRUE(side({2 * t, 2 * t, w - 2 * t, h - 2 * t}, kBrush)) << "the client area starts inside the edge";
    }
}

}  // namespace
