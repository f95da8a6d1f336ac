// The program on the headless desktop: start-up, placement, painting and the left-button box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <ostream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_app.h"
#include "frame/main_frame.h"
#include "headless_desktop.h"

namespace {

using testing_support::count_color;
using testing_support::HeadlessDesktop;
using Step = std::function<void()>;

constexpr gfx::Color kTeal = gfx::rgb(0, 128, 128);

struct ProgramTest : ::testing::Test {
    explicit ProgramTest(HeadlessBackend::Options options = {}) : desktop(options) {}

    HeadlessDesktop desktop;
    HeadlessBackend& display = *desktop.display;
    WindowSystem& system = *desktop.system;

    // Runs the program; each step runs when it waits for input, and after the last the main window is closed.
    int run(std::vector<Step> steps, int show = SW_SHOWDEFAULT) {
        std::size_t next = 0;
        display.set_on_idle([&, steps] {
            if (next < steps.size()) {
                steps[next++]();
            } else if (theApp.m_pMainWnd) {
                display.request_close(main_native());
            }
        });
        return AfxWinMain(system, "", show);
    }

    HWND main() const { return theApp.m_pMainWnd ? theApp.m_pMainWnd->GetSafeHwnd() : HWND{}; }
    NativeId main_native() const { return system.GetNativeId(main()); }
    std::vector<NativeId> windows() const { return display.windows(); }
    NativeId box() const { return windows().size() > 1 ? windows().back() : 0; }

