#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <span>

#include "graphics/geometry.h"
#include "graphics/surface.h"
#include "winsys/x11/visual.h"

namespace winsys::x11 {

// The two ways pixels reach a window: a plain put copies them through the connection; a shared
// put has the server read them from a segment this process wrote them into.
enum class PresentWay { Plain, Shared };

// What the choice goes by, in pixels.
struct PresentSizes {
    long area = 0;           // of the surface presented
    long previous_area = 0;  // of the window's present before, or 0
    long touched_area = 0;   // of the segment, written to before
};

// A shared put costs less than a plain one once the segment's pages are in use, but each page
// written for the first time costs a fault on both sides, dearer than a plain put of it. So a
// surface goes through the segment when it fits where the segment has been written to, or when it
// is a step of a resize, which the next steps will reuse; the first present of a size far from the
// last, one that grows to a size not seen before at once, goes plain, and so do small surfaces.
PresentWay way_to_present(const PresentSizes& sizes);

// Copies painted rectangles of surfaces to the windows of one display: through a shared-memory
// image when the server offers MIT-SHM and way_to_present() chooses it, with plain XPutImage
// otherwise.
class Presenter {
public:
    // The visual's colours are allocated through it as surfaces show them; it outlives the presenter.
    Presenter(Display* display, ScreenVisual& visual);
    ~Presenter();
    Presenter(Presenter&&) noexcept;
    Presenter& operator=(Presenter&&) noexcept;

    // `window` is an X window of the presenter's visual; rects are in surface coordinates.
    void present(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects);
    // Memory for the window's surface as it is resized (Backend::pixel_store_for).
    std::unique_ptr<gfx::PixelStore> store_for(Window window, gfx::Size from, gfx::Size to);

private:
    class State;
    std::unique_ptr<State> m_state;
};

}  // namespace winsys::x11
