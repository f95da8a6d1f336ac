// The frames remembered for later windows, on a real server with a stand-in window manager: the
// key of the value on the root, and the values that are not taken. Needs $DISPLAY.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "winsys/x11/ahead.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/properties.h"
#include "test_connection.h"

namespace winsys {
inline void PrintTo(const Insets& i, std::ostream* os) {
    *os << "{" << i.left << "," << i.top << "," << i.right << "," << i.bottom << "}";
}
}  // namespace winsys

namespace winsys::x11 {
namespace {

const NativeWindowDescription kOrdinary{.title = "main", .app_name = "test", .outer = {0, 0, 400, 300}};
const NativeWindowDescription kBox{.title = "box",
                                   .app_name = "test",
                                   .outer = {0, 0, 200, 100},
                                   .role = WindowRole::Dialog,
                                   .resizable = false,
                                   .minimize_box = false,
                                   .maximize_box = false};
const NativeWindowDescription kFixedSize{.title = "fixed", .app_name = "test", .outer = {0, 0, 300, 200},
                                         .resizable = false};

// A window manager as clients see one: a window that names itself, named on the root.
class FrameCacheTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_connection = open_test_connection(error);
        ASSERT_NE(m_connection, nullptr) << error;
        m_manager_window = WindowOwner(dpy(), XCreateSimpleWindow(dpy(), root(), 0, 0, 1, 1, 0, 0, 0));
        const std::array<unsigned long, 1> self{m_manager_window.get()};
        write_longs(dpy(), m_manager_window.get(), check_atom(), XA_WINDOW, self);
        write_longs(dpy(), root(), check_atom(), XA_WINDOW, self);
    }
    void TearDown() override {
        XDeleteProperty(dpy(), root(), check_atom());
        XDeleteProperty(dpy(), root(), remembered_atom());
        XSync(dpy(), False);
    }

    Display* dpy() const { return m_connection->display(); }
    Window root() const { return m_connection->root(); }
    Atom check_atom() const { return (*m_connection)[AtomName::NetSupportingWmCheck]; }
    Atom remembered_atom() const { return (*m_connection)[AtomName::VexmorFrameExtents]; }
    Window manager() const { return m_manager_window.get(); }

    void remember(const std::vector<unsigned long>& items) {
        write_longs(dpy(), root(), remembered_atom(), XA_CARDINAL, items);
    }
    std::vector<unsigned long> remembered() const { return read_longs(dpy(), root(), remembered_atom(), 16); }

    // A manager and a cache as the backend starts them: each has read what the server holds.
    WindowManager started_manager() const {
        WindowManager manager(*m_connection);
        manager.refresh([](Window) { return false; });
        return manager;
    }
    FrameCache started_cache(const WindowManager& manager) const {
        FrameCache cache(*m_connection, manager);
        cache.manager_changed(cache.ask_remembered());
        return cache;
    }

    std::unique_ptr<Connection> m_connection;
    WindowOwner m_manager_window;
};

TEST_F(FrameCacheTest, TakesTheRootsValueOnlyWhenItIsTheRunningManagersAndAFrame) {
    struct Case {
        const char* name;
        std::vector<unsigned long> stored;  // after the manager's window: left, right, top, bottom
        bool by_running_manager;
        std::optional<Insets> known;
    };
    const Case cases[] = {
        {"the running manager's frame", {1, 1, 20, 5}, true, Insets{1, 20, 1, 5}},
        {"another manager's", {1, 1, 20, 5}, false, std::nullopt},
        {"a side no frame has", {1, 1, 20, 5000}, true, std::nullopt},
        {"sides that leave the screen no room for a window", {500, 500, 500, 500}, true, std::nullopt},
        {"too few sides", {1, 1, 20}, true, std::nullopt},
    };
    const WindowManager manager = started_manager();
    ASSERT_TRUE(manager.running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned long> items{c.by_running_manager ? manager.check_window() : manager.check_window() + 1};
        items.insert(items.end(), c.stored.begin(), c.stored.end());
        remember(items);
        const FrameCache cache = started_cache(manager);
        EXPECT_EQ(cache.known(kOrdinary), c.known);
        EXPECT_EQ(cache.known(kFixedSize), std::nullopt) << "only ordinary windows share a remembered frame";
        EXPECT_EQ(cache.known(kBox), std::nullopt) << "a box's frame is learned from the manager";
    }
}

TEST_F(FrameCacheTest, LearnsAnOrdinaryWindowsFrameForLaterStartsAndABoxsForThisRun) {
    const WindowManager manager = started_manager();
    FrameCache cache = started_cache(manager);
    cache.learned(kOrdinary, {2, 24, 2, 6});
    EXPECT_EQ(remembered(), (std::vector<unsigned long>{manager.check_window(), 2, 2, 24, 6}));
    EXPECT_EQ(started_cache(manager).known(kOrdinary), (Insets{2, 24, 2, 6}));

    cache.learned(kBox, {3, 21, 3, 3});
    EXPECT_EQ(cache.known(kBox), (Insets{3, 21, 3, 3}));
    EXPECT_EQ(remembered(), (std::vector<unsigned long>{manager.check_window(), 2, 2, 24, 6}));
    EXPECT_FALSE(started_cache(manager).box_frame_known());

    cache.manager_changed(cache.ask_remembered());
    EXPECT_FALSE(cache.box_frame_known()) << "another manager frames boxes its own way";
}

TEST_F(FrameCacheTest, WithoutAManagerNothingIsKnown) {
    XDeleteProperty(dpy(), root(), check_atom());
    remember({manager(), 1, 1, 20, 5});
    const WindowManager manager = started_manager();
    ASSERT_FALSE(manager.running());
    EXPECT_EQ(started_cache(manager).known(kOrdinary), std::nullopt);
}

}  // namespace
}  // namespace winsys::x11
