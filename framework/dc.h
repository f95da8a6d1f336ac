#pragma once

#include "framework/types.h"

class CWnd;

// The framework's exceptions.
class CException {
public:
    virtual ~CException() = default;
};

// Thrown when a device context cannot be had.
class CResourceException : public CException {};

// A device context: drawing in a window's client coordinates.
class CDC {
public:
    CDC() = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    virtual ~CDC() = default;

    HDC m_hDC{};

    BOOL TextOut(int x, int y, const CString& str);
    BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);  // nCount -1: up to the NUL
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    CSize GetTextExtent(const CString& str) const;
    COLORREF SetTextColor(COLORREF color);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);

protected:
    winsys::WindowSystem* m_pSystem = nullptr;
};

// Painting a window: begins painting when constructed and ends it when destroyed.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    winsys::PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd{};
};
