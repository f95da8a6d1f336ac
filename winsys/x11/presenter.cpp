#include "winsys/x11/presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "winsys/x11/pixel_layout.h"
#include "winsys/x11/shm_segment.h"

namespace winsys::x11 {
namespace {

// Surfaces smaller than this go plain, where a shared put saves less than a page fault costs.
constexpr long kShmMinimumArea = 256L * 256L;
// A present whose area differs from the one before by at most this fraction of it is a step of a
// resize, as a drag makes them.
constexpr long kResizeStepFraction = 8;
// A segment keeps this much of what it has touched whatever size the surfaces take, as surfaces do.
constexpr std::size_t kKeptBytes = gfx::Surface::kKeptCapacity * 4;
// Pixels converted for a plain image go out in bands of at most this many bytes (and at least a
// row), so that the scratch buffer stays small whatever the size of the window.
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

// An event that tells the put it waits for has been handled by the server: its completion, or
// anything the server sent after it.
Bool tells_put_done(Display* display, XEvent*, XPointer put_serial) {
    return LastKnownRequestProcessed(display) >= *reinterpret_cast<unsigned long*>(put_serial) ? True : False;
}

}  // namespace

PresentWay way_to_present(const PresentSizes& sizes) {
    if (sizes.area < kShmMinimumArea) return PresentWay::Plain;
    if (sizes.area <= sizes.touched_area) return PresentWay::Shared;
    const long change = std::abs(sizes.area - sizes.previous_area);
    const bool resize_step = change > 0 && change * kResizeStepFraction <= sizes.area;
    return resize_step ? PresentWay::Shared : PresentWay::Plain;
}

class Presenter::State {
public:
    State(Display* display, ScreenVisual& visual)
        : m_display(display), m_screen_visual(visual), m_visual(visual.visual()), m_depth(visual.depth()) {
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

    // A window resized by a step, as in a drag, has its surface in a segment of its own, which the
    // server reads without a copy, where the server's pixels are the surface's; one that jumps to a
    // size beyond what that segment has touched gets memory of the process's own back, whose fresh
    // pages cost less.
    std::unique_ptr<gfx::PixelStore> store_for(Window window, gfx::Size from, gfx::Size to) {
        const long from_area = static_cast<long>(from.width) * from.height;
        const long to_area = static_cast<long>(to.width) * to.height;
        const auto lent = m_lent.find(window);
        if (lent != m_lent.end()) {
            const PresentSizes sizes{to_area, from_area, lent->second->touched_area()};
            if (way_to_present(sizes) == PresentWay::Plain) return std::make_unique<gfx::OwnPixels>();
            return nullptr;
        }
        const bool step = way_to_present({to_area, from_area, 0}) == PresentWay::Shared;
        if (!step || !m_presented || !surface_layout_shared() || !shm_usable()) return nullptr;
        return std::make_unique<LentSegment>(*this, window);
    }

private:
    // A window's surface in a segment of its own. The presenter knows it by its window for as
    // long as it lives.
    class LentSegment final : public gfx::PixelStore {
    public:
        LentSegment(State& presenter, Window window) : m_presenter(presenter), m_window(window) {
            m_presenter.m_lent[window] = this;
        }
        ~LentSegment() override {
            const auto it = m_presenter.m_lent.find(m_window);
            if (it != m_presenter.m_lent.end() && it->second == this) m_presenter.m_lent.erase(it);
        }
        LentSegment(const LentSegment&) = delete;
        LentSegment& operator=(const LentSegment&) = delete;

        gfx::Color* data() const override {
            return m_segment ? reinterpret_cast<gfx::Color*>(m_segment->info().shmaddr) : nullptr;
        }
        std::size_t capacity() const override { return m_segment ? m_segment->bytes() / sizeof(gfx::Color) : 0; }
        bool reserve(std::size_t pixels) override {
            if (pixels <= capacity()) return true;
            if (pixels > SIZE_MAX / sizeof(gfx::Color)) return false;
            auto segment = std::make_unique<SharedSegment>(m_presenter.m_display);
            const SharedSegment::Outcome outcome = segment->attach(pixels * sizeof(gfx::Color));
            if (outcome == SharedSegment::Outcome::Refused) m_presenter.m_shm_usable = false;  // nor lent again
            if (outcome != SharedSegment::Outcome::Attached) return false;
            m_image.reset();
            m_segment = std::move(segment);  // the server reads the one before until it has handled its puts
            m_touched = 0;
            return true;
        }
        void release_after(std::size_t pixels) override {
            before_write();
            if (m_segment) m_segment->release_after(pixels * sizeof(gfx::Color));
            m_touched = std::min(m_touched, pixels);
        }
        void before_write() override { m_presenter.await_server_read(m_put_serial); }

        long touched_area() const { return static_cast<long>(m_touched); }

        // Puts the rects of the surface, which lies in this segment, on the window; false when the
        // surface does not lie in it or the server's image of its size is laid out otherwise.
        bool put(const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
            if (!m_segment || surface.memory() != data()) return false;
            const gfx::Size size = surface.rect().size();
            if (!m_image || m_image->width != size.width || m_image->height != size.height) {
                m_image.reset(XShmCreateImage(m_presenter.m_display, m_presenter.m_visual,
                                              static_cast<unsigned>(m_presenter.m_depth), ZPixmap,
                                              m_segment->info().shmaddr, &m_segment->info(),
                                              static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)));
            }
            if (!m_image || m_image->bytes_per_line != size.width * static_cast<int>(sizeof(gfx::Color))) return false;
            for (const gfx::Rect& r : rects) {
                m_put_serial = NextRequest(m_presenter.m_display);
                XShmPutImage(m_presenter.m_display, m_window, m_presenter.m_gc, m_image.get(), r.left, r.top, r.left,
                             r.top, static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), True);
            }
            const std::size_t pixels = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
            m_touched = std::max(m_touched, pixels);
            return true;
        }

