#pragma once

#include <memory>
#include <optional>
#include <span>

#include "graphics/color.h"
#include "graphics/geometry.h"
#include "graphics/surface.h"

struct _XDisplay;  // Xlib's Display, declared here so that this header needs no X11 include

namespace winsys::x11 {

// Copies painted rectangles of surfaces to the windows of one display: through a shared-memory
// image for large surfaces when the server offers MIT-SHM, with plain XPutImage otherwise.
class Presenter {
public:
    explicit Presenter(_XDisplay* display);
    ~Presenter();
    Presenter(Presenter&&) noexcept;
    Presenter& operator=(Presenter&&) noexcept;

    // `window` is an X window of the display's default visual; rects are in surface coordinates.
    // A window that shows one colour all over, as the server has filled it, is sent only the
    // parts of the rects that differ from it.
    void present(unsigned long window, const gfx::Surface& surface, std::span<const gfx::Rect> rects,
                 std::optional<gfx::Color> shown = std::nullopt);

    // The pixel value of the colour on the default visual; none where a colour map decides it.
    std::optional<unsigned long> pixel_of(gfx::Color colour) const;

private:
    class State;
    std::unique_ptr<State> m_state;
};

}  // namespace winsys::x11
