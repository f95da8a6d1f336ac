// Property reads whose replies are taken later, on a real server: what a read gives for each kind
// of property and for a window that is gone, and that a reply is taken without waiting only once
// it has come. Needs $DISPLAY.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <array>
#include <string>
#include <vector>

#include "winsys/x11/properties.h"
#include "test_connection.h"

namespace winsys::x11 {
namespace {

constexpr Window kNoSuchWindow = 0x1fffffff;

class PropertyReplyTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_connection = open_test_connection(error);
        ASSERT_NE(m_connection, nullptr) << error;
        m_window = WindowOwner(dpy(), XCreateSimpleWindow(dpy(), m_connection->root(), 0, 0, 1, 1, 0, 0, 0));
        m_property = XInternAtom(dpy(), "_VEXMOR_TEST_PROPERTY", False);
    }
    Display* dpy() const { return m_connection->display(); }

    std::unique_ptr<Connection> m_connection;
    WindowOwner m_window;
    Atom m_property = None;
};

TEST_F(PropertyReplyTest, GivesThe32BitItemsOfAWindowThatIsThere) {
    const Window w = m_window.get();
    const std::array<unsigned long, 3> items{7, 0xFFFFFFFFul, 0};
    struct Case {
        const char* name;
        Window window;
        void (*write)(Display*, Window, Atom, std::span<const unsigned long>);
        long max_items;
        PropertyReply::Items want;
    };
    const auto longs = [](Display* d, Window on, Atom p, std::span<const unsigned long> v) {
        write_longs(d, on, p, XA_CARDINAL, v);
    };
    const auto bytes = [](Display* d, Window on, Atom p, std::span<const unsigned long>) {
        write_bytes(d, on, p, XA_STRING, "text");
    };
    const auto nothing = [](Display* d, Window on, Atom p, std::span<const unsigned long>) { XDeleteProperty(d, on, p); };
    const Case cases[] = {
        {"32-bit items", w, longs, 16, {false, {7, 0xFFFFFFFFul, 0}}},
        {"no more than asked for", w, longs, 2, {false, {7, 0xFFFFFFFFul}}},
        {"8-bit items", w, bytes, 16, {false, {}}},
        {"no property", w, nothing, 16, {false, {}}},
        {"a window that is gone", kNoSuchWindow, nothing, 16, {true, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.write(dpy(), w, m_property, items);
        const PropertyReply::Items got = PropertyReply(dpy(), c.window, m_property, c.max_items).take();
        EXPECT_EQ(got.window_gone, c.want.window_gone);
        EXPECT_EQ(got.values, c.want.values);
    }
}

TEST_F(PropertyReplyTest, IsTakenWithoutWaitingOnlyOnceItsReplyHasCome) {
    const std::array<unsigned long, 1> items{42};
    write_longs(dpy(), m_window.get(), m_property, XA_CARDINAL, items);
    PropertyReply read(dpy(), m_window.get(), m_property, 1);
    EXPECT_TRUE(read.pending());
    EXPECT_EQ(read.take_if_come(), std::nullopt) << "the request has not even been sent";
    XSync(dpy(), False);  // the reply comes in with the sync's
    const auto got = read.take_if_come();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->values, (std::vector<unsigned long>{42}));
    EXPECT_FALSE(read.pending());
    EXPECT_EQ(read.take().values, std::vector<unsigned long>{}) << "a reply is taken once";

    // One never taken is thrown away, and what follows on the connection is none the worse.
    { PropertyReply dropped(dpy(), m_window.get(), m_property, 1); }
    EXPECT_EQ(PropertyReply(dpy(), m_window.get(), m_property, 1).take().values, (std::vector<unsigned long>{42}));
}

}  // namespace
}  // namespace winsys::x11
