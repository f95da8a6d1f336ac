// The modal message box: the window it opens, its layout, the ways to dismiss it, and what happens
// to its owner while it runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "recording_window.h"

namespace {

using namespace winsys;
using namespace winsys::recording;
using testing_support::count_color;
using Step = std::function<void()>;

constexpr gfx::Color kInk = gfx::rgb(200, 20, 90);

// An owner window on the headless desktop and a box run over it.
struct BoxScene {
    explicit BoxScene(HeadlessBackend::Options options = {}) : d(options) {}

    RecordingDesktop d;
    HWND owner = d.open({.outer = {200, 150, 600, 450}});
    NativeId owner_native = d.native(owner);
    std::string text = "Hello there";
    std::string caption = "Greeting";

    // Runs a box owned by `owner_of_box`; each step runs when the box waits for input. A box that
    // closes before its last step, or is still open after it, fails the test (the latter is ended
    // by a quit).
    int run_box(std::vector<Step> steps, HWND owner_of_box) {
        std::size_t next = 0;
        bool overtime = false;
        d.display->set_on_idle([&] {
            if (next < steps.size()) {
                steps[next++]();
                return;
            }
            if (!std::exchange(overtime, true)) ADD_FAILURE() << "the box is still open after the last step";
            d.system->PostQuitMessage(0);
        });
        int result = d.system->MessageBox(owner_of_box, text, caption, MB_OK);
        d.display->set_on_idle({});
        EXPECT_EQ(next, steps.size()) << "the box closed before its last step";
        return result;
    }
    int run_box(std::vector<Step> steps) { return run_box(std::move(steps), owner); }

