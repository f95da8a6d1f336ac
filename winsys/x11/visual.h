#pragma once

// The visual the program's windows are made with, chosen once when the display opens: the
// default when it is TrueColor, else a deep TrueColor visual with a colormap of its own, else the
// default visual with the few colours the program draws allocated in its colormap.

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "winsys/x11/color_table.h"
#include "winsys/x11/pixel_layout.h"

namespace winsys::x11 {

// What the choice needs to know of one visual of the screen.
struct VisualOffer {
    int visual_class;  // StaticGray ... DirectColor
    int depth;
    std::uint32_t red_mask;
    std::uint32_t green_mask;
    std::uint32_t blue_mask;
    int bits_per_pixel;  // of the screen's images of that depth
    bool is_default;
};

struct VisualChoice {
    enum class Pixels { Masks, Allocated, AllocatedGray };  // how colours become pixel values
    std::size_t offer;
    Pixels pixels;
};

// The visual to draw with, or none with `error` saying why nothing serves.
std::optional<VisualChoice> choose_visual(std::span<const VisualOffer> offers, std::string& error);

// The name Xlib gives a visual class ("PseudoColor").
std::string visual_class_name(int visual_class);

// The chosen visual, the colormap its windows use and the way surface colours become its pixels.
// It owns the colormap it creates and the colours it allocates; it goes before the display.
class ScreenVisual {
public:
    // Chooses for the display's default screen; none with `error` set when nothing serves.
    static std::optional<ScreenVisual> open(Display* display, std::string& error);
    ~ScreenVisual();
    ScreenVisual(ScreenVisual&&) noexcept;
    ScreenVisual& operator=(ScreenVisual&&) noexcept;

    Visual* visual() const;
    int depth() const;
    // The size and row padding of the server's images of that depth.
    int bits_per_pixel() const;
    int scanline_pad() const;
    // True for the screen's default visual, whose windows take the parent's colormap.
    bool is_default() const;
    Colormap colormap() const;

    // Where each channel goes in a pixel; the masks are zero when colours are allocated.
    PixelLayout layout(int bits_per_pixel, bool msb_first) const;
    // The allocated colours; null when the pixels come from the masks.
    ColorTable* colors();

private:
    class State;
    explicit ScreenVisual(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace winsys::x11
