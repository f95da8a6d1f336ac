#pragma once

// The framework's value types: points, sizes, rectangles and 8-bit strings.

#include <string>
#include <string_view>

#include "winsys/winsys.h"

// The platform's names, as programs written for this framework spell them.
using winsys::BOOL;
using winsys::COLORREF;
using winsys::DWORD;
using winsys::HDC;
using winsys::HWND;
using winsys::LPARAM;
using winsys::LRESULT;
using winsys::MSG;
using winsys::POINT;
using winsys::RECT;
using winsys::SIZE;
using winsys::UINT;
using winsys::WPARAM;
using winsys::FALSE;
using winsys::TRUE;
using LONG = long;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPCTSTR = const char*;

class CPoint : public POINT {
public:
    constexpr CPoint() = default;
    constexpr CPoint(int x_, int y_) : POINT{x_, y_} {}
    constexpr CPoint(POINT p) : POINT(p) {}
};

class CSize : public SIZE {
public:
    constexpr CSize() = default;
    constexpr CSize(int cx, int cy) : SIZE{cx, cy} {}
    constexpr CSize(SIZE s) : SIZE(s) {}
};

class CRect : public RECT {
public:
    constexpr CRect() = default;
    constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    constexpr CRect(const RECT& r) : RECT(r) {}

    constexpr int Width() const { return right - left; }
    constexpr int Height() const { return bottom - top; }
    constexpr bool IsRectEmpty() const { return empty(); }
    constexpr CPoint TopLeft() const { return {left, top}; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// 8-bit text with its length.
class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(std::string_view text) : m_text(text) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char* GetString() const { return m_text.c_str(); }
    operator LPCTSTR() const { return m_text.c_str(); }
    std::string_view view() const { return m_text; }

    CString& operator+=(std::string_view more) {
        m_text += more;
        return *this;
    }
    friend bool operator==(const CString&, const CString&) = default;

private:
    std::string m_text;
};