    NativeId box_native() const {
        std::vector<NativeId> ids = d.display->windows();
        return ids.size() > 1 ? ids.back() : 0;
    }
    HWND box() const { return d.system->FromNativeId(box_native()); }
    // The OK button in the box's client coordinates (the box has no client edge, so these are also
    // its surface's): 75 x 23, centred, 12 pixels above the bottom.
    gfx::Rect button() const {
        RECT client;
        d.system->GetClientRect(box(), client);
        return gfx::Rect::from_size((client.width() - 75) / 2, client.bottom - 12 - 23, 75, 23);
    }
    gfx::Point button_centre() const {
        gfx::Rect b = button();
        return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
    bool button_looks_raised() const {
        gfx::Rect b = button();
        return d.surface(box()).at(b.left + 1, b.top + b.height() / 2) == d.system->GetSysColor(COLOR_3DHILIGHT);
    }
    void dismiss() const { d.display->key(box_native(), Key::Enter); }
};

gfx::Point centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST(MessageBox, OpensAnOwnedDialogCentredOnItsDisabledOwner) {
    BoxScene s;
    int result = s.run_box({[&] {
        ASSERT_NE(s.box_native(), 0u);
        const HeadlessBackend::NativeWindow& box = *s.d.display->window(s.box_native());
        EXPECT_EQ(box.description.title, "Greeting");
        EXPECT_EQ(box.description.role, WindowRole::Dialog);
        EXPECT_EQ(box.description.owner, s.owner_native);
        EXPECT_FALSE(box.description.resizable);
        EXPECT_TRUE(box.mapped);
        EXPECT_EQ(s.d.display->active(), s.box_native());
        EXPECT_FALSE(s.d.system->IsWindowEnabled(s.owner));

        RECT box_outer;
        RECT owner_outer;
        s.d.system->GetWindowRect(s.box(), box_outer);
        s.d.system->GetWindowRect(s.owner, owner_outer);
        EXPECT_NEAR(centre(box_outer).x, centre(owner_outer).x, 1);
        EXPECT_NEAR(centre(box_outer).y, centre(owner_outer).y, 1);
        s.dismiss();
    }});
    EXPECT_EQ(result, IDOK);
}

TEST(MessageBox, DrawsItsTextAboveTheOkButton) {
    BoxScene s;
    s.run_box({[&] {
        ASSERT_NE(s.box_native(), 0u);
        const gfx::Surface& surface = s.d.surface(s.box());
        const gfx::Rect b = s.button();
        const gfx::Color face = s.d.system->GetSysColor(COLOR_3DFACE);
        const gfx::Color ink = s.d.system->GetSysColor(COLOR_BTNTEXT);
        auto all = [&](const gfx::Rect& r, gfx::Color c) {
            return count_color(surface, r, c) == static_cast<std::size_t>(r.width() * r.height());
        };
        EXPECT_TRUE(all({b.left, b.top, b.right, b.top + 1}, gfx::kBlack)) << "top of the button's frame";
        EXPECT_TRUE(all({b.left, b.bottom - 1, b.right, b.bottom}, gfx::kBlack)) << "bottom of the frame";
        EXPECT_TRUE(all({b.left, b.top, b.left + 1, b.bottom}, gfx::kBlack)) << "left of the frame";
        EXPECT_TRUE(all({b.right - 1, b.top, b.right, b.bottom}, gfx::kBlack)) << "right of the frame";
        EXPECT_TRUE(all({b.left - 1, b.top - 1, b.right + 1, b.top}, face)) << "the face colour just outside";
        EXPECT_TRUE(all({b.left - 1, b.bottom, b.right + 1, b.bottom + 1}, face));
        EXPECT_TRUE(s.button_looks_raised()) << "the button is drawn raised";
        EXPECT_GT(count_color(surface, b.shrunk(2), ink), 0u) << "the OK label";

        // The text lies above the button, inside the side margins.
        const gfx::Rect above{0, 0, surface.width(), b.top};
        std::size_t text_ink = count_color(surface, above, ink);
        EXPECT_GT(text_ink, 0u);
        EXPECT_EQ(count_color(surface, {2, 0, surface.width() - 2, b.top}, ink), text_ink);
        EXPECT_TRUE(std::ranges::equal(s.d.display->window(s.box_native())->screen.pixels(), surface.pixels()))
            << "what is drawn is presented";
        s.dismiss();
    }});
}

TEST(MessageBox, EachWayOfDismissingAnswersOkAndGivesTheOwnerBack) {
    using Dismiss = std::function<void(BoxScene&)>;
    struct Case {
        const char* name;
        Dismiss dismiss;
    };
    const Case cases[] = {
        {"Enter", [](BoxScene& s) { s.d.display->key(s.box_native(), Key::Enter); }},
        {"Escape", [](BoxScene& s) { s.d.display->key(s.box_native(), Key::Escape); }},
        {"Space", [](BoxScene& s) { s.d.display->key(s.box_native(), Key::Space); }},
        {"a click on OK", [](BoxScene& s) { s.d.display->click(s.box_native(), s.button_centre()); }},
        {"the close button", [](BoxScene& s) { s.d.display->request_close(s.box_native()); }},
        {"destroyed by another client", [](BoxScene& s) { s.d.display->destroy_from_outside(s.box_native()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxScene s;
        s.d.log.entries.clear();
        NativeId box = 0;
        HWND box_hwnd{};
        int result = s.run_box({[&] {
            box = s.box_native();
            box_hwnd = s.box();
            c.dismiss(s);
        }});
        EXPECT_EQ(result, IDOK);
        EXPECT_NE(box, 0u);
        EXPECT_EQ(s.d.display->window(box), nullptr);
        EXPECT_FALSE(s.d.system->IsWindow(box_hwnd));
        EXPECT_TRUE(s.d.system->IsWindowEnabled(s.owner));
        EXPECT_EQ(s.d.display->active(), s.owner_native);
        EXPECT_EQ(s.d.display->calls_on_destroyed(), 0);
        EXPECT_EQ(s.d.pump(), std::nullopt);
        EXPECT_EQ(s.d.log.messages(s.owner, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP, WM_CLOSE}),
                  std::vector<UINT>{})
            << "the dismissing input does not reach the owner";
    }
}

// Ctrl+C copies the whole box as plain text, in the layout of the platform the program comes from
// (as the articles that describe it show it): a rule of 27 dashes, the caption, a rule, the text,
// a rule, each button's label followed by three spaces, a rule. There each line ends with CR LF;
// here with LF alone, as text on an X selection does. The text's own line breaks stay, a CR before
// one dropped; the bytes are the window system's Windows-1252, which the display converts.
TEST(MessageBox, CtrlCAndCtrlInsertCopyTheBoxAsTextAndLeaveItOpen) {
    const std::string expected =
        "---------------------------\n"
        "Gr\xFC\xDF""e\n"
        "---------------------------\n"
        "First line\n"
        "Second line\n"
        "---------------------------\n"
        "OK   \n"
        "---------------------------\n";
    for (Key key : {Key::C, Key::Insert}) {
        SCOPED_TRACE(key == Key::C ? "Ctrl+C" : "Ctrl+Insert");
        BoxScene s;
        s.text = "First line\r\nSecond line";
        s.caption = "Gr\xFC\xDF""e";
        int result = s.run_box({
            [&] { s.d.display->key(s.box_native(), key, {.control = true}); },
            [&] {
                EXPECT_EQ(s.d.display->clipboard_texts(), std::vector<std::string>{expected});
                ASSERT_NE(s.box_native(), 0u) << "copying dismissed the box";
                EXPECT_FALSE(s.d.system->IsWindowEnabled(s.owner));
                s.dismiss();
            },
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(s.d.display->clipboard_texts().size(), 1u);
    }
}

TEST(MessageBox, OtherKeysAndTheseKeysWithoutControlCopyNothing) {
    const struct {
        const char* name;
        Key key;
        InputState held;
    } cases[] = {
        {"C", Key::C, {}},
        {"Shift+C", Key::C, {.shift = true}},
        {"Insert", Key::Insert, {}},
        {"Shift+Insert", Key::Insert, {.shift = true}},
        {"Ctrl+Tab", Key::Tab, {.control = true}},
        {"Ctrl and another key", Key::Other, {.control = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxScene s;
        s.run_box({
            [&] { s.d.display->key(s.box_native(), c.key, c.held); },
            [&] {
                ASSERT_NE(s.box_native(), 0u) << "the key dismissed the box";
                s.dismiss();
            },
        });
        EXPECT_EQ(s.d.display->clipboard_texts(), std::vector<std::string>{});
    }
}

// Keys handled together still each see Control as it was when that key was pressed.
TEST(MessageBox, ControlCountsAsItWasWhenEachKeyWasPressed) {
    const struct {
        const char* name;
        InputState first;
        InputState second;
    } cases[] = {
        {"Ctrl+C, then C", {.control = true}, {}},
        {"C, then Ctrl+C", {}, {.control = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BoxScene s;
        s.run_box({
            [&] {
                s.d.display->key(s.box_native(), Key::C, c.first);
                s.d.display->key(s.box_native(), Key::C, c.second);
            },
            [&] { s.dismiss(); },
        });
        EXPECT_EQ(s.d.display->clipboard_texts().size(), 1u);
    }
}

TEST(MessageBox, APointerGestureThatDoesNotEndOnTheButtonLeavesItOpen) {
    struct Case {
        const char* name;
        bool press_on_button;
        std::optional<gfx::Point> release_at;  // none: on the button
    };
    const Case cases[] = {
        {"a click beside the button", false, gfx::Point{6, 6}},
        {"pressed on the button, released beside it", true, gfx::Point{6, 6}},
        {"pressed on the button, released outside the box", true, gfx::Point{-20, -20}},
        {"pressed beside the button, released on it", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxScene s;
        int result = s.run_box({
            [&] {
                const gfx::Point on = s.button_centre();
                s.d.display->press(s.box_native(), c.press_on_button ? on : gfx::Point{6, 6});
                s.d.display->release(s.box_native(), c.release_at.value_or(on), MouseButton::Left, {.left = true});
            },
            [&] {
                ASSERT_NE(s.box_native(), 0u) << "the box was dismissed";
                EXPECT_FALSE(s.d.system->IsWindowEnabled(s.owner));
                EXPECT_TRUE(s.button_looks_raised()) << "the button is drawn pressed after the release";
                s.dismiss();
            },
        });
        EXPECT_EQ(result, IDOK);
    }
}

TEST(MessageBox, InputForTheOwnerIsDroppedWhileTheBoxIsOpenAndNotReplayed) {
    using Input = std::function<void(HeadlessBackend&, NativeId)>;
    struct Case {
        const char* name;
        Input input;
        UINT message;
        bool brings_the_box_forward;
    };
    const Case cases[] = {
        {"click", [](HeadlessBackend& b, NativeId id) { b.click(id, {40, 40}); }, WM_LBUTTONDOWN, true},
        {"key", [](HeadlessBackend& b, NativeId id) { b.key(id, Key::Enter); }, WM_KEYDOWN, false},
        {"close request", [](HeadlessBackend& b, NativeId id) { b.request_close(id); }, WM_CLOSE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxScene s;
        s.d.log.box_on_press = true;  // a press that reached the owner would open a second box
        s.run_box({
            [&] {
                s.d.system->SetActiveWindow(s.owner);
                c.input(*s.d.display, s.owner_native);
            },
            [&] {
                EXPECT_EQ(s.d.display->windows().size(), 2u);
                if (c.brings_the_box_forward) {
                    EXPECT_EQ(s.d.display->active(), s.box_native());
                }
                s.dismiss();
            },
        });
        EXPECT_EQ(s.d.pump(), std::nullopt);
        ASSERT_TRUE(s.d.system->IsWindow(s.owner));
        EXPECT_EQ(s.d.display->windows().size(), 1u);
        EXPECT_EQ(s.d.log.count(s.owner, c.message), 0u);
        EXPECT_TRUE(s.d.log.box_results.empty());
    }
}

TEST(MessageBox, TheOwnerStillPaintsTheSamePixelsWhileTheBoxIsOpen) {
    BoxScene s;
    s.d.log.paint_color = kInk;
    s.d.system->InvalidateRect(s.owner, nullptr, TRUE);
    s.d.pump();
    const gfx::Surface before = s.d.surface(s.owner).clone();
    const std::size_t paints = s.d.log.count(s.owner, WM_PAINT);
    const int presents = s.d.on_display(s.owner).presents;

    s.run_box({
        [&] { s.d.display->expose(s.owner_native, {0, 0, 1000, 1000}); },
        [&] {
            EXPECT_EQ(s.d.log.count(s.owner, WM_PAINT), paints + 1);
            EXPECT_EQ(s.d.on_display(s.owner).presents, presents + 1);
            EXPECT_TRUE(std::ranges::equal(s.d.surface(s.owner).pixels(), before.pixels()));
            EXPECT_TRUE(std::ranges::equal(s.d.on_display(s.owner).screen.pixels(), before.pixels()));
            s.dismiss();
        },
    });
}

TEST(MessageBox, AQuitWhileItRunsEndsTheBoxAndIsPostedAgainForTheOuterLoop) {
    BoxScene s;
    s.run_box({[&] { s.d.system->PostQuitMessage(7); }});
    EXPECT_EQ(s.d.display->windows(), std::vector<NativeId>{s.owner_native});
    EXPECT_TRUE(s.d.system->IsWindowEnabled(s.owner));
    EXPECT_EQ(s.d.pump(), 7);
}

TEST(MessageBox, AStaleOwnerGivesABoxCentredOnTheScreen) {
    BoxScene s;
    HWND gone = s.d.create();
    s.d.system->DestroyWindow(gone);
    int result = s.run_box({[&] {
                               ASSERT_NE(s.box_native(), 0u);
                               EXPECT_EQ(s.d.display->window(s.box_native())->description.owner, 0u);
                               RECT outer;
                               s.d.system->GetWindowRect(s.box(), outer);
                               EXPECT_NEAR(centre(outer).x, 640, 1);
                               EXPECT_NEAR(centre(outer).y, 512, 1);
                               EXPECT_TRUE(s.d.system->IsWindowEnabled(s.owner));
                               s.dismiss();
                           }},
                           gone);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(s.d.system->IsWindowEnabled(s.owner));
}

// On a desktop of high density the box is laid out in the program's pixels, and drawn and placed
// in the display's: its client area is the layout's exactly, a line of 16 pixels between margins
// of 16, then 16, the button's 23 and 12, and the button's frame and edges grow by whole pixels.
TEST(MessageBox, AtAScaleItIsLaidOutInTheProgramsPixels) {
    for (int t : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "scale " << t);
        BoxScene s({.device_scale = t});
        int result = s.run_box({[&] {
            ASSERT_NE(s.box_native(), 0u);
            RECT client;
            s.d.system->GetClientRect(s.box(), client);
            EXPECT_EQ(client.height(), 16 + 16 + 16 + 23 + 12);
            const gfx::Surface& surface = s.d.surface(s.box());
            EXPECT_EQ(surface.rect().size(), (gfx::Size{client.width() * t, client.height() * t}));

            const gfx::Rect b = s.button();
            const gfx::Rect px{b.left * t, b.top * t, b.right * t, b.bottom * t};
            auto all = [&](const gfx::Rect& r, gfx::Color c) {
                return count_color(surface, r, c) == static_cast<std::size_t>(r.width() * r.height());
            };
            const gfx::Color face = s.d.system->GetSysColor(COLOR_3DFACE);
            EXPECT_TRUE(all({px.left, px.top, px.right, px.top + t}, gfx::kBlack)) << "top of the button's frame";
            EXPECT_TRUE(all({px.left, px.top, px.left + t, px.bottom}, gfx::kBlack)) << "left of the frame";
            EXPECT_TRUE(all({px.right - t, px.top, px.right, px.bottom}, gfx::kBlack)) << "right of the frame";
            EXPECT_TRUE(all({px.left - 1, px.top - 1, px.right + 1, px.top}, face)) << "the face just outside";
            const gfx::Color hilight = s.d.system->GetSysColor(COLOR_3DHILIGHT);
            EXPECT_TRUE(all({px.left + t, px.top + t + 2 * t, px.left + 2 * t, px.bottom - 2 * t}, hilight))
                << "the raised edge's left side, inside the frame";
            EXPECT_GT(count_color(surface, px.shrunk(2 * t), s.d.system->GetSysColor(COLOR_BTNTEXT)), 0u)
                << "the OK label";

            // A click on the button's last device pixel is a click on the button.
            s.d.display->click(s.box_native(), {px.right - 1, px.bottom - 1});
        }});
        EXPECT_EQ(result, IDOK);
    }
}

}  // namespace
