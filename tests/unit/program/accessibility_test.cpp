// What the window system tells an accessibility implementation of the program, on the headless
// desktop: when it asks the desktop, each window with its painted texts on the screen, the box
// with its button, and a click of that button.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "headless_desktop.h"

namespace {

using namespace winsys;
using testing_support::HeadlessDesktop;
using Step = std::function<void()>;

// What the fake implementation was told, kept by the test.
struct Told {
    bool started = false;
    int presents_at_start = -1;  // of the main window, when the provider was started
    bool ask = false;            // the desktop asks for accessibility
    std::string app_name;
    AccessibilityHost* host = nullptr;
    std::map<AccessibleId, AccessibleWindow> windows;
};

class FakeAccessibility final : public Accessibility {
public:
    explicit FakeAccessibility(Told& told) : m_told(told) {}
    void window_changed(const AccessibleWindow& w) override { m_told.windows[w.id] = w; }
    void window_removed(AccessibleId id) override { m_told.windows.erase(id); }

private:
    Told& m_told;
};

class FakeProvider final : public AccessibilityProvider {
public:
    FakeProvider(Told& told, HeadlessBackend& display) : m_told(told), m_display(display) {}
    void start(Backend&, std::string_view) override {
        m_told.started = true;
        const std::vector<NativeId> windows = m_display.windows();
        m_told.presents_at_start = windows.empty() ? 0 : m_display.window(windows.front())->presents;
    }
    bool asked() override { return m_told.ask; }
    std::unique_ptr<Accessibility> load(std::string_view app_name, AccessibilityHost& host, Backend&) override {
        m_told.app_name = app_name;
        m_told.host = &host;
        return std::make_unique<FakeAccessibility>(m_told);
    }

private:
    Told& m_told;
    HeadlessBackend& m_display;
};

struct AccessibilityTest : ::testing::TestWithParam<int> {
    AccessibilityTest() : desktop(HeadlessBackend::Options{.device_scale = GetParam()}) {
        system.SetAccessibility([this] { return std::make_unique<FakeProvider>(told, display); });
    }

    HeadlessDesktop desktop;
    HeadlessBackend& display = *desktop.display;
    WindowSystem& system = *desktop.system;
    Told told;
    int scale = GetParam();

    // Runs the program; each step runs when it waits, and after the last the main window is closed.
    int run(std::vector<Step> steps) {
        std::size_t next = 0;
        display.set_on_idle([&, steps] {
            if (next < steps.size()) {
                steps[next++]();
            } else if (theApp.m_pMainWnd) {
                display.request_close(main_native());
            }
        });
        return AfxWinMain(system, "", SW_SHOWDEFAULT);
    }

