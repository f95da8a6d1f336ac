#pragma once

#include "framework/cmd_target.h"

using winsys::CREATESTRUCT;

class CWinApp;
struct CCreateContext;

// A window: the framework's object bound to a window system handle. Messages reach its
// message map through the framework's window procedure.
class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd{};

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandlePermanent(winsys::WindowSystem& system, HWND hwnd);

    virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                          int nWidth, int nHeight, HWND hWndParent, LPCTSTR lpszMenuName, void* lpParam = nullptr);
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual BOOL DestroyWindow();

    BOOL MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    BOOL ShowWindow(int nCmdShow);
    void UpdateWindow();
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsWindowVisible() const;
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    void Invalidate(BOOL bErase = TRUE);
    void SetWindowText(LPCTSTR lpszString);
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = nullptr, UINT nType = winsys::MB_OK);

    // The window system this window lives on.
    winsys::WindowSystem& System() const { return *m_pSystem; }

protected:
    // Routes one message: the message map first, default processing for the rest.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The last step of a window's life, after its final message; frames delete themselves here.
    virtual void PostNcDestroy();

    afx_msg void OnNcDestroy();

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT AfxWndProc(winsys::WindowSystem&, HWND, UINT, WPARAM, LPARAM);
    friend class CWinApp;

    winsys::WindowSystem* m_pSystem = nullptr;
};

// The window procedure of every window the framework creates.
LRESULT AfxWndProc(winsys::WindowSystem& system, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// A top-level frame window.
class CFrameWnd : public CWnd {
public:
    static const CRect rectDefault;

    CFrameWnd();
    ~CFrameWnd() override;

    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle = winsys::WS_OVERLAPPEDWINDOW,
                const RECT& rect = rectDefault, CWnd* pParentWnd = nullptr, LPCTSTR lpszMenuName = nullptr,
                DWORD dwExStyle = 0, CCreateContext* pContext = nullptr);

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    afx_msg void OnClose();

    DECLARE_MESSAGE_MAP()
};

// The name of the standard frame-window class.
inline constexpr const char* AFX_WNDFRAMEORVIEW = "AfxFrameOrView";
