#include "winsys/x11/presenter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "winsys/x11/error_handlers.h"
#include "winsys/x11/pixel_layout.h"

namespace winsys::x11 {
namespace {

// Surfaces at least this large go through shared memory. For smaller ones copying the pixels into
// the request costs less than the round trip that makes the shared image safe to reuse.
constexpr long kShmMinimumArea = 256L * 256L;
// Pixels converted for a plain image go out in bands of at most this many bytes (and at least a
// row), so that the scratch buffer stays small whatever the size of the window.
constexpr std::size_t kScratchBytes = std::size_t{4} << 20;

std::byte* pixel_address(XImage& image, int x, int y) {
    return reinterpret_cast<std::byte*>(image.data) + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line +
           static_cast<std::ptrdiff_t>(x) * (image.bits_per_pixel / 8);
}

// Copies rect of the surface to the same place in the image, converting the pixels when needed:
// by the layout's masks, or through the allocated colours when there are any.
void copy_into(XImage& image, const PixelLayout& layout, ColorTable* colors, const gfx::Surface& surface,
               const gfx::Rect& rect, gfx::Point to) {
    const bool same_format = !colors && matches_surface(layout);
    const auto width = static_cast<std::size_t>(rect.width());
    for (int y = rect.top; y < rect.bottom; ++y) {
        const gfx::Color* source = surface.row(y) + rect.left;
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

    enum class Outcome { Attached, NoMemory, Refused };

    // Creates the segment and has the server attach it. A segment this process cannot have (no
    // memory, or more than the system allows) says nothing of the server, which may take a smaller one.
    Outcome attach(Visual* visual, int depth, gfx::Size size) {
        m_image = XShmCreateImage(m_display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &m_info,
                                  static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        if (!m_image) return Outcome::NoMemory;
        const auto bytes = static_cast<std::size_t>(m_image->bytes_per_line) * static_cast<std::size_t>(size.height);
        m_info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (m_info.shmid < 0) return Outcome::NoMemory;
        void* address = shmat(m_info.shmid, nullptr, 0);
        Outcome outcome = Outcome::NoMemory;
        if (address != reinterpret_cast<void*>(-1)) {
            m_info.shmaddr = m_image->data = static_cast<char*>(address);
            m_info.readOnly = False;
            ErrorTrap trap(m_display);  // a remote server, for one, refuses the segment
            XShmAttach(m_display, &m_info);
            m_attached = !trap.failed();
            outcome = m_attached ? Outcome::Attached : Outcome::Refused;
        }
        // Once both sides are attached (or failed to), the segment goes away with its last user.
        shmctl(m_info.shmid, IPC_RMID, nullptr);
        return outcome;
    }

    XImage& image() { return *m_image; }
    gfx::Size size() const { return {m_image->width, m_image->height}; }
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

private:
    void present_rects(Window window, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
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

    // Asked when a shared image is first wanted, which spares the start-up a round trip.
    bool shm_usable() {
        if (!m_shm_usable) m_shm_usable = XShmQueryExtension(m_display) == True;
        return *m_shm_usable;
    }

    PixelLayout layout(int bits_per_pixel, bool msb_first) const {
        return m_screen_visual.layout(bits_per_pixel, msb_first);
    }

    // The segment holds the largest surface presented through it. One larger than a full-HD
    // window's is made again at the window's size once the window that made it grow presents one
    // under a quarter of its area.
    bool present_shared(Window window, const gfx::Surface& surface) {
        const gfx::Size wanted = surface.rect().size();
        const long held = m_shm ? static_cast<long>(m_shm->size().width) * m_shm->size().height : 0;
        const bool shrunk = m_shm && window == m_shm_grown_for &&
                            held > static_cast<long>(gfx::Surface::kKeptCapacity) &&
                            4L * wanted.width * wanted.height < held;
        if (!m_shm || !m_shm->holds(wanted) || shrunk) {
            const gfx::Size size = (m_shm && !shrunk) ? gfx::Size{std::max(wanted.width, m_shm->size().width),
                                                                  std::max(wanted.height, m_shm->size().height)}
                                                      : wanted;
            if (shrunk) m_shm.reset();  // the large segment goes before the small one is made
            auto shm = std::make_unique<ShmImage>(m_display);
            switch (shm->attach(m_visual, m_depth, size)) {
            case ShmImage::Outcome::Attached: break;
            case ShmImage::Outcome::Refused:
                m_shm_usable = false;  // this server will not take segments: stay with plain images
                m_shm.reset();
                return false;
            case ShmImage::Outcome::NoMemory:
                // The segment in use, if any, still serves the surfaces it holds.
                return false;
            }
            m_shm = std::move(shm);
            m_shm_grown_for = window;
        }
        XImage& image = m_shm->image();
        const PixelLayout target = layout(image.bits_per_pixel, image.byte_order == MSBFirst);
        for (const gfx::Rect& r : m_clipped) {
            copy_into(image, target, m_screen_visual.colors(), surface, r, {r.left, r.top});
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
        ColorTable* colors = m_screen_visual.colors();
        if (const PixelLayout own = layout(bits_per_pixel(), host_msb_first); !colors && matches_surface(own)) {
            // XPutImage only reads the pixels, so the surface is sent as it is, with no copy.
            auto* pixels = const_cast<gfx::Color*>(surface.pixels().data());
            XImage image = describe(reinterpret_cast<char*>(pixels), surface.rect().size(),
                                    surface.width() * static_cast<int>(sizeof(gfx::Color)), own);
            for (const gfx::Rect& r : m_clipped) put(window, image, r, {r.left, r.top});
            return;
        }
        const PixelLayout server = layout(bits_per_pixel(), ImageByteOrder(m_display) == MSBFirst);
        for (const gfx::Rect& r : m_clipped) {
            const int pad_bits = m_screen_visual.scanline_pad();
            const int bytes_per_line = (r.width() * server.bits_per_pixel + pad_bits - 1) / pad_bits * pad_bits / 8;
            const int band_rows = std::max(1, static_cast<int>(kScratchBytes / static_cast<std::size_t>(bytes_per_line)));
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
    std::unique_ptr<ShmImage> m_shm;
    Window m_shm_grown_for = None;  // the window whose surface last made the segment larger
    bool m_no_memory_reported = false;
    std::vector<gfx::Rect> m_clipped;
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
