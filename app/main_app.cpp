#include "app/main_app.h"

#include "frame/main_frame.h"

CMainApp theApp;

CMainApp::CMainApp() : CWinApp(nullptr) {}

CMainApp::~CMainApp() {}

BOOL CMainApp::InitInstance() {
    m_pMainWnd = new CMainFrame;
    // Without its window the program has nothing to show: let the framework end the start-up.
    if (m_pMainWnd->GetSafeHwnd() == HWND{}) return FALSE;

    m_pMainWnd->MoveWindow(100, 100, 400, 300, TRUE);
    m_pMainWnd->ShowWindow(m_nCmdShow);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}
