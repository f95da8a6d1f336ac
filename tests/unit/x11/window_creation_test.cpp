// A native window's creation on a real server, which the program does not wait for: the error of
// a creation the server refuses names that window, and no other error does. Needs $DISPLAY.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "winsys/x11/ahead.h"
#include "winsys/x11/error_handlers.h"
#include "winsys/x11/native_window.h"
#include "winsys/x11/window_hints.h"
#include "winsys/x11/window_manager.h"
#include "test_connection.h"

namespace winsys::x11 {
namespace {

constexpr XID kNoSuchResource = 0x1fffffff;

TEST(WindowCreation, TheErrorOfARefusedCreationNamesItsWindowAndNoOther) {
    std::string error;
    const auto connection = open_test_connection(error);
    ASSERT_NE(connection, nullptr) << error;
    Display* dpy = connection->display();
    const WindowHints hints(*connection);
    WindowManager manager(*connection);
    FrameCache frames(*connection, manager);
    NativeWindows windows(*connection, hints, manager, frames);
    // As the backend's trap does: a refused creation is the windows', other errors go to the log.
    const ErrorTrap refusals(dpy, [&](const XErrorEvent& e) { return windows.refuse_creation(e.serial); });

    const NativeId made = windows.create({0, 0, 10, 10})->id();
    XSync(dpy, False);
    windows.set_cursor(kNoSuchResource);  // a window made with it is refused
    const NativeId refused = windows.create({0, 0, 10, 10})->id();
    testing::internal::CaptureStderr();
    XMapWindow(dpy, kNoSuchResource);  // an error of another request
    XSync(dpy, False);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_EQ(windows.take_refused(), std::vector<NativeId>{refused});
    EXPECT_TRUE(windows.take_refused().empty()) << "each refusal is handed over once";
    EXPECT_TRUE(windows.contains(made));
    EXPECT_NE(log.find("X error"), std::string::npos) << "the other error was taken for a refusal: " << log;
    windows.forget(refused);  // gone from the server: its owner must not destroy it
    windows.set_cursor(None);
}

}  // namespace
}  // namespace winsys::x11
