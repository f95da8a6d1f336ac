// The application object: names, the entry's path, the close path and start-up failures.

#include <gtest/gtest.h>

#include "framework/framework.h"
#include "headless_desktop.h"

namespace {

using testing_support::HeadlessDesktop;

TEST(ExeNameFromPath, CutsTheLastExtensionOfTheFileNameOnly) {
    struct Case {
        const char* path;
        const char* name;
    };
    for (Case c : {Case{"C:\\apps\\demo.exe", "demo"}, Case{"/home/u/my.app.exe", "my.app"},
                   Case{"/usr/bin/vexmor", "vexmor"}, Case{"/opt/tools.d/vexmor", "vexmor"},
                   Case{"demo.exe", "demo"}, Case{"C:demo.exe", "demo"}, Case{"/tmp/.vexmor", ".vexmor"},
                   Case{"/a.b/c.d/e", "e"}, Case{"", ""}}) {
        EXPECT_EQ(AfxExeNameFromPath(c.path), c.name) << c.path;
    }
}

TEST(ApplicationObject, ASecondOneFailsTheFrameworkAssertion) {
#if VEXMOR_DIAGNOSTICS
    EXPECT_DEATH(
        {
            CWinApp first;
            CWinApp second;
        },
        "Assertion failed: g_currentApp == nullptr");
#else
    GTEST_SKIP() << "assertions are compiled out without diagnostics";
#endif
}

// A frame that counts its destructions.
class CCountedFrame : public CFrameWnd {
public:
    explicit CCountedFrame(int& deleted) : m_deleted(deleted) { Create(nullptr, "counted"); }
    ~CCountedFrame() override { ++m_deleted; }

private:
    int& m_deleted;
};

class ScriptedApp : public CWinApp {
public:
    std::function<BOOL(ScriptedApp&)> init;
    BOOL InitInstance() override { return init(*this); }
};

struct AppTest : ::testing::Test {
    HeadlessDesktop desktop;
    ScriptedApp app;
    int deleted = 0;

    // Runs the entry; `on_idle` acts when the program waits for input.
    int run(std::function<void()> on_idle) {
        desktop.display->set_on_idle(std::move(on_idle));
        return AfxWinMain(*desktop.system, "", SW_SHOWNORMAL);
    }
};

TEST_F(AppTest, ClosingTheMainWindowQuitsWithZeroAndDeletesTheFrameOnce) {
    CWnd* frame = nullptr;
    HWND hwnd{};
    app.init = [&](ScriptedApp& a) {
        a.m_pMainWnd = frame = new CCountedFrame(deleted);
        hwnd = frame->GetSafeHwnd();
        frame->ShowWindow(a.m_nCmdShow);
        return TRUE;
    };
    bool asked = false;
    int code = run([&] {
        ASSERT_FALSE(asked) << "the program went on waiting after the close";
        asked = true;
        desktop.display->request_close(desktop.system->GetNativeId(hwnd));
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(desktop.system->IsWindow(hwnd));
}

TEST_F(AppTest, TheQuitCodeIsTheExitStatus) {
    app.init = [&](ScriptedApp& a) {
        a.m_pMainWnd = new CCountedFrame(deleted);
        a.GetWindowSystem()->PostQuitMessage(3);
        return TRUE;
    };
    EXPECT_EQ(run(nullptr), 3);
    EXPECT_EQ(deleted, 1);  // the framework ends the main window that outlived the loop
}

TEST_F(AppTest, RunWithoutMainWindowTracesAndQuits) {
    app.init = [](ScriptedApp&) { return TRUE; };
    testing::internal::CaptureStderr();
    int code = run(nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
#if VEXMOR_DIAGNOSTICS
    EXPECT_EQ(err, "Warning: m_pMainWnd is NULL in CWinApp::Run - quitting application.\n");
#endif
}

TEST(AppStartup, AWindowThatCannotBeCreatedFailsStartupWithOneLine) {
    HeadlessDesktop desktop({.refuse_windows = true});
    ScriptedApp app;
    int deleted = 0;
    app.init = [&](ScriptedApp& a) {
        a.m_pMainWnd = new CCountedFrame(deleted);
        return a.m_pMainWnd->GetSafeHwnd() != HWND{};
    };
    testing::internal::CaptureStderr();
    int code = AfxWinMain(*desktop.system, "", SW_SHOWNORMAL);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(code, 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
#if VEXMOR_DIAGNOSTICS
    EXPECT_NE(err.find("Warning: failed to create CFrameWnd.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Warning: Destroying non-NULL m_pMainWnd\n"), std::string::npos) << err;
#endif
    EXPECT_NE(err.find(": start-up failed: the display refused to create the window 'counted'\n"), std::string::npos)
        << err;
}

TEST_F(AppTest, NamesComeFromTheExecutable) {
    app.init = [](ScriptedApp&) { return TRUE; };
    testing::internal::CaptureStderr();
    run(nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(app.m_pszExeName, "framework_tests");
    EXPECT_STREQ(app.m_pszAppName, "framework_tests");
    EXPECT_STREQ(AfxGetAppName(), "framework_tests");
}

}  // namespace
