#pragma once

#include "framework/framework.h"

// The program's main window: a greeting, a banner and a rule, and a message box on a left click.
class CMainFrame : public CFrameWnd {
public:
    CMainFrame();
    ~CMainFrame() override;

protected:
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnPaint();

    DECLARE_MESSAGE_MAP()
};
