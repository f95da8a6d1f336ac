#include "framework/wnd.h"

#include <algorithm>
#include <cstdint>

#include "framework/dc.h"
#include "framework/diagnostics.h"
#include "framework/win_app.h"

using namespace winsys;

namespace {

// The window system of the running application; windows are created on it.
WindowSystem* current_system() {
    CWinApp* app = AfxGetApp();
    return app ? app->GetWindowSystem() : nullptr;
}

BOOL register_class_once(WindowSystem& system, const WNDCLASS& wc) {
    WNDCLASS existing;
    return system.GetClassInfo(wc.lpszClassName, existing) || system.RegisterClass(wc);
}

// A rectangle's extent that cannot overflow, whatever its corners.
int extent(int from, int to) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{to} - from, 0, INT32_MAX));
}

}  // namespace

LRESULT AfxWndProc(WindowSystem& system, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* wnd = static_cast<CWnd*>(system.GetWindowUserData(hwnd));
    if (!wnd && message == WM_NCCREATE) {
        // The object that asked for the window comes with its first message and is bound to it.
        wnd = static_cast<CWnd*>(reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
        wnd->m_hWnd = hwnd;
        wnd->m_pSystem = &system;
        system.SetWindowUserData(hwnd, wnd);
    }
    if (!wnd) return system.DefWindowProc(hwnd, message, wParam, lParam);
    try {
        return wnd->WindowProc(message, wParam, lParam);
    } catch (const CException&) {
        TRACE("Warning: Uncaught exception in WindowProc (returning 0).\n");
        return 0;
    }
}

// CWnd

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
    ON_WM_NCDESTROY()
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (m_hWnd != HWND{} && m_pSystem && m_pSystem->IsWindow(m_hWnd)) {
        TRACE("Warning: calling DestroyWindow in CWnd::~CWnd; OnDestroy or PostNcDestroy in derived class will not be called.\n");
        m_pSystem->SetWindowUserData(m_hWnd, nullptr);
        m_pSystem->DestroyWindow(m_hWnd);
    }
}

CWnd* CWnd::FromHandlePermanent(WindowSystem& system, HWND hwnd) {
    return static_cast<CWnd*>(system.GetWindowUserData(hwnd));
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        WindowSystem* system = current_system();
        if (!system) return FALSE;
        WNDCLASS wc{CS_DBLCLKS, &AfxWndProc, 0, IDC_ARROW, 0, "AfxWnd"};
        if (!register_class_once(*system, wc)) return FALSE;
        cs.lpszClass = "AfxWnd";
    }
    return TRUE;
}

// lpszMenuName and lpParam are accepted for the caller's sake: this platform has no menu resources,
// and the creation parameter carries the window's own object.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, LPCTSTR /*lpszMenuName*/, void* /*lpParam*/) {
    ASSERT(m_hWnd == HWND{});
    WindowSystem* system = current_system();
    if (!system) return FALSE;

    CREATESTRUCT cs{nullptr, hWndParent, nHeight, nWidth, y, x, dwStyle, lpszWindowName, lpszClassName, dwExStyle};
    if (!PreCreateWindow(cs)) return FALSE;
    HWND hwnd = system->CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName ? cs.lpszName : "", cs.style, cs.x,
                                       cs.y, cs.cx, cs.cy, cs.hwndParent, this);
    return hwnd != HWND{};
}

BOOL CWnd::DestroyWindow() {
    if (m_hWnd == HWND{} || !m_pSystem) return FALSE;
    return m_pSystem->DestroyWindow(m_hWnd);
}

BOOL CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    return m_pSystem && m_pSystem->MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

BOOL CWnd::ShowWindow(int nCmdShow) { return m_pSystem && m_pSystem->ShowWindow(m_hWnd, nCmdShow); }

void CWnd::UpdateWindow() {
    if (m_pSystem) m_pSystem->UpdateWindow(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) { return m_pSystem && m_pSystem->EnableWindow(m_hWnd, bEnable); }

BOOL CWnd::IsWindowEnabled() const { return m_pSystem && m_pSystem->IsWindowEnabled(m_hWnd); }

BOOL CWnd::IsWindowVisible() const { return m_pSystem && m_pSystem->IsWindowVisible(m_hWnd); }

void CWnd::GetClientRect(LPRECT lpRect) const {
    if (m_pSystem) m_pSystem->GetClientRect(m_hWnd, *lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    if (m_pSystem) m_pSystem->GetWindowRect(m_hWnd, *lpRect);
}

void CWnd::Invalidate(BOOL bErase) {
    if (m_pSystem) m_pSystem->InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    if (m_pSystem) m_pSystem->SetWindowText(m_hWnd, lpszString ? lpszString : "");
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pSystem ? m_pSystem->SendMessage(m_hWnd, message, wParam, lParam) : 0;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pSystem && m_pSystem->PostMessage(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption, UINT nType) {
    if (!m_pSystem) return 0;
    if (!lpszCaption) lpszCaption = AfxGetAppName();
    return m_pSystem->MessageBox(m_hWnd, lpszText ? lpszText : "", lpszCaption ? lpszCaption : "", nType);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;  // the object may be gone by now (a frame deletes itself after its last message)
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message);
    if (!entry) return FALSE;
    *pResult = entry->pfn(*this, wParam, lParam);
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_pSystem ? m_pSystem->DefWindowProc(m_hWnd, message, wParam, lParam) : 0;
}

void CWnd::PostNcDestroy() {}

void CWnd::OnNcDestroy() {
    // The end of the main window is the end of the application.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        m_pSystem->PostQuitMessage(0);
        app->m_pMainWnd = nullptr;
    }
    DefWindowProc(WM_NCDESTROY, 0, 0);
    m_pSystem->SetWindowUserData(m_hWnd, nullptr);
    m_hWnd = HWND{};
    PostNcDestroy();
}

// CFrameWnd

const CRect CFrameWnd::rectDefault{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                       CWnd* pParentWnd, LPCTSTR lpszMenuName, DWORD dwExStyle, CCreateContext* /*pContext*/) {
    // A system-chosen corner leaves the size to the system too.
    bool system_placed = rect.left == CW_USEDEFAULT;
    int width = system_placed ? CW_USEDEFAULT : extent(rect.left, rect.right);
    int height = system_placed ? CW_USEDEFAULT : extent(rect.top, rect.bottom);
    if (!CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top, width, height,
                  pParentWnd ? pParentWnd->GetSafeHwnd() : HWND{}, lpszMenuName)) {
        TRACE("Warning: failed to create CFrameWnd.\n");
        return FALSE;
    }
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!cs.lpszClass) {
        WindowSystem* system = current_system();
        if (!system) return FALSE;
        WNDCLASS wc{CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, &AfxWndProc, IDI_APPLICATION, IDC_ARROW, COLOR_WINDOW + 1,
                    AFX_WNDFRAMEORVIEW};
        if (!register_class_once(*system, wc)) return FALSE;
        cs.lpszClass = AFX_WNDFRAMEORVIEW;
    }
    cs.dwExStyle |= WS_EX_CLIENTEDGE;
    return TRUE;
}

void CFrameWnd::OnClose() {
    // Closing the main window closes the application: its documents would be offered for saving
    // and closed here (it has none), and the window goes out of sight before it is destroyed.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) ShowWindow(SW_HIDE);
    DestroyWindow();
}

void CFrameWnd::PostNcDestroy() {
    // A frame is allocated on the heap and owned by its window: it goes with the window.
    delete this;
}
