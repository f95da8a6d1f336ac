#include "winsys/x11/visual.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "winsys/x11/error_handlers.h"
#include "winsys/x11/owners.h"

namespace winsys::x11 {
namespace {

bool whole_bytes(int bits_per_pixel) {
    return bits_per_pixel == 8 || bits_per_pixel == 16 || bits_per_pixel == 24 || bits_per_pixel == 32;
}

// Pixels smaller than a byte are written one at a time through Xlib, which knows their order.
bool part_of_a_byte(int bits_per_pixel) { return bits_per_pixel == 1 || bits_per_pixel == 2 || bits_per_pixel == 4; }

// A TrueColor visual whose pixels the masks describe. Another than the default must have no bits
// beyond its channels: those are an alpha channel, and the zero written there would show the
// window as transparent under a compositing manager.
bool usable_true_color(const VisualOffer& offer) {
    if (offer.visual_class != TrueColor || !whole_bytes(offer.bits_per_pixel)) return false;
    const std::uint32_t r = offer.red_mask, g = offer.green_mask, b = offer.blue_mask;
    if (r == 0 || g == 0 || b == 0 || (r & g) != 0 || (r & b) != 0 || (g & b) != 0) return false;
    return offer.is_default || std::popcount(r | g | b) == offer.depth;
}

// The first offer that `better` ranks highest among those `usable` takes.
template <typename Usable, typename Better>
std::optional<std::size_t> best_offer(std::span<const VisualOffer> offers, Usable usable, Better better) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < offers.size(); ++i) {
        if (usable(offers[i]) && (!best || better(offers[i], offers[*best]))) best = i;
    }
    return best;
}

struct PixmapFormat {
    int bits_per_pixel;
    int scanline_pad;
};

PixmapFormat pixmap_format(std::span<const XPixmapFormatValues> formats, int depth) {
    for (const XPixmapFormatValues& f : formats) {
        if (f.depth == depth) return {f.bits_per_pixel, f.scanline_pad};
    }
    return {depth > 16 ? 32 : depth > 8 ? 16 : 8, 32};
}

std::string cannot_show(int visual_class, int depth) {
    return "cannot show colours on the default visual (" + visual_class_name(visual_class) + ", depth " +
           std::to_string(depth) + ")";
}

template <typename T>
struct XFreer {
    void operator()(T* data) const { XFree(data); }
};

}  // namespace

std::string visual_class_name(int visual_class) {
    switch (visual_class) {
        case StaticGray: return "StaticGray";
        case GrayScale: return "GrayScale";
        case StaticColor: return "StaticColor";
        case PseudoColor: return "PseudoColor";
        case TrueColor: return "TrueColor";
        case DirectColor: return "DirectColor";
        default: return "class " + std::to_string(visual_class);
    }
}

// A TrueColor visual shows every colour as it is, and a deep one shows each exactly: one of them
// is taken before the default when the default is shallower, with a colormap of its own (which
// costs nothing, its colours being fixed). One of 8 bits or fewer is never taken over the default:
// it holds too few levels to show the greys of the system colours apart, where the default
// colormap of such a screen has room for each of them exactly, and keeps the screen's colours.
std::optional<VisualChoice> choose_visual(std::span<const VisualOffer> offers, std::string& error) {
    const auto is_default = std::ranges::find_if(offers, &VisualOffer::is_default);
    const auto default_offer = is_default == offers.end()
                                   ? std::nullopt
                                   : std::optional(static_cast<std::size_t>(is_default - offers.begin()));
    // The default first, then depth 24, whose pixels are the surface's own, then the deepest.
    const auto better = [](const VisualOffer& a, const VisualOffer& b) {
        if (a.is_default != b.is_default) return a.is_default;
        if ((a.depth == 24) != (b.depth == 24)) return a.depth == 24;
        return a.depth > b.depth;
    };
    const auto deeper_than = [](int depth) {
        return [depth](const VisualOffer& o) { return usable_true_color(o) && o.depth > depth; };
    };
    if (const auto deep = best_offer(offers, deeper_than(23), better)) {
        return VisualChoice{*deep, VisualChoice::Pixels::Masks};
    }
    if (default_offer && usable_true_color(offers[*default_offer])) {
        return VisualChoice{*default_offer, VisualChoice::Pixels::Masks};
    }
    if (const auto other = best_offer(offers, deeper_than(8), better)) {
        return VisualChoice{*other, VisualChoice::Pixels::Masks};
    }
    if (!default_offer) {
        error = "cannot show colours: the screen names no default visual";
        return std::nullopt;
    }
    const VisualOffer& d = offers[*default_offer];
    const bool writable = whole_bytes(d.bits_per_pixel) || part_of_a_byte(d.bits_per_pixel);
    if (writable && (d.visual_class == StaticGray || d.visual_class == GrayScale)) {
        return VisualChoice{*default_offer, VisualChoice::Pixels::AllocatedGray};
    }
    if (writable && (d.visual_class == PseudoColor || d.visual_class == StaticColor || d.visual_class == DirectColor)) {
        return VisualChoice{*default_offer, VisualChoice::Pixels::Allocated};
    }
    error = cannot_show(d.visual_class, d.depth);
    return std::nullopt;
}

