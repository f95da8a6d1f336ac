// The arrow cursor made without waiting for the server: every step returns while the server is
// stopped, and once it runs again the cursor is the theme's arrow, or the cursor font's without a
// theme. Needs $DISPLAY and, in E2E_XVFB_PID, the server's process to stop.

// Before Xlib, whose macros (None, Bool, ...) would rename what GoogleTest declares.
#include <gtest/gtest.h>

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "winsys/x11/arrow_cursor.h"
#include "test_connection.h"

namespace winsys::x11 {
namespace {

constexpr int kSide = 20;
constexpr int kHotX = 3;
constexpr int kHotY = 5;
constexpr XcursorPixel kRed = 0xFFFF0000;

// A theme of one cursor, left_ptr, of opaque red, in a folder of its own that XCURSOR_PATH names.
class ThemeFolder {
public:
    ThemeFolder() : m_root(std::filesystem::temp_directory_path() / ("vexmor-cursors-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(m_root / "tested" / "cursors");
    }
    ~ThemeFolder() { std::filesystem::remove_all(m_root); }

    void write_arrow() const {
        XcursorImages* images = XcursorImagesCreate(1);
        XcursorImage* image = XcursorImageCreate(kSide, kSide);
        image->size = kSide;
        image->xhot = kHotX;
        image->yhot = kHotY;
        std::fill_n(image->pixels, kSide * kSide, kRed);
        images->images[images->nimage++] = image;
        const bool saved = XcursorFilenameSaveImages((m_root / "tested" / "cursors" / "left_ptr").c_str(), images);
        XcursorImagesDestroy(images);
        ASSERT_TRUE(saved);
    }
    void use() const {
        setenv("XCURSOR_PATH", m_root.c_str(), 1);
        setenv("XCURSOR_THEME", "tested", 1);
        setenv("XCURSOR_SIZE", std::to_string(kSide).c_str(), 1);
    }

private:
    std::filesystem::path m_root;
};

// Stops the X server for as long as it lives.
class StoppedServer {
public:
    explicit StoppedServer(pid_t server) : m_server(server) { kill(m_server, SIGSTOP); }
    ~StoppedServer() { kill(m_server, SIGCONT); }
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

private:
    pid_t m_server;
};

// Steps as the event loop would: another step once the answer waited for has come.
ArrowCursor::Step step_until_made(Display* dpy, ArrowCursor& arrow) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    ArrowCursor::Step step = arrow.step();
    while (step != ArrowCursor::Step::Made && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        if (step == ArrowCursor::Step::Waiting && poll(&fd, 1, 100) > 0) XEventsQueued(dpy, QueuedAfterReading);
        if (step == ArrowCursor::Step::Waiting && !arrow.answer_come()) continue;
        step = arrow.step();
    }
    return step;
}

// The image of the cursor a window shows, with the pointer on it.
XFixesCursorImage* shown_cursor(Display* dpy, Cursor cursor) {
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
    XDefineCursor(dpy, window, cursor);
    XMapRaised(dpy, window);
    XSync(dpy, False);
    XWarpPointer(dpy, None, window, 0, 0, 0, 0, 50, 50);
    XSync(dpy, False);
    XFixesCursorImage* image = XFixesGetCursorImage(dpy);
    XDestroyWindow(dpy, window);
    return image;
}

class ArrowCursorTest : public testing::Test {
protected:
    void SetUp() override {
        const char* server = std::getenv("E2E_XVFB_PID");
        ASSERT_NE(server, nullptr) << "E2E_XVFB_PID names no server to stop";
        m_server = static_cast<pid_t>(std::atoi(server));
        std::string error;
        m_connection = open_test_connection(error);
        ASSERT_NE(m_connection, nullptr) << error;
        alarm(20);  // a step that waits for the stopped server ends the test here
    }
    void TearDown() override { alarm(0); }

    Display* dpy() const { return m_connection->display(); }

    // Steps with the server stopped, which no step may wait for, then until the cursor is made.
    CursorOwner make_arrow() {
        ArrowCursor arrow(dpy());
        {
            const StoppedServer stopped(m_server);
            EXPECT_EQ(arrow.step(), ArrowCursor::Step::Sent);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(arrow.step(), ArrowCursor::Step::Waiting);
            EXPECT_FALSE(arrow.answer_come());
        }
        EXPECT_EQ(step_until_made(dpy(), arrow), ArrowCursor::Step::Made);
        return arrow.take();
    }

    pid_t m_server = 0;
    std::unique_ptr<Connection> m_connection;
};

TEST_F(ArrowCursorTest, TheThemesArrowIsMadeWithoutWaitingForTheServer) {
    const ThemeFolder theme;
    theme.write_arrow();
    theme.use();
    const CursorOwner cursor = make_arrow();
    ASSERT_NE(cursor.get(), 0u);
    XFixesCursorImage* image = shown_cursor(dpy(), cursor.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, kSide);
    EXPECT_EQ(image->height, kSide);
    EXPECT_EQ(image->xhot, kHotX);
    EXPECT_EQ(image->yhot, kHotY);
    EXPECT_EQ(image->pixels[kSide * kSide / 2] & 0xFFFFFFFF, kRed);
    XFree(image);
}

TEST_F(ArrowCursorTest, WithoutAThemeItIsTheCursorFontsArrow) {
    const ThemeFolder empty;
    empty.use();
    const CursorOwner cursor = make_arrow();
    ASSERT_NE(cursor.get(), 0u);
    XFixesCursorImage* image = shown_cursor(dpy(), cursor.get());
    ASSERT_NE(image, nullptr);
    // The cursor font's glyphs are at most 16 pixels a side, with black and white only.
    EXPECT_GT(image->width, 0);
    EXPECT_LE(image->width, 16);
    EXPECT_LE(image->height, 16);
    for (int i = 0; i < image->width * image->height; ++i) {
        const unsigned long p = image->pixels[i] & 0xFFFFFFFF;
        ASSERT_TRUE(p == 0 || p == 0xFF000000 || p == 0xFFFFFFFF) << std::hex << p;
    }
    XFree(image);
}

}  // namespace
}  // namespace winsys::x11
