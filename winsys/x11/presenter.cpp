#include "winsys/x11/presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "winsys/x11/error_handlers.h"
#include "winsys/x11/pixel_layout.h"

namespace winsys::x11 {
namespace {

// Surfaces at least this large go through shared memory. For smaller ones copying the pixels into
// the request costs less than the round trip that makes the shared image safe to reuse.
constexpr long kShmMinimumArea = 256L * 256L;

struct PixmapFormat {
    int bits_per_pixel;
    int scanline_pad;
};

PixmapFormat pixmap_format(Display* display, int depth) {
    PixmapFormat found{depth > 16 ? 32 : depth > 8 ? 16 : 8, 32};
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) found = {formats[i].bits_per_pixel, formats[i].scanline_pad};
    }
    XFree(formats);
    return found;
}

std::byte* pixel_address(XImage& image, int x, int y) {
    return reinterpret_cast<std::byte*>(image.data) + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line +
           static_cast<std::ptrdiff_t>(x) * (image.bits_per_pixel / 8);
}

// Copies rect of the surface to the same place in the image, converting the pixels when needed.
void copy_into(XImage& image, const PixelLayout& layout, const gfx::Surface& surface, const gfx::Rect& rect,
               gfx::Point to) {
    const bool same_format = matches_surface(layout);
    const auto width = static_cast<std::size_t>(rect.width());
    for (int y = rect.top; y < rect.bottom; ++y) {
        const gfx::Color* source = surface.row(y) + rect.left;
        std::byte* target = pixel_address(image, to.x, to.y + (y - rect.top));
        if (same_format) {
            std::memcpy(target, source, width * sizeof(gfx::Color));
        } else {
            convert_row({source, width}, target, layout);
        }
    }
}

// A shared-memory image attached to the server. It does not move, since the image refers to `m_info`.
class ShmImage {
public:
    explicit ShmImage(Display* display) : m_display(display) {}
    ~ShmImage() {
        if (m_attached) XShmDetach(m_display, &m_info);
        if (m_image) {
            m_image->data = nullptr;  // the segment is not Xlib's to free
            XDestroyImage(m_image);
        }
        if (m_info.shmaddr) shmdt(m_info.shmaddr);
    }
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    // Creates the segment and has the server attach it; false when any step fails.
    bool attach(Visual* visual, int depth, gfx::Size size) {
        m_image = XShmCreateImage(m_display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &m_info,
                                  static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        if (!m_image) return false;
        const auto bytes = static_cast<std::size_t>(m_image->bytes_per_line) * static_cast<std::size_t>(size.height);
        m_info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_info.shmid < 0) return false;
        void* address = shmat(m_info.shmid, nullptr, 0);
        if (address != reinterpret_cast<void*>(-1)) {
            m_info.shmaddr = m_image->data = static_cast<char*>(address);
            m_info.readOnly = False;
            ErrorTrap trap(m_display);  // a remote server, for one, refuses the segment
            XShmAttach(m_display, &m_info);
            m_attached = !trap.failed();
        }
        // Once both sides are attached (or failed to), the segment goes away with its last user.
        shmctl(m_info.shmid, IPC_RMID, nullptr);
        return m_attached;
    }

    XImage& image() { return *m_image; }
    bool holds(gfx::Size size) const { return m_image->width >= size.width && m_image->height >= size.height; }

private:
    Display* m_display;
    XShmSegmentInfo m_info{0, -1, nullptr, False};
    XImage* m_image = nullptr;
    bool m_attached = false;
};

}  // namespace

