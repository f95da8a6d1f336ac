#include "frame/main_frame.h"

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CMainFrame::CMainFrame() {
    Create(nullptr, "Vexmor - Basic MFC Window", WS_OVERLAPPEDWINDOW, rectDefault, nullptr, nullptr, 0, nullptr);
}

CMainFrame::~CMainFrame() {}

void CMainFrame::OnPaint() {
    CString banner("Vexmor Plenvarith");
    CString greeting("Hello World from MFC");
    CRect rect;
    GetClientRect(&rect);

    CPaintDC dc(this);
    dc.DrawText(greeting, &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    dc.TextOut(30, 30, banner);
    dc.MoveTo(25, 50);
    dc.LineTo(260, 50);
}

void CMainFrame::OnLButtonDown(UINT nFlags, CPoint point) {
    (void)nFlags;
    (void)point;
    MessageBox("Left mouse button pressed");
}
