#include "framework/dc.h"

#include <cstring>

#include "framework/wnd.h"

namespace {

std::string_view counted(LPCTSTR text, int count) {
    if (!text) return {};
    return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

}  // namespace

BOOL CDC::TextOut(int x, int y, const CString& str) { return m_pSystem && m_pSystem->TextOut(m_hDC, x, y, str.view()); }

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount) {
    return m_pSystem && m_pSystem->TextOut(m_hDC, x, y, counted(lpszString, nCount));
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
    return m_pSystem && lpRect ? m_pSystem->DrawText(m_hDC, str.view(), *lpRect, nFormat) : 0;
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return m_pSystem && lpRect ? m_pSystem->DrawText(m_hDC, counted(lpszString, nCount), *lpRect, nFormat) : 0;
}

CPoint CDC::MoveTo(int x, int y) {
    POINT previous{};
    if (m_pSystem) m_pSystem->MoveToEx(m_hDC, x, y, &previous);
    return previous;
}

BOOL CDC::LineTo(int x, int y) { return m_pSystem && m_pSystem->LineTo(m_hDC, x, y); }

CSize CDC::GetTextExtent(const CString& str) const {
    SIZE size{};
    if (m_pSystem) m_pSystem->GetTextExtentPoint(m_hDC, str.view(), size);
    return size;
}

COLORREF CDC::SetTextColor(COLORREF color) { return m_pSystem ? m_pSystem->SetTextColor(m_hDC, color) : 0; }

COLORREF CDC::SetBkColor(COLORREF color) { return m_pSystem ? m_pSystem->SetBkColor(m_hDC, color) : 0; }

int CDC::SetBkMode(int mode) { return m_pSystem ? m_pSystem->SetBkMode(m_hDC, mode) : 0; }

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->GetSafeHwnd() : HWND{}) {
    if (m_hWnd == HWND{}) throw CResourceException();
    m_pSystem = &pWnd->System();
    m_hDC = m_pSystem->BeginPaint(m_hWnd, m_ps);
    if (m_hDC == HDC{}) throw CResourceException();
}

CPaintDC::~CPaintDC() { m_pSystem->EndPaint(m_hWnd, m_ps); }
