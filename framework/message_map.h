#pragma once

// Message maps: static tables that bind window messages to member handlers. Each entry holds the
// message and a thunk, made by a template from the handler itself, which unpacks the message's
// parameters and calls the handler on the right class. The handler's signature is checked when
// the table is compiled, and no member-function pointer is ever cast to another type.

#include <type_traits>

#include "framework/types.h"

class CCmdTarget;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    LRESULT (*pfn)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);  // null ends the table
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root of the hierarchy
    const AFX_MSGMAP_ENTRY* lpEntries;
};

namespace afx {

template <class Member>
struct member_of;
template <class Class, class Function>
struct member_of<Function Class::*> {
    using type = Class;
    using function = Function;
};

// One thunk per handler signature the framework knows.
template <auto Handler, class Signature>
struct Thunk;

template <auto Handler>
struct Thunk<Handler, void()> {
    static LRESULT call(CCmdTarget& target, WPARAM, LPARAM) {
        auto& self = static_cast<typename member_of<decltype(Handler)>::type&>(target);
        (self.*Handler)();
        return 0;
    }
};

template <auto Handler>
struct Thunk<Handler, void(UINT, CPoint)> {
    static LRESULT call(CCmdTarget& target, WPARAM wParam, LPARAM lParam) {
        auto& self = static_cast<typename member_of<decltype(Handler)>::type&>(target);
        (self.*Handler)(static_cast<UINT>(wParam), CPoint(winsys::GET_X_LPARAM(lParam), winsys::GET_Y_LPARAM(lParam)));
        return 0;
    }
};

template <auto Handler>
struct Thunk<Handler, void(BOOL)> {
    static LRESULT call(CCmdTarget& target, WPARAM wParam, LPARAM) {
        auto& self = static_cast<typename member_of<decltype(Handler)>::type&>(target);
        (self.*Handler)(static_cast<BOOL>(wParam));
        return 0;
    }
};

template <UINT Message, class Signature, class ThisClass, auto Handler>
constexpr AFX_MSGMAP_ENTRY entry() {
    using Member = member_of<decltype(Handler)>;
    static_assert(std::is_same_v<typename Member::function, Signature>,
                  "this handler's signature does not match its message");
    static_assert(std::is_base_of_v<typename Member::type, ThisClass>,
                  "a message map names only handlers of its own class and its bases");
    return {Message, &Thunk<Handler, Signature>::call};
}

}  // namespace afx

#define afx_msg

#define DECLARE_MESSAGE_MAP()                                   \
protected:                                                      \
    static const AFX_MSGMAP* GetThisMessageMap();               \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                  \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                          \
        using ThisClass = theClass;                                             \
        using TheBaseClass = baseClass;                                         \
        static_assert(std::is_base_of_v<TheBaseClass, ThisClass>);             \
        static constexpr AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                       \
            AFX_MSGMAP_ENTRY{0, nullptr}};                                      \
        static constexpr AFX_MSGMAP messageMap{&TheBaseClass::GetThisMessageMap, entries}; \
        return &messageMap;                                                     \
    }

#define AFX_ON_MESSAGE(message, signature, handler) \
    ::afx::entry<message, signature, ThisClass, &ThisClass::handler>(),

#define ON_WM_PAINT() AFX_ON_MESSAGE(winsys::WM_PAINT, void(), OnPaint)
#define ON_WM_LBUTTONDOWN() AFX_ON_MESSAGE(winsys::WM_LBUTTONDOWN, void(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_ON_MESSAGE(winsys::WM_LBUTTONUP, void(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_ON_MESSAGE(winsys::WM_LBUTTONDBLCLK, void(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_CLOSE() AFX_ON_MESSAGE(winsys::WM_CLOSE, void(), OnClose)
#define ON_WM_DESTROY() AFX_ON_MESSAGE(winsys::WM_DESTROY, void(), OnDestroy)
#define ON_WM_NCDESTROY() AFX_ON_MESSAGE(winsys::WM_NCDESTROY, void(), OnNcDestroy)