class Presenter::State {
public:
    explicit State(Display* display)
        : m_display(display),
          m_visual(DefaultVisual(display, DefaultScreen(display))),
          m_depth(DefaultDepth(display, DefaultScreen(display))),
          m_format(pixmap_format(display, m_depth)) {
        XGCValues values{};
        values.graphics_exposures = False;
        m_gc = XCreateGC(display, DefaultRootWindow(display), GCGraphicsExposures, &values);
    }
    ~State() { XFreeGC(m_display, m_gc); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void present(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
        m_clipped.clear();
        for (const gfx::Rect& r : rects) {
            if (const gfx::Rect c = r.intersected(surface.rect()); !c.empty()) m_clipped.push_back(c);
        }
        if (m_clipped.empty()) return;
        // The first frame goes out as a plain image: setting up a shared segment would delay it
        // by more than the segment saves on one put.
        const long area = static_cast<long>(surface.width()) * surface.height();
        const bool shared = m_presented && area >= kShmMinimumArea && shm_usable();
        if (!(shared && present_shared(window, surface))) present_plain(window, surface);
        m_presented = true;
        XFlush(m_display);
    }

private:
    // Asked when a shared image is first wanted, which spares the start-up a round trip.
    bool shm_usable() {
        if (!m_shm_usable) m_shm_usable = XShmQueryExtension(m_display) == True;
        return *m_shm_usable;
    }

    PixelLayout layout(int bits_per_pixel, bool msb_first) const {
        return {static_cast<std::uint32_t>(m_visual->red_mask), static_cast<std::uint32_t>(m_visual->green_mask),
                static_cast<std::uint32_t>(m_visual->blue_mask), bits_per_pixel, msb_first};
    }

    bool present_shared(Window window, const gfx::Surface& surface) {
        if (!m_shm || !m_shm->holds(surface.rect().size())) {
            const gfx::Size size{std::max(surface.width(), m_shm ? m_shm->image().width : 0),
                                 std::max(surface.height(), m_shm ? m_shm->image().height : 0)};
            m_shm.reset();
            auto shm = std::make_unique<ShmImage>(m_display);
            if (!shm->attach(m_visual, m_depth, size)) {
                m_shm_usable = false;  // this server will not take segments: stay with plain images
                return false;
            }
            m_shm = std::move(shm);
        }
        XImage& image = m_shm->image();
        const PixelLayout target = layout(image.bits_per_pixel, image.byte_order == MSBFirst);
        for (const gfx::Rect& r : m_clipped) {
            copy_into(image, target, surface, r, {r.left, r.top});
            XShmPutImage(m_display, window, m_gc, &image, r.left, r.top, r.left, r.top,
                         static_cast<unsigned>(r.width()), static_cast<unsigned>(r.height()), False);
        }
        // The server reads the segment while it handles the requests; once it has, the next
        // present may overwrite it.
        XSync(m_display, False);
        return true;
    }

    void present_plain(Window window, const gfx::Surface& surface) {
        constexpr bool host_msb_first = std::endian::native == std::endian::big;
        if (const PixelLayout own = layout(m_format.bits_per_pixel, host_msb_first); matches_surface(own)) {
            // XPutImage only reads the pixels, so the surface is sent as it is, with no copy.
            auto* pixels = const_cast<gfx::Color*>(surface.pixels().data());
            XImage image = describe(reinterpret_cast<char*>(pixels), surface.rect().size(),
                                    surface.width() * static_cast<int>(sizeof(gfx::Color)), own);
            for (const gfx::Rect& r : m_clipped) put(window, image, r, {r.left, r.top});
            return;
        }
        const PixelLayout server = layout(m_format.bits_per_pixel, ImageByteOrder(m_display) == MSBFirst);
        for (const gfx::Rect& r : m_clipped) {
            const int pad_bits = m_format.scanline_pad;
            const int bytes_per_line = (r.width() * server.bits_per_pixel + pad_bits - 1) / pad_bits * pad_bits / 8;
            m_scratch.resize(static_cast<std::size_t>(bytes_per_line) * static_cast<std::size_t>(r.height()));
            XImage image = describe(reinterpret_cast<char*>(m_scratch.data()), r.size(), bytes_per_line, server);
            copy_into(image, server, surface, r, {0, 0});
            put(window, image, {0, 0, r.width(), r.height()}, {r.left, r.top});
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
        image.bitmap_pad = m_format.scanline_pad;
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

    Display* m_display;
    Visual* m_visual;
    int m_depth;
    PixmapFormat m_format;
    GC m_gc = nullptr;
    bool m_presented = false;
    std::optional<bool> m_shm_usable;
    std::unique_ptr<ShmImage> m_shm;
    std::vector<gfx::Rect> m_clipped;
    std::vector<std::byte> m_scratch;
};

Presenter::Presenter(Display* display) : m_state(std::make_unique<State>(display)) {}
Presenter::~Presenter() = default;
Presenter::Presenter(Presenter&&) noexcept = default;
Presenter& Presenter::operator=(Presenter&&) noexcept = default;

void Presenter::present(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
    m_state->present(window, surface, rects);
}

}  // namespace winsys::x11
