#include "winsys/x11/presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "winsys/x11/pixel_layout.h"

namespace winsys::x11 {
namespace {

// Pixels converted for an image go out in bands of at most this many bytes (and at least a row),
// so that the scratch buffer stays small whatever the size of the window.
constexpr std::size_t kScratchBytes = std::size_t{4} << 20;

std::byte* pixel_address(XImage& image, int x, int y) {
    return reinterpret_cast<std::byte*>(image.data) + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line +
           static_cast<std::ptrdiff_t>(x) * (image.bits_per_pixel / 8);
}

// Copies rect of the surface, which lies in its written part, to the same place in the image,
// converting the pixels when needed: by the layout's masks, or through the allocated colours when
// there are any.
void copy_into(XImage& image, const PixelLayout& layout, ColorTable* colors, const gfx::Surface& surface,
               const gfx::Rect& rect, gfx::Point to) {
    const bool same_format = !colors && matches_surface(layout);
    const auto width = static_cast<std::size_t>(rect.width());
    const auto stride = static_cast<std::size_t>(surface.width());
    for (int y = rect.top; y < rect.bottom; ++y) {
        const gfx::Color* source =
            surface.memory() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(rect.left);
        const int target_y = to.y + (y - rect.top);
        if (colors && image.bits_per_pixel < 8) {
            // Pixels within a byte, in the order the image's bit and byte orders give them.
            for (std::size_t x = 0; x < width; ++x) {
                XPutPixel(&image, to.x + static_cast<int>(x), target_y, colors->pixel(source[x]));
            }
            continue;
        }
        std::byte* target = pixel_address(image, to.x, target_y);
        if (same_format) {
            std::memcpy(target, source, width * sizeof(gfx::Color));
        } else if (colors) {
            convert_row({source, width}, target, *colors, layout);
        } else {
            convert_row({source, width}, target, layout);
        }
    }
}

}  // namespace

class Presenter::State {
public:
    State(Display* display, ScreenVisual& visual)
        : m_display(display), m_screen_visual(visual), m_depth(visual.depth()) {
        // A GC serves drawables of the depth it is made on, which the root has only for the
        // default visual.
        const Pixmap of_depth =
            XCreatePixmap(display, DefaultRootWindow(display), 1, 1, static_cast<unsigned>(m_depth));
        XGCValues values{};
        values.graphics_exposures = False;
        m_gc = XCreateGC(display, of_depth, GCGraphicsExposures, &values);
        XFreePixmap(display, of_depth);
    }
    ~State() { XFreeGC(m_display, m_gc); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Memory that cannot be had drops the present, told once: the window keeps what it shows.
    void present(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
        try {
            present_rects(window, surface, rects);
        } catch (const std::bad_alloc&) {
            if (!m_no_memory_reported) {
                m_no_memory_reported = true;
                std::fprintf(stderr, "vexmor: no memory to show the pixels of a window of %d x %d\n",
                             surface.width(), surface.height());
            }
        }
    }

private:
    // The surface's plain parts go as fills, which the server does in its own memory; only what
    // is drawn otherwise goes as an image.
    void present_rects(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
        m_clipped.clear();
        for (const gfx::Rect& r : rects) {
            const gfx::Rect c = r.intersected(surface.rect());
            if (c.empty()) continue;
            for (const gfx::Surface::PlainPart& part : surface.plain_parts(c)) fill(window, part);
            const gfx::Region written = surface.written_part(c);
            m_clipped.insert(m_clipped.end(), written.rects().begin(), written.rects().end());
        }
        if (!m_clipped.empty()) present_plain(window, surface);
        XFlush(m_display);
    }

    void fill(Window window, const gfx::Surface::PlainPart& part) {
        ColorTable* colors = m_screen_visual.colors();
        XSetForeground(m_display, m_gc,
                       colors ? colors->pixel(part.color) : pixel_value(part.color, layout(bits_per_pixel(), false)));
        m_fill_rects.clear();
        for (const gfx::Rect& r : part.area.rects()) {
            m_fill_rects.push_back({static_cast<short>(r.left), static_cast<short>(r.top),
                                    static_cast<unsigned short>(r.width()), static_cast<unsigned short>(r.height())});
        }
        XFillRectangles(m_display, window, m_gc, m_fill_rects.data(), static_cast<int>(m_fill_rects.size()));
    }

    void present_plain(Window window, const gfx::Surface& surface) {
        constexpr bool host_msb_first = std::endian::native == std::endian::big;
        ColorTable* colors = m_screen_visual.colors();
        if (const PixelLayout own = layout(bits_per_pixel(), host_msb_first); !colors && matches_surface(own)) {
            // XPutImage only reads the pixels, so the surface is sent as it is, with no copy.
            auto* pixels = const_cast<gfx::Color*>(surface.memory());
            XImage image = describe(reinterpret_cast<char*>(pixels), surface.rect().size(),
                                    surface.width() * static_cast<int>(sizeof(gfx::Color)), own);
            for (const gfx::Rect& r : m_clipped) put(window, image, r, {r.left, r.top});
            return;
        }
        const PixelLayout server = layout(bits_per_pixel(), ImageByteOrder(m_display) == MSBFirst);
        for (const gfx::Rect& r : m_clipped) {
            const int pad_bits = m_screen_visual.scanline_pad();
            const int bytes_per_line = (r.width() * server.bits_per_pixel + pad_bits - 1) / pad_bits * pad_bits / 8;
            const int band_rows =
                std::max(1, static_cast<int>(kScratchBytes / static_cast<std::size_t>(bytes_per_line)));
            for (int top = r.top; top < r.bottom; top += band_rows) {
                const gfx::Rect band{r.left, top, r.right, std::min(r.bottom, top + band_rows)};
                m_scratch.resize(static_cast<std::size_t>(bytes_per_line) * static_cast<std::size_t>(band.height()));
                XImage image =
                    describe(reinterpret_cast<char*>(m_scratch.data()), band.size(), bytes_per_line, server);
                copy_into(image, server, colors, surface, band, {0, 0});
                put(window, image, {0, 0, band.width(), band.height()}, {band.left, band.top});
            }
        }
    }

    XImage describe(char* data, gfx::Size size, int bytes_per_line, const PixelLayout& pixels) const {
        XImage image{};
        image.width = size.width;
        image.height = size.height;
        image.format = ZPixmap;
        image.data = data;
        image.byte_order = pixels.msb_first ? MSBFirst : LSBFirst;
        image.bitmap_unit = BitmapUnit(m_display);
        image.bitmap_bit_order = BitmapBitOrder(m_display);
        image.bitmap_pad = m_screen_visual.scanline_pad();
        image.depth = m_depth;
        image.bytes_per_line = bytes_per_line;
        image.bits_per_pixel = pixels.bits_per_pixel;
        image.red_mask = pixels.red_mask;
        image.green_mask = pixels.green_mask;
        image.blue_mask = pixels.blue_mask;
        XInitImage(&image);
        return image;
    }

    void put(Window window, XImage& image, const gfx::Rect& from, gfx::Point to) {
        XPutImage(m_display, window, m_gc, &image, from.left, from.top, to.x, to.y,
                  static_cast<unsigned>(from.width()), static_cast<unsigned>(from.height()));
    }

    PixelLayout layout(int bits_per_pixel, bool msb_first) const {
        return m_screen_visual.layout(bits_per_pixel, msb_first);
    }

    int bits_per_pixel() const { return m_screen_visual.bits_per_pixel(); }

    Display* m_display;
    ScreenVisual& m_screen_visual;
    int m_depth;
    GC m_gc = nullptr;
    bool m_no_memory_reported = false;
    std::vector<gfx::Rect> m_clipped;  // of the present under way: its parts in memory
    std::vector<XRectangle> m_fill_rects;
    std::vector<std::byte> m_scratch;
};

Presenter::Presenter(Display* display, ScreenVisual& visual) : m_state(std::make_unique<State>(display, visual)) {}
Presenter::~Presenter() = default;
Presenter::Presenter(Presenter&&) noexcept = default;
Presenter& Presenter::operator=(Presenter&&) noexcept = default;

void Presenter::present(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
    m_state->present(window, surface, rects);
}

}  // namespace winsys::x11