    // The main window's pixels in client coordinates (the client area lies inside a 2-pixel edge).
    gfx::Color client_pixel(int x, int y) const { return system.GetWindowSurface(main())->at(x + 2, y + 2); }
    gfx::Rect client_in_surface() const {
        RECT client;
        system.GetClientRect(main(), client);
        return client.translated(2, 2);
    }
    // Resizes the frame so that its client area is width by height.
    void set_client_size(int width, int height) {
        theApp.m_pMainWnd->MoveWindow(100, 100, width + 4 + 4 + 4, height + 23 + 4 + 4);
    }
    // The bounding box of black pixels in a client rectangle, in client coordinates.
    gfx::Rect ink_bounds(const gfx::Rect& within) const {
        gfx::Rect bounds;
        for (int y = within.top; y < within.bottom; ++y)
            for (int x = within.left; x < within.right; ++x)
                if (client_pixel(x, y) == gfx::kBlack) bounds = bounds.united({x, y, x + 1, y + 1});
        return bounds;
    }
    int greeting_width() const { return system.system_font().text_width("Hello World from MFC"); }
    int line_height() const { return system.system_font().metrics().height; }
};

// Start-up and the main window.

TEST_F(ProgramTest, StartsPlacedShownAndPaintedAndEndsWithZeroOnClose) {
    RECT outer{};
    int code = run({[&] {
        system.GetWindowRect(main(), outer);
        EXPECT_TRUE(system.IsWindowVisible(main()));
        RECT pending;
        EXPECT_FALSE(system.GetUpdateRect(main(), pending)) << "the window is painted before the loop waits";
        EXPECT_GE(display.window(main_native())->presents, 1);
    }});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(outer, (RECT{100, 100, 500, 400}));
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(display.windows().empty());
}

TEST_F(ProgramTest, TheFrameIsAStandardOverlappedFrameWindow) {
    run({[&] {
        EXPECT_EQ(system.GetWindowText(main()), "Vexmor - Basic MFC Window");
        EXPECT_EQ(system.GetStyle(main()) & ~WS_VISIBLE, WS_OVERLAPPEDWINDOW);
        EXPECT_EQ(system.GetExStyle(main()), WS_EX_CLIENTEDGE);
        WNDCLASS wc;
        ASSERT_TRUE(system.GetClassInfo(system.GetClassName(main()), wc));
        EXPECT_EQ(wc.style, 0x000Bu);
        EXPECT_EQ(wc.hCursor, IDC_ARROW);
        EXPECT_EQ(wc.hIcon, IDI_APPLICATION);
        EXPECT_EQ(wc.hbrBackground, COLOR_WINDOW + 1);
        const auto* native = display.window(main_native());
        EXPECT_EQ(native->description.app_name, "program_tests");
        EXPECT_TRUE(native->description.resizable && native->description.minimize_box && native->description.maximize_box);
    }});
}

TEST_F(ProgramTest, ShowCommandsStartMinimisedOrMaximisedAndRestoreToThePlacement) {
    struct Case {
        int show;
        bool iconic;
        bool zoomed;
    };
    for (Case c : {Case{SW_SHOWDEFAULT, false, false}, Case{SW_SHOWNORMAL, false, false},
                   Case{SW_SHOWMINIMIZED, true, false}, Case{SW_SHOWMAXIMIZED, false, true}}) {
        SCOPED_TRACE(c.show);
        RECT restored{};
        int code = run({[&] {
                            EXPECT_EQ(system.IsIconic(main()), c.iconic);
                            EXPECT_EQ(system.IsZoomed(main()), c.zoomed);
                            display.restore(main_native());
                        },
                        [&] { system.GetWindowRect(main(), restored); }},
                       c.show);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(restored, (RECT{100, 100, 500, 400}));
    }
}

TEST_F(ProgramTest, ArgumentsChangeNothing) {
    RECT outer{};
    display.set_on_idle([&] {
        system.GetWindowRect(main(), outer);
        display.request_close(main_native());
    });
    EXPECT_EQ(AfxWinMain(system, "--help -x /tmp/file \"quoted\"", SW_SHOWDEFAULT), 0);
    EXPECT_EQ(outer, (RECT{100, 100, 500, 400}));
}

TEST(ProgramStartup, AFrameWindowThatCannotBeCreatedEndsStartupWithAnError) {
    HeadlessDesktop desktop({.refuse_windows = true});
    testing::internal::CaptureStderr();
    int code = AfxWinMain(*desktop.system, "", SW_SHOWDEFAULT);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_NE(err.find("program_tests: start-up failed: the display refused to create the window"), std::string::npos)
        << err;
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

TEST(ProgramStartup, WithoutAnyFontTheProgramEndsWithOneLineNamingTheConfigurationThatGaveNone) {
    // fontconfig finds nothing with an empty configuration of its own.
    std::string config = testing::TempDir() + "vexmor-program-no-fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
    setenv("FONTCONFIG_FILE", config.c_str(), 1);
    WindowSystem system(std::make_unique<HeadlessBackend>(), SystemFont::on_first_use());
    testing::internal::CaptureStderr();
    int code = AfxWinMain(system, "", SW_SHOWDEFAULT);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "program_tests: no usable font found with the fontconfig configuration that FONTCONFIG_FILE names (" +
                       config + ")\n");
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

// Painting.

TEST_F(ProgramTest, TheRuleRunsAlongRow50FromColumn25ThroughColumn259) {
    run({[&] {
        for (int x = 25; x < 260; ++x) ASSERT_EQ(client_pixel(x, 50), gfx::kBlack) << x;
        EXPECT_EQ(client_pixel(24, 50), gfx::kWhite);
        EXPECT_EQ(client_pixel(260, 50), gfx::kWhite);
        EXPECT_EQ(count_color(*system.GetWindowSurface(main()), {27, 53, 262, 56}, gfx::kBlack), 0u);  // client rows 51 to 53
    }});
}

TEST_F(ProgramTest, TheBannersOpaqueTextBoxStartsAt30_30) {
    system.SetSysColor(COLOR_WINDOW, kTeal);
    run({[&] {
        int width = system.system_font().text_width("Vexmor Plenvarith");
        gfx::Rect box{30, 30, 30 + width, 30 + line_height()};
        // Inside the box only ink and the white text background; around it the window colour.
        gfx::Rect surface_box = box.translated(2, 2);
        const gfx::Surface& s = *system.GetWindowSurface(main());
        EXPECT_EQ(count_color(s, surface_box, gfx::kWhite) + count_color(s, surface_box, gfx::kBlack),
                  static_cast<std::size_t>(box.width() * box.height()));
        EXPECT_GT(count_color(s, surface_box, gfx::kBlack), 0u);
        for (int x = 29; x <= box.right; ++x) {
            EXPECT_EQ(client_pixel(x, 29), kTeal) << x;
            EXPECT_EQ(client_pixel(x, box.bottom), kTeal) << x;
        }
        for (int y = 30; y < box.bottom; ++y) {
            EXPECT_EQ(client_pixel(29, y), kTeal) << y;
            EXPECT_EQ(client_pixel(box.right, y), kTeal) << y;
        }
    }});
}

TEST_F(ProgramTest, TheGreetingIsCentredInTheClientArea) {
    for (gfx::Size client : {gfx::Size{388, 269}, gfx::Size{600, 401}, gfx::Size{301, 120}}) {
        SCOPED_TRACE(testing::Message() << client.width << "x" << client.height);
        run({[&] { set_client_size(client.width, client.height); },
             [&] {
                 // Below the rule only the greeting has ink.
                 gfx::Rect ink = ink_bounds({0, 55, client.width, client.height});
                 int left = (client.width - greeting_width()) / 2;
                 int top = (client.height - line_height()) / 2;
                 EXPECT_GE(ink.left, left);
                 EXPECT_LE(ink.left, left + 2);
                 EXPECT_LE(ink.right, left + greeting_width());
                 EXPECT_GE(ink.right, left + greeting_width() - 3);
                 EXPECT_GE(ink.top, top);
                 EXPECT_LE(ink.bottom, top + line_height());
             }});
    }
}

TEST_F(ProgramTest, AGreetingWiderOrTallerThanTheClientAreaIsCutOffEvenly) {
    run({[&] { set_client_size(120, 269); },
         [&] {
             // Narrower than the text: ink runs to both edges (the cuts fall inside "l" and "M"),
             // and nothing lands in the edge around the client area.
             gfx::Rect ink = ink_bounds({0, 100, 120, 169});
             EXPECT_EQ(ink.left, 0);
             EXPECT_EQ(ink.right, 120);
             const gfx::Surface& s = *system.GetWindowSurface(main());
             EXPECT_EQ(count_color(s, {0, 100, 2, 169}, gfx::kBlack), 0u);
             EXPECT_EQ(count_color(s, {122, 100, 124, 169}, gfx::kBlack), 0u);
             set_client_size(388, 6);
         },
         [&] {
             // Lower than a line: the capitals' stems fill the rows from the top edge to the bottom one.
             gfx::Rect ink = ink_bounds({0, 0, 388, 6});
             EXPECT_EQ(ink.top, 0);
             EXPECT_EQ(ink.bottom, 6);
         }});
}

TEST_F(ProgramTest, TheBannerAndTheRuleAreDrawnOverTheGreeting) {
    run({[&] { set_client_size(200, 97); },  // the greeting's line spans rows 40 to 56
         [&] {
             int width = system.system_font().text_width("Vexmor Plenvarith");
             // Where the banner's box and the greeting meet, the banner's pixels are all that show.
             gfx::Surface banner_alone(200, 97, gfx::kWhite);
             gfx::Painter painter(banner_alone, gfx::Region(banner_alone.rect()));
             painter.draw_text({30, 30}, "Vexmor Plenvarith", system.system_font(), gfx::kBlack, gfx::kWhite);
             for (int y = 40; y < 30 + line_height(); ++y)
                 for (int x = 30; x < std::min(30 + width, 200); ++x)
                     ASSERT_EQ(client_pixel(x, y), banner_alone.at(x, y)) << x << "," << y;
             for (int x = 25; x < 200; ++x) ASSERT_EQ(client_pixel(x, 50), gfx::kBlack) << x;
         }});
}

TEST_F(ProgramTest, APaintOfASmallRegionChangesNoPixelOutsideIt) {
    run({[&] {
             system.SetSysColor(COLOR_WINDOW, kTeal);
             display.expose(main_native(), {300, 200, 310, 210});
         },
         [&] {
             const gfx::Surface& s = *system.GetWindowSurface(main());
             EXPECT_EQ(count_color(s, {300, 200, 310, 210}, kTeal), 100u);
             EXPECT_EQ(count_color(s, s.rect(), kTeal), 100u);
             // What the display shows is what was painted.
             const gfx::Surface& shown = display.window(main_native())->screen;
             EXPECT_EQ(count_color(shown, shown.rect(), kTeal), 100u);
         }});
}

TEST_F(ProgramTest, AResizeRepaintsTheWholeClientAreaWithTheGreetingCentredAgain) {
    run({[&] {
             system.SetSysColor(COLOR_WINDOW, kTeal);
             display.user_configure(main_native(), gfx::Rect::from_size(104, 123, 500, 300));
         },
         [&] {
             const gfx::Surface& s = *system.GetWindowSurface(main());
             EXPECT_EQ(s.width(), 500);
             EXPECT_EQ(count_color(s, client_in_surface(), gfx::kWhite),
                       count_color(s, client_in_surface().intersected({32, 32, 500, 500}), gfx::kWhite))
                 << "only text backgrounds stay white";
             gfx::Rect ink = ink_bounds({0, 55, 496, 296});
             EXPECT_NEAR((ink.left + ink.right) / 2.0, 496 / 2.0, 3);
         }});
}


// Windows across several screens, as far as the X protocol's sizes go, in device pixels.
struct Wide {
    gfx::Size screen;  // in device pixels
    int scale;
    friend void PrintTo(const Wide& w, std::ostream* os) {
        *os << w.screen.width << "x" << w.screen.height << " at scale " << w.scale;
    }
};

struct WideProgramTest : ProgramTest, ::testing::WithParamInterface<Wide> {
    WideProgramTest() : ProgramTest({.screen = GetParam().screen, .device_scale = GetParam().scale}) {}
};

INSTANTIATE_TEST_SUITE_P(LargeWindows, WideProgramTest,
                         ::testing::Values(Wide{{11520, 2160}, 1}, Wide{{11520, 2160}, 2}, Wide{{32767, 400}, 1}),
                         [](const auto& test) {
                             return std::to_string(test.param.screen.width) + "x" +
                                    std::to_string(test.param.screen.height) + "_scale" +
                                    std::to_string(test.param.scale);
                         });

// Maximised, the window is painted to its right edge, and the greeting is centred on it.
TEST_P(WideProgramTest, AMaximisedWindowIsPaintedWholeWithTheGreetingCentredOnIt) {
    system.SetSysColor(COLOR_WINDOW, kTeal);
    run({[&] {
            const int edge = 2 * GetParam().scale;
            const gfx::Size native = display.window(main_native())->native.size();
            const gfx::Surface& s = *system.GetWindowSurface(main());
            ASSERT_EQ(s.rect().size(), native);
            const gfx::Rect client{edge, edge, native.width - edge, native.height - edge};
            const gfx::Font& font = system.system_font();
            const int text_width = font.text_width("Hello World from MFC");
            const int line = font.metrics().height;
            const gfx::Rect cell = gfx::Rect::from_size(client.left + (client.width() - text_width) / 2,
                                                        client.top + (client.height() - line) / 2, text_width, line);

            // Right of 8192 all is the window's colour but the greeting's cell, where it lies
            // there, which holds the text, black on white.
            const auto pixels = [](const gfx::Rect& r) {
                return r.empty() ? 0 : static_cast<std::size_t>(r.width()) * static_cast<std::size_t>(r.height());
            };
            const gfx::Rect right{8192, client.top, client.right, client.bottom};
            const gfx::Rect text = right.intersected(cell);
            EXPECT_EQ(count_color(s, right, kTeal), pixels(right) - pixels(text));
            EXPECT_EQ(count_color(s, text, gfx::kBlack) + count_color(s, text, gfx::kWhite), pixels(text));

            // The greeting's ink lies in its cell, as far to the left as to the right.
            gfx::Rect ink;
            for (int y = cell.top - 2; y < cell.bottom + 2; ++y)
                for (int x = client.left; x < client.right; ++x)
                    if (s.at(x, y) == gfx::kBlack) ink = ink.united({x, y, x + 1, y + 1});
            EXPECT_GE(ink.left, cell.left);
            EXPECT_LE(ink.right, cell.right);
            EXPECT_NEAR(ink.left - cell.left, cell.right - ink.right, 3 * GetParam().scale);

            // The window's colour and its edge are fills that take no memory: only the texts are
            // written to it.
            std::size_t written = 0;
            const gfx::Region written_part = s.written_part(s.rect());
            for (const gfx::Rect& r : written_part.rects()) written += pixels(r);
            EXPECT_LT(written, pixels(s.rect()) / 1000);
            EXPECT_TRUE(std::ranges::equal(display.window(main_native())->screen.pixels(), s.pixels()));
        }},
        SW_SHOWMAXIMIZED);
}

// The left-button box.

TEST_F(ProgramTest, APressOpensOneModalBoxCaptionedWithTheApplicationName) {
    run({[&] { display.press(main_native(), {150, 150}); },
         [&] {
             ASSERT_NE(box(), 0u);
             const auto* w = display.window(box());
             EXPECT_EQ(w->description.title, "program_tests");
             EXPECT_EQ(w->description.role, WindowRole::Dialog);
             EXPECT_EQ(w->description.owner, main_native());
             EXPECT_FALSE(system.IsWindowEnabled(main()));
             EXPECT_EQ(display.active(), box());
             // Its text is drawn: ink in the box's client area above the button.
             const gfx::Surface& s = *system.GetWindowSurface(system.FromNativeId(box()));
             EXPECT_GT(count_color(s, {0, 0, s.width(), 40}, gfx::kBlack), 50u);
             display.press(main_native(), {150, 150});  // the disabled owner opens nothing
             display.release(main_native(), {150, 150});
         },
         [&] {
             EXPECT_EQ(windows().size(), 2u);
             display.key(box(), Key::Enter);
         },
         [&] {
             EXPECT_EQ(windows().size(), 1u) << "the press made while the box was open is not replayed";
             EXPECT_TRUE(system.IsWindowEnabled(main()));
             EXPECT_EQ(display.active(), main_native());
         }});
}

TEST_F(ProgramTest, EachWayOfDismissingTheBoxClosesItAndTheNextPressOpensANewOne) {
    struct Way {
        const char* name;
        std::function<void(HeadlessBackend&, NativeId, const gfx::Surface&)> dismiss;
    };
    std::vector<Way> ways = {
        {"Enter", [](HeadlessBackend& d, NativeId b, const gfx::Surface&) { d.key(b, Key::Enter); }},
        {"Escape", [](HeadlessBackend& d, NativeId b, const gfx::Surface&) { d.key(b, Key::Escape); }},
        {"Space", [](HeadlessBackend& d, NativeId b, const gfx::Surface&) { d.key(b, Key::Space); }},
        {"close button", [](HeadlessBackend& d, NativeId b, const gfx::Surface&) { d.request_close(b); }},
        {"destroyed by another client",
         [](HeadlessBackend& d, NativeId b, const gfx::Surface&) { d.destroy_from_outside(b); }},
        {"OK button",
         [](HeadlessBackend& d, NativeId b, const gfx::Surface& s) {
             d.click(b, {s.width() / 2, s.height() - 12 - 23 / 2});
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int boxes_seen = 0;
        run({[&] { display.press(main_native(), {10, 200}); },
             [&] {
                 ASSERT_NE(box(), 0u);
                 ++boxes_seen;
                 way.dismiss(display, box(), *system.GetWindowSurface(system.FromNativeId(box())));
             },
             [&] {
                 EXPECT_EQ(windows().size(), 1u);
                 EXPECT_TRUE(system.IsWindowEnabled(main()));
                 display.press(main_native(), {300, 20});
             },
             [&] {
                 EXPECT_NE(box(), 0u);
                 boxes_seen += box() != 0;
                 display.key(box(), Key::Escape);
             }});
        EXPECT_EQ(boxes_seen, 2);
    }
}

// The framework's destroy path runs for a main window that another client destroys, with or without
// its box open, and the program ends as when it is closed.
TEST_F(ProgramTest, TheMainWindowDestroyedByAnotherClientEndsTheProgramWithZero) {
    for (bool box_open : {false, true}) {
        SCOPED_TRACE(box_open ? "with its box open" : "idle");
        std::vector<Step> steps;
        if (box_open) steps.push_back([&] { display.press(main_native(), {150, 150}); });
        steps.push_back([&] {
            ASSERT_EQ(box() != 0, box_open);
            display.destroy_from_outside(main_native());
        });
        steps.push_back([&] { ADD_FAILURE() << "the program waits with its main window gone"; });
        EXPECT_EQ(run(steps), 0);
        EXPECT_EQ(theApp.m_pMainWnd, nullptr);
        EXPECT_TRUE(display.windows().empty());
        EXPECT_EQ(display.calls_on_destroyed(), 0);
    }
}

// The display may refuse a window after its creation returned. Without its main window the program
// ends with a failure; without its box it goes on as if the box were dismissed.
TEST_F(ProgramTest, AMainWindowTheDisplayRefusedEndsTheProgramWithAFailure) {
    EXPECT_EQ(run({[&] { display.refuse_later(main_native()); },
                   [&] { ADD_FAILURE() << "the program waits with its main window refused"; }}),
              1);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(display.windows().empty());
    EXPECT_EQ(display.calls_on_destroyed(), 0);
}

TEST_F(ProgramTest, ABoxTheDisplayRefusedIsDismissedAndTheProgramGoesOn) {
    int boxes_seen = 0;
    const int status = run({[&] { display.press(main_native(), {10, 200}); },
         [&] {
             ASSERT_NE(box(), 0u);
             ++boxes_seen;
             display.refuse_later(box());
         },
         [&] {
             ASSERT_EQ(box(), 0u) << "the refused box is still there";
             display.press(main_native(), {10, 200});
         },
         [&] {
             ASSERT_NE(box(), 0u) << "the next press opens no box";
             ++boxes_seen;
             display.key(box(), Key::Enter);
         },
         [&] { display.request_close(main_native()); }});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(boxes_seen, 2);
}

TEST_F(ProgramTest, PressesWithKeysOrOtherButtonsHeldOpenTheSameBox) {
    InputState shift, control, right;
    shift.shift = true;
    control.control = true;
    right.right = true;
    for (InputState held : {shift, control, right}) {
        std::string title;
        run({[&] { display.press(main_native(), {200, 100}, MouseButton::Left, held); },
             [&] {
                 ASSERT_NE(box(), 0u);
                 title = display.window(box())->description.title;
                 display.key(box(), Key::Enter);
             }});
        EXPECT_EQ(title, "program_tests");
    }
}

TEST_F(ProgramTest, ReleasesOtherButtonsAndTheClientEdgeOpenNothing) {
    run({[&] {
             display.release(main_native(), {150, 150});
             display.press(main_native(), {150, 150}, MouseButton::Right);
             display.press(main_native(), {150, 150}, MouseButton::Middle);
             display.press(main_native(), {0, 0});    // the client edge is non-client area
             display.press(main_native(), {1, 150});
         },
         [&] { EXPECT_EQ(windows().size(), 1u); }});
}

TEST_F(ProgramTest, ADoubleClickOpensOneBox) {
    run({[&] { display.double_click(main_native(), {150, 150}); },
         [&] {
             EXPECT_EQ(windows().size(), 2u);
             display.key(box(), Key::Enter);
         },
         [&] { EXPECT_EQ(windows().size(), 1u); }});
}

TEST_F(ProgramTest, TheOwnerRepaintsTheSameWhileTheBoxIsOpen) {
    gfx::Surface before;
    run({[&] {
             before = system.GetWindowSurface(main())->clone();
             display.press(main_native(), {150, 150});
         },
         [&] {
             ASSERT_NE(box(), 0u);
             int presents = display.window(main_native())->presents;
             display.expose(main_native(), system.GetWindowSurface(main())->rect());
             desktop.pump();
             EXPECT_GT(display.window(main_native())->presents, presents);
             const gfx::Surface& after = *system.GetWindowSurface(main());
             EXPECT_TRUE(std::equal(before.pixels().begin(), before.pixels().end(), after.pixels().begin()));
             display.key(box(), Key::Enter);
         }});
}

// On a desktop of high density: the program in its own pixels, drawn in the display's.

struct Density {
    int scale;
    SIZE client;  // of the main window at its placement, in the program's pixels
    friend void PrintTo(const Density& d, std::ostream* os) { *os << "scale " << d.scale; }
};

struct ScaledProgramTest : ProgramTest, ::testing::WithParamInterface<Density> {
    ScaledProgramTest() : ProgramTest({.device_scale = GetParam().scale}) {}

    const int s = GetParam().scale;
    const gfx::Surface& surface() const { return *system.GetWindowSurface(main()); }
    // A pixel of the client area, in device pixels from its top-left corner (inside an edge of 2s).
    gfx::Color device_pixel(int x, int y) const { return surface().at(2 * s + x, 2 * s + y); }
};

INSTANTIATE_TEST_SUITE_P(HighDensity, ScaledProgramTest,
                         ::testing::Values(Density{2, {392, 283}}, Density{3, {394, 287}}),
                         [](const auto& test) { return "scale" + std::to_string(test.param.scale); });

TEST_P(ScaledProgramTest, TheOuterFrameIsAt100_100In400x300OfTheProgramsPixels) {
    RECT outer{};
    RECT client{};
    run({[&] {
        system.GetWindowRect(main(), outer);
        system.GetClientRect(main(), client);
        const auto* native = display.window(main_native());
        // The headless manager's frame is 4, 23, 4 and 4 of the display's pixels.
        EXPECT_EQ(native->native, (gfx::Rect{100 * s + 4, 100 * s + 23, 500 * s - 4, 400 * s - 4}));
        EXPECT_EQ(surface().rect(), (gfx::Rect{0, 0, native->native.width(), native->native.height()}));
    }});
    EXPECT_EQ(outer, (RECT{100, 100, 500, 400}));
    EXPECT_EQ(client, (RECT{0, 0, GetParam().client.width, GetParam().client.height}));
}

TEST_P(ScaledProgramTest, TheRuleIsScaleRowsDeepOnRow50FromColumn25ThroughColumn259) {
    run({[&] {
        for (int y = 50 * s; y < 51 * s; ++y) {
            for (int x = 25 * s; x < 260 * s; ++x) ASSERT_EQ(device_pixel(x, y), gfx::kBlack) << x << "," << y;
            EXPECT_EQ(device_pixel(25 * s - 1, y), gfx::kWhite);
            EXPECT_EQ(device_pixel(260 * s, y), gfx::kWhite);
        }
        for (int x = 25 * s; x < 260 * s; ++x) {
            ASSERT_EQ(device_pixel(x, 50 * s - 1), gfx::kWhite) << x;
            ASSERT_EQ(device_pixel(x, 51 * s), gfx::kWhite) << x;
        }
    }});
}

// The banner is the scaled font's text at the block of (30,30): the same pixels as that text
// drawn there on its own, in its opaque box, with the window's colour around it.
TEST_P(ScaledProgramTest, TheBannerIsDrawnWithTheScaledFontFromTheBlockOf30_30) {
    system.SetSysColor(COLOR_WINDOW, kTeal);
    run({[&] {
        const gfx::Font& font = system.system_font();
        ASSERT_GE(font.metrics().height, 16 * s);
        const gfx::Rect box = gfx::Rect::from_size(30 * s, 30 * s, font.text_width("Vexmor Plenvarith"),
                                                   font.metrics().height);
        gfx::Surface alone(surface().width(), surface().height(), kTeal);
        gfx::Painter(alone, gfx::Region(alone.rect()))
            .draw_text({2 * s + box.left, 2 * s + box.top}, "Vexmor Plenvarith", font, gfx::kBlack, gfx::kWhite);
        for (int y = box.top - 1; y <= box.bottom; ++y)
            for (int x = box.left - 1; x <= box.right; ++x)
                ASSERT_EQ(device_pixel(x, y), alone.at(2 * s + x, 2 * s + y)) << x << "," << y;
    }});
}

// Centred to the device pixel in the client area: the greeting's cell, found from where its ink
// lies in the cell of the same text drawn alone, leaves gaps on either side that differ by at
// most one pixel.
TEST_P(ScaledProgramTest, TheGreetingIsCentredInDevicePixels) {
    run({[&] {
        const gfx::Font& font = system.system_font();
        const std::string_view greeting = "Hello World from MFC";
        const gfx::Size cell{font.text_width(greeting), font.metrics().height};
        auto ink_of = [](const gfx::Surface& in, const gfx::Rect& within) {
            gfx::Rect ink;
            for (int y = within.top; y < within.bottom; ++y)
                for (int x = within.left; x < within.right; ++x)
                    if (in.at(x, y) == gfx::kBlack) ink = ink.united({x, y, x + 1, y + 1});
            return ink;
        };
        gfx::Surface alone(cell.width, cell.height, gfx::kWhite);
        gfx::Painter(alone, gfx::Region(alone.rect())).draw_text({0, 0}, greeting, font, gfx::kBlack, std::nullopt);
        const gfx::Rect ink_in_cell = ink_of(alone, alone.rect());

        const gfx::Size client{GetParam().client.width * s, GetParam().client.height * s};
        const gfx::Rect below_rule{2 * s, 2 * s + 55 * s, surface().width() - 2 * s, surface().height() - 2 * s};
        const gfx::Rect ink = ink_of(surface(), below_rule).translated(-2 * s, -2 * s);
        ASSERT_EQ(ink.size(), ink_in_cell.size());
        const int left = ink.left - ink_in_cell.left;
        const int top = ink.top - ink_in_cell.top;
        const int right_gap = client.width - (left + cell.width);
        const int bottom_gap = client.height - (top + cell.height);
        EXPECT_TRUE(right_gap - left >= 0 && right_gap - left <= 1) << left << " and " << right_gap;
        EXPECT_TRUE(bottom_gap - top >= 0 && bottom_gap - top <= 1) << top << " and " << bottom_gap;
    }});
}

TEST_P(ScaledProgramTest, APressOpensTheBoxLaidOutInTheProgramsPixels) {
    run({[&] { display.press(main_native(), {2 * s + 150 * s, 2 * s + 150 * s}); },
         [&] {
             ASSERT_NE(box(), 0u);
             HWND hwnd = system.FromNativeId(box());
             RECT client;
             system.GetClientRect(hwnd, client);
             const gfx::Size size = system.GetWindowSurface(hwnd)->rect().size();
             EXPECT_EQ(size, (gfx::Size{client.width() * s, client.height() * s}));
             display.key(box(), Key::Enter);
         },
         [&] { EXPECT_EQ(windows().size(), 1u); }});
}

}  // namespace