class ScreenVisual::State {
public:
    State(Display* display, Visual* visual, int depth, PixmapFormat format, bool is_default)
        : m_display(display), m_visual(visual), m_depth(depth), m_format(format), m_is_default(is_default) {
        const int screen = DefaultScreen(display);
        if (is_default) {
            m_colormap = DefaultColormap(display, screen);
        } else {
            const Colormap own = XCreateColormap(display, RootWindow(display, screen), visual, AllocNone);
            m_own_colormap = ColormapOwner(display, own);
            m_colormap = m_own_colormap.get();
        }
    }
    ~State() {
        if (!m_colors || m_colors->cells().empty()) return;
        std::vector<unsigned long> pixels;
        for (const ColorCell& cell : m_colors->cells()) pixels.push_back(cell.pixel);
        XFreeColors(m_display, m_colormap, pixels.data(), static_cast<int>(pixels.size()), 0);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // False when the colormap cannot hold black and white apart.
    bool allocate_colors(ColorTable::Tone tone) {
        m_colors.emplace(tone, [display = m_display, colormap = m_colormap](gfx::Color c) {
            return allocate(display, colormap, c);
        });
        return m_colors->tells_black_from_white();
    }

    Display* m_display;
    Visual* m_visual;
    int m_depth;
    PixmapFormat m_format;
    bool m_is_default;
    ColormapOwner m_own_colormap;
    Colormap m_colormap = None;
    std::optional<ColorTable> m_colors;

private:
    // A full colormap refuses with a protocol error, which is an answer here and not a fault.
    static std::optional<ColorCell> allocate(Display* display, Colormap colormap, gfx::Color color) {
        XColor asked{};
        asked.red = static_cast<unsigned short>(gfx::red(color) * 257);
        asked.green = static_cast<unsigned short>(gfx::green(color) * 257);
        asked.blue = static_cast<unsigned short>(gfx::blue(color) * 257);
        asked.flags = DoRed | DoGreen | DoBlue;
        ErrorTrap trap(display);
        if (!XAllocColor(display, colormap, &asked) || trap.failed()) return std::nullopt;
        const auto channel = [](unsigned short value) { return static_cast<std::uint8_t>(value >> 8); };
        return ColorCell{color, static_cast<std::uint32_t>(asked.pixel),
                         gfx::rgb(channel(asked.red), channel(asked.green), channel(asked.blue))};
    }
};

// The visuals and the image formats are in what the server sent when the connection opened, so
// choosing costs no round trip; only allocating colours does.
std::optional<ScreenVisual> ScreenVisual::open(Display* display, std::string& error) {
    const int screen = DefaultScreen(display);
    int format_count = 0;
    std::unique_ptr<XPixmapFormatValues, XFreer<XPixmapFormatValues>> format_list(
        XListPixmapFormats(display, &format_count));
    const std::span<const XPixmapFormatValues> formats(format_list.get(),
                                                       format_list ? static_cast<std::size_t>(format_count) : 0);

    XVisualInfo wanted{};
    wanted.screen = screen;
    int count = 0;
    std::unique_ptr<XVisualInfo, XFreer<XVisualInfo>> infos(XGetVisualInfo(display, VisualScreenMask, &wanted, &count));
    const std::span<const XVisualInfo> visuals(infos.get(), infos ? static_cast<std::size_t>(count) : 0);
    std::vector<VisualOffer> offers;
    for (const XVisualInfo& v : visuals) {
        offers.push_back({v.c_class, v.depth, static_cast<std::uint32_t>(v.red_mask),
                          static_cast<std::uint32_t>(v.green_mask), static_cast<std::uint32_t>(v.blue_mask),
                          pixmap_format(formats, v.depth).bits_per_pixel, v.visual == DefaultVisual(display, screen)});
    }
    const std::optional<VisualChoice> choice = choose_visual(offers, error);
    if (!choice) return std::nullopt;

    const XVisualInfo& chosen = visuals[choice->offer];
    auto state = std::make_unique<State>(display, chosen.visual, chosen.depth, pixmap_format(formats, chosen.depth),
                                         offers[choice->offer].is_default);
    if (choice->pixels != VisualChoice::Pixels::Masks) {
        const auto tone =
            choice->pixels == VisualChoice::Pixels::AllocatedGray ? ColorTable::Tone::Gray : ColorTable::Tone::Color;
        if (!state->allocate_colors(tone)) {
            error = cannot_show(chosen.c_class, chosen.depth) + ": its colormap has no room for black and white";
            return std::nullopt;
        }
    }
    return ScreenVisual(std::move(state));
}

ScreenVisual::ScreenVisual(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ScreenVisual::~ScreenVisual() = default;
ScreenVisual::ScreenVisual(ScreenVisual&&) noexcept = default;
ScreenVisual& ScreenVisual::operator=(ScreenVisual&&) noexcept = default;

Visual* ScreenVisual::visual() const { return m_state->m_visual; }
int ScreenVisual::depth() const { return m_state->m_depth; }
int ScreenVisual::bits_per_pixel() const { return m_state->m_format.bits_per_pixel; }
int ScreenVisual::scanline_pad() const { return m_state->m_format.scanline_pad; }
bool ScreenVisual::is_default() const { return m_state->m_is_default; }
Colormap ScreenVisual::colormap() const { return m_state->m_colormap; }
ColorTable* ScreenVisual::colors() { return m_state->m_colors ? &*m_state->m_colors : nullptr; }

PixelLayout ScreenVisual::layout(int bits_per_pixel, bool msb_first) const {
    if (m_state->m_colors) return {0, 0, 0, bits_per_pixel, msb_first};
    const Visual* v = m_state->m_visual;
    return {static_cast<std::uint32_t>(v->red_mask), static_cast<std::uint32_t>(v->green_mask),
            static_cast<std::uint32_t>(v->blue_mask), bits_per_pixel, msb_first};
}

}  // namespace winsys::x11
