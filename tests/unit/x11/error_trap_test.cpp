// The error trap on a real server: which errors it takes, and that it asks for no round trip when
// a reply has already shown that the server is done with its requests. Needs $DISPLAY.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <memory>
#include <string>

#include "winsys/x11/error_handlers.h"

namespace winsys::x11 {
namespace {

constexpr Window kNoSuchWindow = 0x1fffffff;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

class ErrorTrapTest : public testing::Test {
protected:
    void SetUp() override {
        install_error_handlers();
        m_display.reset(XOpenDisplay(nullptr));
        ASSERT_NE(m_display, nullptr) << "no X server at $DISPLAY";
    }
    Display* dpy() { return m_display.get(); }
    void fail_a_request() { XMapWindow(dpy(), kNoSuchWindow); }
    // A request with a reply: a round trip.
    void ask_something() {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(dpy(), DefaultRootWindow(dpy()), &root, &parent, &children, &count) && children) XFree(children);
    }

private:
    std::unique_ptr<Display, DisplayCloser> m_display;
};

TEST_F(ErrorTrapTest, TakesTheErrorOfARequestMadeWhileItLives) {
    ErrorTrap trap(dpy());
    fail_a_request();
    EXPECT_TRUE(trap.failed());
}

TEST_F(ErrorTrapTest, LeavesTheErrorOfAnEarlierRequestToTheLog) {
    fail_a_request();
    testing::internal::CaptureStderr();
    bool failed = true;
    {
        ErrorTrap trap(dpy());
        ask_something();
        failed = trap.failed();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(failed);
    EXPECT_NE(log.find("X error: BadWindow"), std::string::npos) << log;
}

TEST_F(ErrorTrapTest, NestedTrapsEachTakeTheirOwn) {
    ErrorTrap outer(dpy());
    {
        ErrorTrap inner(dpy());
        fail_a_request();
        EXPECT_TRUE(inner.failed());
    }
    ask_something();
    EXPECT_FALSE(outer.failed());
    fail_a_request();
    EXPECT_TRUE(outer.failed());
}

TEST_F(ErrorTrapTest, AsksForARoundTripOnlyWhenRequestsAreUnanswered) {
    ErrorTrap trap(dpy());
    ask_something();
    const unsigned long after_reply = NextRequest(dpy());
    EXPECT_FALSE(trap.failed());
    EXPECT_EQ(NextRequest(dpy()), after_reply) << "a sync after a reply";

    fail_a_request();  // no reply: only a sync tells
    EXPECT_TRUE(trap.failed());
    EXPECT_GT(NextRequest(dpy()), after_reply + 1);
}

// A trap with a filter takes only the errors it accepts, as the backend's for windows that another
// client destroyed; the rest go on to the trap around it.
TEST_F(ErrorTrapTest, AFilteringTrapTakesOnlyWhatItAccepts) {
    ErrorTrap outer(dpy());
    {
        ErrorTrap windows_only(dpy(), [](const XErrorEvent& e) { return e.error_code == BadWindow; });
        fail_a_request();  // BadWindow
        XSync(dpy(), False);
    }
    EXPECT_FALSE(outer.failed()) << "the filtering trap let a BadWindow through";
    {
        ErrorTrap windows_only(dpy(), [](const XErrorEvent& e) { return e.error_code == BadWindow; });
        XDeleteProperty(dpy(), DefaultRootWindow(dpy()), static_cast<Atom>(0x0fffffff));  // BadAtom
        XSync(dpy(), False);
    }
    EXPECT_TRUE(outer.failed()) << "the filtering trap took an error it does not accept";
}

}  // namespace
}  // namespace winsys::x11