    private:
        State& m_presenter;
        Window m_window;
        std::unique_ptr<SharedSegment> m_segment;
        SharedImage m_image;  // the segment described at the size of the surface last put
        std::size_t m_touched = 0;  // pixels, from the segment's start
        unsigned long m_put_serial = 0;
    };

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
        const long area = static_cast<long>(surface.width()) * surface.height();
        const PresentSizes sizes{area, window == m_last_window ? m_last_area : 0, touched_area(surface.width())};
        m_last_window = window;
        m_last_area = area;
        if (m_clipped.empty()) {
            XFlush(m_display);
            return;
        }
        if (const auto lent = m_lent.find(window); lent != m_lent.end() && lent->second->put(surface, m_clipped)) {
            XFlush(m_display);
            return;
        }
        // The first frame goes out as a plain image, which spares the start-up the extension's
        // round trip.
        const bool shared = m_presented && way_to_present(sizes) == PresentWay::Shared && shm_usable();
        if (!(shared && present_shared(window, surface))) present_plain(window, surface);
        m_presented = true;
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

    // The server's images of the visual hold the surface's pixels as they are.
    bool surface_layout_shared() const {
        return !m_screen_visual.colors() &&
               matches_surface(layout(bits_per_pixel(), ImageByteOrder(m_display) == MSBFirst));
    }

    // Asked when a shared image is first wanted, which spares the start-up a round trip.
    bool shm_usable() {
        if (!m_shm_usable) m_shm_usable = XShmQueryExtension(m_display) == True;
        return *m_shm_usable;
    }

    PixelLayout layout(int bits_per_pixel, bool msb_first) const {
        return m_screen_visual.layout(bits_per_pixel, msb_first);
    }