    HWND main() const { return theApp.m_pMainWnd ? theApp.m_pMainWnd->GetSafeHwnd() : HWND{}; }
    NativeId main_native() const { return system.GetNativeId(main()); }
    NativeId box() const { return display.windows().size() > 1 ? display.windows().back() : 0; }
    AccessibleId id_of(NativeId native) const { return static_cast<AccessibleId>(system.FromNativeId(native)); }
    const AccessibleWindow* told_of(NativeId native) const {
        const auto it = told.windows.find(id_of(native));
        return it == told.windows.end() ? nullptr : &it->second;
    }
    gfx::Rect native_rect(NativeId id) const { return display.window(id)->native; }
    const AccessibleLabel* label(const AccessibleWindow& w, std::string_view text) const {
        for (const AccessibleLabel& l : w.labels) {
            if (l.text == text) return &l;
        }
        return nullptr;
    }
    int text_width(std::string_view text) { return system.system_font().text_width(text); }
    int line_height() { return system.system_font().metrics().height; }
};

INSTANTIATE_TEST_SUITE_P(Densities, AccessibilityTest, ::testing::Values(1, 2));

TEST_P(AccessibilityTest, TheFrameTheBoxAndItsButtonAreToldAfterTheFirstFrameAndOkClicksAsEnterDoes) {
    int boxes_seen = 0;
    run({[&] {
             EXPECT_TRUE(told.started);
             EXPECT_GT(told.presents_at_start, 0) << "asked before the first frame was out";
             EXPECT_TRUE(told.windows.empty()) << "told before the desktop asked";
             told.ask = true;
         },
         [&] {
             EXPECT_EQ(told.app_name, "program_tests");
             const AccessibleWindow* frame = told_of(main_native());
             ASSERT_NE(frame, nullptr);
             EXPECT_EQ(frame->role, AccessibleRole::Frame);
             EXPECT_EQ(frame->title, "Vexmor - Basic MFC Window");
             EXPECT_EQ(frame->extents, native_rect(main_native()));
             EXPECT_TRUE(frame->enabled);
             EXPECT_FALSE(frame->active);
             EXPECT_FALSE(frame->button);
             // The banner at (30, 30) of the client area, inside a client edge of 2; the greeting
             // centred in the client area; both in the display's pixels.
             ASSERT_EQ(frame->labels.size(), 2u);
             const AccessibleLabel* banner = label(*frame, "Vexmor Plenvarith");
             const AccessibleLabel* greeting = label(*frame, "Hello World from MFC");
             ASSERT_TRUE(banner && greeting);
             const gfx::Rect native = frame->extents;
             EXPECT_EQ(banner->extents, gfx::Rect::from_size(native.left + 32 * scale, native.top + 32 * scale,
                                                             text_width("Vexmor Plenvarith"), line_height()));
             const gfx::Rect g = greeting->extents;
             EXPECT_EQ(g.size(), (gfx::Size{text_width("Hello World from MFC"), line_height()}));
             EXPECT_LE(std::abs((g.left + g.right) - (native.left + native.right)), 2 * scale);
             EXPECT_LE(std::abs((g.top + g.bottom) - (native.top + native.bottom)), 2 * scale);
             display.focus(main_native(), true);
         },
         [&] {
             EXPECT_TRUE(told_of(main_native())->active);
             display.press(main_native(), {150, 150});
         },
         [&] {
             ASSERT_NE(box(), 0u);
             ++boxes_seen;
             const AccessibleWindow* alert = told_of(box());
             ASSERT_NE(alert, nullptr);
             EXPECT_EQ(alert->role, AccessibleRole::Alert);
             EXPECT_EQ(alert->title, "program_tests");
             EXPECT_TRUE(alert->modal);
             EXPECT_EQ(alert->extents, native_rect(box()));
             ASSERT_EQ(alert->labels.size(), 1u);
             EXPECT_EQ(alert->labels[0].text, "Left mouse button pressed");
             EXPECT_EQ(alert->labels[0].extents.intersected(alert->extents), alert->labels[0].extents);
             ASSERT_TRUE(alert->button);
             EXPECT_EQ(alert->button->name, "OK");
             EXPECT_TRUE(alert->button->is_default);
             EXPECT_EQ(alert->button->extents.size(), (gfx::Size{75 * scale, 23 * scale}));
             EXPECT_EQ(alert->button->extents.intersected(alert->extents), alert->button->extents);
             EXPECT_FALSE(alert->button->focused) << "the display has not given the box the focus yet";
             EXPECT_FALSE(told_of(main_native())->enabled);
             display.focus(main_native(), false);
             display.focus(box(), true);
         },
         [&] {
             const AccessibleWindow* alert = told_of(box());
             ASSERT_TRUE(alert && alert->button);
             EXPECT_TRUE(alert->active);
             EXPECT_TRUE(alert->button->focused);
             EXPECT_FALSE(told_of(main_native())->active);
             // A click of the frame, which has no button, does nothing; the box's closes it.
             told.host->click(id_of(main_native()));
             told.host->click(id_of(box()));
         },
         [&] {
             EXPECT_EQ(display.windows().size(), 1u);
             EXPECT_EQ(told.windows.size(), 1u) << "the box is still told";
             EXPECT_TRUE(told_of(main_native())->enabled);
             display.press(main_native(), {300, 20});
         },
         [&] {
             ASSERT_NE(box(), 0u) << "the owner takes presses again";
             ++boxes_seen;
             told.host->click(id_of(box()));
         }});
    EXPECT_EQ(boxes_seen, 2);
    EXPECT_TRUE(told.windows.empty()) << "the frame is still told after it was destroyed";
}

TEST_P(AccessibilityTest, TextsFollowPartialPaintsMovesAndTheTitle) {
    told.ask = true;
    gfx::Rect banner_before;
    run({[&] {
             const AccessibleWindow* frame = told_of(main_native());
             ASSERT_TRUE(frame && label(*frame, "Vexmor Plenvarith"));
             banner_before = label(*frame, "Vexmor Plenvarith")->extents;
             // Paints of a corner and of the banner alone keep both texts, once each.
             display.expose(main_native(), gfx::Rect::from_size(0, 0, 4 * scale, 4 * scale));
             display.expose(main_native(), gfx::Rect::from_size(40 * scale, 40 * scale, 10 * scale, 10 * scale));
         },
         [&] {
             const AccessibleWindow* frame = told_of(main_native());
             ASSERT_EQ(frame->labels.size(), 2u);
             EXPECT_TRUE(label(*frame, "Vexmor Plenvarith") && label(*frame, "Hello World from MFC"));
             system.SetWindowText(main(), "Renamed");
             gfx::Rect moved = native_rect(main_native()).translated(50, 7);
             display.user_configure(main_native(), moved);
         },
         [&] {
             const AccessibleWindow* frame = told_of(main_native());
             EXPECT_EQ(frame->title, "Renamed");
             EXPECT_EQ(frame->extents, native_rect(main_native()));
             ASSERT_TRUE(label(*frame, "Vexmor Plenvarith"));
             EXPECT_EQ(label(*frame, "Vexmor Plenvarith")->extents, banner_before.translated(50, 7));
         }});
}

}  // namespace
