// Message maps: the derived class's table first, then each base's, then default processing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/framework.h"
#include "headless_desktop.h"

namespace {

struct Log {
    std::vector<std::string> calls;
};

class CBaseWnd : public CWnd {
public:
    explicit CBaseWnd(Log& log) : m_log(log) {}

protected:
    afx_msg void OnPaint() {
        m_log.calls.push_back("base paint");
        CPaintDC dc(this);
    }
    afx_msg void OnLButtonDown(UINT, CPoint) { m_log.calls.push_back("base press"); }
    Log& m_log;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseWnd, CWnd)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class CDerivedWnd : public CBaseWnd {
public:
    using CBaseWnd::CBaseWnd;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point) {
        m_log.calls.push_back("derived press " + std::to_string(nFlags) + " " + std::to_string(point.x) + "," +
                              std::to_string(point.y));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedWnd, CBaseWnd)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class TestApp : public CWinApp {};

struct MessageMapTest : ::testing::Test {
    testing_support::HeadlessDesktop desktop;
    TestApp app;
    Log log;
    CDerivedWnd wnd{log};

    void SetUp() override {
        AfxWinInit(*desktop.system, "", SW_SHOWNORMAL);
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, HWND{}, nullptr));
    }
};

TEST_F(MessageMapTest, DerivedEntryWinsOverTheBaseAndGetsUnpackedParameters) {
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM_POINT(-3, 7));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"derived press 5 -3,7"}));
}

TEST_F(MessageMapTest, MessageOnlyTheBaseMapsReachesTheBaseHandler) {
    wnd.ShowWindow(SW_SHOW);
    wnd.UpdateWindow();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"base paint"}));
}

TEST_F(MessageMapTest, MessageNoTableHandlesGoesToDefaultProcessing) {
    HWND hwnd = wnd.GetSafeHwnd();
    EXPECT_EQ(wnd.SendMessage(WM_LBUTTONDBLCLK, 0, 0), 0);
    EXPECT_TRUE(log.calls.empty());
    wnd.SendMessage(WM_CLOSE);  // default processing destroys the window
    EXPECT_FALSE(desktop.system->IsWindow(hwnd));
    EXPECT_EQ(wnd.GetSafeHwnd(), HWND{});
}

TEST_F(MessageMapTest, LookupWalksFromTheDerivedTableToTheRoot) {
    const AFX_MSGMAP_ENTRY* press = wnd.FindMessageEntry(WM_LBUTTONDOWN);
    const AFX_MSGMAP_ENTRY* paint = wnd.FindMessageEntry(WM_PAINT);
    const AFX_MSGMAP_ENTRY* ncdestroy = wnd.FindMessageEntry(WM_NCDESTROY);  // CWnd's own entry
    ASSERT_TRUE(press && paint && ncdestroy);
    CBaseWnd base{log};
    EXPECT_NE(press->pfn, base.FindMessageEntry(WM_LBUTTONDOWN)->pfn);
    EXPECT_EQ(paint->pfn, base.FindMessageEntry(WM_PAINT)->pfn);
    EXPECT_EQ(wnd.FindMessageEntry(WM_LBUTTONDBLCLK), nullptr);
}

}  // namespace
