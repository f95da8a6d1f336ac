#pragma once

// The window system's own records. Only the window system's sources include this header.

#include "winsys/winsys.h"

namespace winsys {

struct WindowSystem::WindowClass {
    WNDCLASS wc;
};

// A text painted in a window: 8-bit, as the program holds it; in device pixels of the client area.
struct PaintedText {
    std::string text;
    gfx::Rect area;
    friend bool operator==(const PaintedText&, const PaintedText&) = default;
};

struct WindowSystem::Window {
    HWND handle{};
    const WindowClass* cls = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND owner{};
    NativeId native = 0;
    void* user_data = nullptr;

    // Geometry, surface and regions are in device pixels (device_scale.h).
    gfx::Rect outer;  // screen coordinates, the manager's frame included
    Insets frame;
    ShowState state = ShowState::Normal;
    bool visible = false;
    bool enabled = true;
    bool destroying = false;

    gfx::Size size;        // of the native window, inside the manager's frame
    gfx::Surface surface;  // its pixels, the client edge and the client area; made at the first paint
    bool surface_short = false;  // the surface cannot be made the window's size, and the failure is told
    gfx::Region update;    // surface coordinates
    bool erase = false;
    bool exposed = false;          // the update region holds part the display has exposed
    bool unshown_picture = false;  // the surface holds a whole paint the display dropped, not yet shown
    bool focused = false;          // the display gave it the input focus

    // What assistive technologies are told the window holds.
    AccessibleRole accessible_role = AccessibleRole::Frame;
    std::vector<PaintedText> painted_texts;  // as last painted
    std::optional<PaintedText> button;       // a box's default button

    int client_edge() const { return (ex_style & WS_EX_CLIENTEDGE) ? 2 : 0; }  // in the program's pixels
    gfx::Rect bounds() const { return {0, 0, size.width, size.height}; }
};

struct WindowSystem::DeviceContext {
    DeviceContext(HWND window, gfx::Painter p, gfx::Region area)
        : hwnd(window), painter(std::move(p)), painted(std::move(area)) {}

    HWND hwnd{};
    gfx::Painter painter;
    gfx::Region painted;  // surface coordinates, presented when painting ends
    COLORREF text = gfx::kBlack;
    COLORREF background = gfx::kWhite;
    int background_mode = OPAQUE;
    COLORREF pen = gfx::kBlack;
    POINT position;
    std::vector<PaintedText> texts;  // drawn with this context
};

}  // namespace winsys
