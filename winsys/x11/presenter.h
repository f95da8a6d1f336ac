#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <span>

#include "graphics/geometry.h"
#include "graphics/surface.h"
#include "winsys/x11/visual.h"

namespace winsys::x11 {

// Copies painted rectangles of surfaces to the windows of one display: the surfaces' plain parts
// as fills, and what is in memory as plain XPutImage requests, converted to the visual's layout
// where it differs from the surfaces'.
class Presenter {
public:
    // The visual's colours are allocated through it as surfaces show them; it outlives the presenter.
    Presenter(Display* display, ScreenVisual& visual);
    ~Presenter();
    Presenter(Presenter&&) noexcept;
    Presenter& operator=(Presenter&&) noexcept;

    // `window` is an X window of the presenter's visual; rects are in surface coordinates.
    void present(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects);

private:
    class State;
    std::unique_ptr<State> m_state;
};

}  // namespace winsys::x11
