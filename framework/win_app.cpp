#include "framework/win_app.h"

#include <cstdio>

#include "framework/diagnostics.h"
#include "framework/wnd.h"

using namespace winsys;

namespace {

// The module's current application, registered by its constructor.
constinit CWinApp* g_currentApp = nullptr;

}  // namespace

CWinApp* AfxGetApp() { return g_currentApp; }

LPCTSTR AfxGetAppName() { return g_currentApp ? g_currentApp->m_pszAppName : nullptr; }

std::string AfxExeNameFromPath(std::string_view path) {
    std::string_view file = path.substr(path.find_last_of("\\/:") + 1);  // npos + 1 == 0
    std::string_view stem = file.substr(0, file.rfind('.'));
    // A file that is all extension (".vexmor") keeps its whole name rather than none.
    return std::string(stem.empty() ? file : stem);
}

CWinApp::CWinApp(LPCTSTR lpszAppName) {
    ASSERT(g_currentApp == nullptr);  // only one application object per module
    g_currentApp = this;
    if (lpszAppName) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName.c_str();
    }
}

CWinApp::~CWinApp() {
    if (g_currentApp == this) g_currentApp = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }

BOOL CWinApp::InitInstance() { return TRUE; }

BOOL CWinApp::OnIdle(LONG) { return FALSE; }

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinApp::PumpMessage() {
    if (!m_pSystem->GetMessage(m_msgCur)) return FALSE;
    if (!PreTranslateMessage(&m_msgCur)) m_pSystem->DispatchMessage(m_msgCur);
    return TRUE;
}

int CWinApp::Run() {
    if (m_pMainWnd == nullptr) {
        TRACE("Warning: m_pMainWnd is NULL in CWinApp::Run - quitting application.\n");
        m_pSystem->PostQuitMessage(0);
    }
    for (;;) {
        MSG peeked;
        for (LONG idle = 0; !m_pSystem->PeekMessage(peeked, PM_NOREMOVE) && OnIdle(idle); ++idle) {
        }
        if (!PumpMessage()) return ExitInstance();
    }
}

void CWinApp::DestroyMainWindow() {
    CWnd* wnd = m_pMainWnd;
    if (!wnd) return;
    if (wnd->GetSafeHwnd() != HWND{}) {
        wnd->DestroyWindow();  // its last message deletes a frame and clears m_pMainWnd
    } else {
        // The window was never created, so no last message will come: clean up as it would.
        m_pMainWnd = nullptr;
        wnd->PostNcDestroy();
    }
    m_pMainWnd = nullptr;
}

BOOL AfxWinInit(WindowSystem& system, LPCTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    app->m_pSystem = &system;
    app->m_strCmdLine = lpCmdLine ? lpCmdLine : "";
    app->m_lpCmdLine = app->m_strCmdLine.c_str();
    app->m_nCmdShow = nCmdShow;
    app->m_strExeName = AfxExeNameFromPath(GetModuleFileName());
    app->m_pszExeName = app->m_strExeName.c_str();
    if (!app->m_pszAppName) {
        // Without a title resource of its own, the application is named after its executable.
        app->m_strAppName = app->m_strExeName;
        app->m_pszAppName = app->m_strAppName.c_str();
    }
    system.SetAppName(app->m_pszAppName);
    return TRUE;
}

void AfxWinTerm() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    app->DestroyMainWindow();
    app->m_pSystem = nullptr;
}

int AfxWinMain(WindowSystem& system, LPCTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (!app || !AfxWinInit(system, lpCmdLine, nCmdShow)) {
        std::fputs("no application object to run\n", stderr);
        return 1;
    }
    int code = 0;
    if (!app->InitApplication() || !app->InitInstance()) {
        if (app->m_pMainWnd) {
            TRACE("Warning: Destroying non-NULL m_pMainWnd\n");
            app->DestroyMainWindow();
        }
        code = app->ExitInstance();
        // A start-up that failed is never reported as success.
        std::string why = system.last_error();
        std::fprintf(stderr, "%s: start-up failed%s%s\n", app->m_pszAppName, why.empty() ? "" : ": ", why.c_str());
        if (code == 0) code = 1;
    } else {
        code = app->Run();
    }
    AfxWinTerm();
    return code;
}