    std::size_t bytes_per_line(int width) const {
        const auto pad = static_cast<std::size_t>(m_screen_visual.scanline_pad());
        return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits_per_pixel()) + pad - 1) / pad * pad / 8;
    }

    std::size_t image_bytes(gfx::Size size) const {
        return bytes_per_line(size.width) * static_cast<std::size_t>(size.height);
    }

    // The pixels of surfaces of this width that fit where the segment has been written to.
    long touched_area(int width) const {
        const std::size_t line = bytes_per_line(width);
        return line ? static_cast<long>(m_touched_bytes / line) * width : 0;
    }

    // The segment holds a whole screen's image, or as many whole screens as the surface needs, so
    // that a window resized within the screen reuses it; its pages are touched only as surfaces
    // grow into them. A large segment that a surface uses a quarter of gives the rest back.
    bool present_shared(Window window, const gfx::Surface& surface) {
        const gfx::Size size = surface.rect().size();
        const std::size_t wanted = image_bytes(size);
        if (!m_segment || m_segment->bytes() < wanted) {
            const int screen = DefaultScreen(m_display);
            const std::size_t screen_bytes =
                image_bytes({DisplayWidth(m_display, screen), DisplayHeight(m_display, screen)});
            if (!make_segment(gfx::grown_capacity(0, wanted, screen_bytes)) && !make_segment(wanted)) return false;
        }
        await_server_read(m_put_serial);
        if (m_touched_bytes > kKeptBytes && wanted < m_touched_bytes / 4) {
            m_segment->release_after(wanted);
            m_touched_bytes = wanted;
        }
        if (!m_image || m_image->width != size.width || m_image->height != size.height) {
            m_image.reset(XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap,
                                          m_segment->info().shmaddr, &m_segment->info(),
                                          static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)));
            if (!m_image) return false;
        }
        XImage& image = *m_image;
        const PixelLayout target = layout(image.bits_per_pixel, image.byte_order == MSBFirst);
        for (const gfx::Rect& r : m_clipped) {
            copy_into(image, target, m_screen_visual.colors(), surface, r, {r.left, r.top});
            m_put_serial = NextRequest(m_display);
            XShmPutImage(m_display, window, m_gc, &image, r.left, r.top, r.left, r.top,
                         static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), True);
        }
        m_touched_bytes = std::max(m_touched_bytes, wanted);
        return true;
    }

    // False when the segment cannot be had; the one in use, if any, stays.
    bool make_segment(std::size_t bytes) {
        auto segment = std::make_unique<SharedSegment>(m_display);
        switch (segment->attach(bytes)) {
            case SharedSegment::Outcome::Attached: break;
            case SharedSegment::Outcome::Refused:
                m_shm_usable = false;  // this server will not take segments: stay with plain images
                m_image.reset();
                m_segment.reset();
                return false;
            case SharedSegment::Outcome::NoMemory: return false;
        }
        m_image.reset();
        m_segment = std::move(segment);
        m_touched_bytes = 0;
        return true;
    }

    // The server reads a segment when it handles a put, some time after it was sent; it must have
    // done so before the segment is written again. The completion the put asks for, or anything
    // later, tells; the events stay queued for the ordinary path.
    void await_server_read(unsigned long put_serial) {
        if (LastKnownRequestProcessed(m_display) >= put_serial) return;
        XEvent event;
        XPeekIfEvent(m_display, &event, tells_put_done, reinterpret_cast<XPointer>(&put_serial));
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

    int bits_per_pixel() const { return m_screen_visual.bits_per_pixel(); }

    Display* m_display;
    ScreenVisual& m_screen_visual;
    Visual* m_visual;
    int m_depth;
    GC m_gc = nullptr;
    bool m_presented = false;
    std::optional<bool> m_shm_usable;
    std::unique_ptr<SharedSegment> m_segment;
    SharedImage m_image;  // the segment described at the size of the surface last put through it
    std::size_t m_touched_bytes = 0;  // of the segment, from its start
    unsigned long m_put_serial = 0;   // of the last shared put
    Window m_last_window = None;
    long m_last_area = 0;  // of the surface last presented, of m_last_window
    std::map<Window, LentSegment*> m_lent;  // the segments windows' surfaces lie in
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

std::unique_ptr<gfx::PixelStore> Presenter::store_for(Window window, gfx::Size from, gfx::Size to) {
    return m_state->store_for(window, from, to);
}

}  // namespace winsys::x11
