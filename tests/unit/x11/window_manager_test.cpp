// Which window the running manager is taken to name itself with, on a real server where the root
// names a window of each kind, and that no window but a manager's has its events selected anew.
// Needs $DISPLAY.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <functional>
#include <memory>

#include "winsys/x11/error_handlers.h"
#include "winsys/x11/properties.h"
#include "winsys/x11/window_manager.h"
#include "test_connection.h"

namespace winsys::x11 {
namespace {

constexpr long kOwnMask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;

class WindowManagerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_connection = open_test_connection(error);
        ASSERT_NE(m_connection, nullptr) << error;
        m_other.reset(XOpenDisplay(nullptr));
        ASSERT_NE(m_other, nullptr);
        XSetWindowAttributes attributes{};
        attributes.event_mask = kOwnMask;
        m_own = WindowOwner(dpy(), XCreateWindow(dpy(), root(), 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                                 CopyFromParent, CWEventMask, &attributes));
        m_foreign = WindowOwner(m_other.get(), XCreateSimpleWindow(m_other.get(), root(), 0, 0, 1, 1, 0, 0, 0));
        XSync(m_other.get(), False);
    }
    void TearDown() override {
        XDeleteProperty(dpy(), root(), check_atom());
        XSync(dpy(), False);
    }

    Display* dpy() const { return m_connection->display(); }
    Window root() const { return m_connection->root(); }
    Atom check_atom() const { return (*m_connection)[AtomName::NetSupportingWmCheck]; }
    void name(Window on, Window named) {
        const std::array<unsigned long, 1> items{named};
        write_longs(dpy(), on, check_atom(), XA_WINDOW, items);
    }
    long own_mask(Window w) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(dpy(), w, &attributes);
        return attributes.your_event_mask;
    }

    std::unique_ptr<Connection> m_connection;
    DisplayPtr m_other;  // another client, whose windows are not the program's
    WindowOwner m_own;
    WindowOwner m_foreign;
};

TEST_F(WindowManagerTest, OnlyAnotherClientsWindowThatNamesItselfIsTheManagersAndIsWatched) {
    WindowManager manager(*m_connection);
    const Window own = m_own.get();
    const Window foreign = m_foreign.get();
    const WindowManager::OwnWindows is_own = [&](Window w) { return w == own; };
    struct Case {
        const char* name;
        Window named;     // on the root
        Window names;     // what the named window names, None for nothing
        bool is_manager;
    };
    // The manager last: the watch on its window stays.
    const Case cases[] = {
        {"another client's window that names another", foreign, own, false},
        {"another client's window that names nothing", foreign, None, false},
        {"the program's own window, though it names itself", own, own, false},
        {"the root, though it names itself", root(), root(), false},
        {"a window that is gone", 0x1fffffff, None, false},
        {"another client's window that names itself", foreign, foreign, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XDeleteProperty(dpy(), foreign, check_atom());
        XDeleteProperty(dpy(), own, check_atom());
        if (c.names != None) name(c.named, c.names);
        name(root(), c.named);
        manager.refresh(is_own);
        EXPECT_EQ(manager.running(), c.is_manager);
        EXPECT_EQ(manager.check_window(), c.is_manager ? c.named : None);
        EXPECT_EQ(own_mask(own), kOwnMask) << "the program's own window keeps the events it selected";
        EXPECT_EQ(own_mask(root()), PropertyChangeMask) << "the root keeps the events the manager's watch selects";
        EXPECT_EQ(own_mask(foreign), c.is_manager ? StructureNotifyMask : NoEventMask);
    }
}

}  // namespace
}  // namespace winsys::x11
