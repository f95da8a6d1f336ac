#include "winsys/x11/arrow_cursor.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib-xcb.h>
#include <X11/cursorfont.h>
#include <dlfcn.h>
#include <xcb/render.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace winsys::x11 {
namespace {

// A reply asked for and not waited for: polled until it has come, then kept until it goes; one
// that never came is thrown away.
class PendingReply {
public:
    PendingReply(xcb_connection_t* connection, unsigned int sequence)
        : m_connection(connection), m_sequence(sequence) {}
    ~PendingReply() {
        if (!m_come) xcb_discard_reply(m_connection, m_sequence);
        std::free(m_reply);
    }
    PendingReply(PendingReply&& other) noexcept
        : m_connection(other.m_connection),
          m_sequence(other.m_sequence),
          m_come(std::exchange(other.m_come, true)),
          m_reply(std::exchange(other.m_reply, nullptr)) {}
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    PendingReply& operator=(PendingReply&&) = delete;

    bool come() {
        if (m_come) return true;
        xcb_generic_error_t* error = nullptr;
        if (!xcb_poll_for_reply(m_connection, m_sequence, &m_reply, &error)) return false;
        std::free(error);
        m_come = true;
        return true;
    }
    // Null when the server answered with an error.
    template <typename Reply>
    const Reply* get() const {
        return static_cast<const Reply*>(m_reply);
    }

private:
    xcb_connection_t* m_connection;
    unsigned int m_sequence;
    bool m_come = false;
    void* m_reply = nullptr;
};

// libXcursor, loaded while the program is idle, as Xlib itself loads it for its own cursors. Only
// its reading of the theme's files is used, which asks nothing of the server.
class CursorLibrary {
public:
    CursorLibrary() : m_handle(dlopen("libXcursor.so.1", RTLD_LAZY | RTLD_LOCAL)) {
        if (!m_handle) return;
        m_load = reinterpret_cast<Load>(dlsym(m_handle.get(), "XcursorLibraryLoadImage"));
        m_destroy = reinterpret_cast<Destroy>(dlsym(m_handle.get(), "XcursorImageDestroy"));
    }

    using Image = std::unique_ptr<XcursorImage, void (*)(XcursorImage*)>;
    // The theme's image of the named cursor nearest the size, from the theme or those it inherits.
    Image load(const char* name, const char* theme, int size) const {
        if (!m_load || !m_destroy) return {nullptr, [](XcursorImage*) {}};
        return {m_load(name, theme, size), m_destroy};
    }

private:
    using Load = XcursorImage* (*)(const char*, const char*, int);
    using Destroy = void (*)(XcursorImage*);
    struct Closer {
        void operator()(void* handle) const { dlclose(handle); }
    };

    std::unique_ptr<void, Closer> m_handle;
    Load m_load = nullptr;
    Destroy m_destroy = nullptr;
};

// The theme and the size libXcursor would take: the environment, then the X resources, then a
// size from the resources' density or from the screen.
const char* cursor_theme(Display* display) {
    if (const char* theme = std::getenv("XCURSOR_THEME")) return theme;
    return XGetDefault(display, "Xcursor", "theme");
}

int cursor_size(Display* display) {
    const char* size = std::getenv("XCURSOR_SIZE");
    if (!size) size = XGetDefault(display, "Xcursor", "size");
    if (size && std::atoi(size) > 0) return std::atoi(size);
    if (const char* dpi = XGetDefault(display, "Xft", "dpi"); dpi && std::atoi(dpi) > 0) return std::atoi(dpi) * 16 / 72;
    const int screen = DefaultScreen(display);
    return std::min(DisplayWidth(display, screen), DisplayHeight(display, screen)) / 48;
}

bool has_depth_32(xcb_connection_t* connection, int screen_number) {
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screen.rem; ++i) xcb_screen_next(&screen);
    if (!screen.rem) return false;
    for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth)) {
        if (depth.data->depth == 32) return true;
    }
    return false;
}

// The format of 8-bit alpha, red, green and blue in a 32-bit pixel, the layout of a theme's image.
xcb_render_pictformat_t argb32_format(const xcb_render_query_pict_formats_reply_t& formats) {
    for (auto it = xcb_render_query_pict_formats_formats_iterator(&formats); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        const xcb_render_pictforminfo_t& f = *it.data;
        const xcb_render_directformat_t& d = f.direct;
        if (f.type == XCB_RENDER_PICT_TYPE_DIRECT && f.depth == 32 && d.alpha_shift == 24 && d.alpha_mask == 0xFF &&
            d.red_shift == 16 && d.red_mask == 0xFF && d.green_shift == 8 && d.green_mask == 0xFF && d.blue_shift == 0 &&
            d.blue_mask == 0xFF) {
            return f.id;
        }
    }
    return XCB_NONE;
}

}  // namespace

// The questions out at one time, and what they were.
class ArrowCursor::Answers {
public:
    enum class Stage { Extension, Render };

    explicit Answers(Stage at) : stage(at) {}
    bool come() {
        return std::ranges::all_of(replies, [](PendingReply& reply) { return reply.come(); });
    }

    Stage stage;
    std::vector<PendingReply> replies;
};

ArrowCursor::ArrowCursor(Display* display) : m_display(display), m_connection(XGetXCBConnection(display)) {}

ArrowCursor::~ArrowCursor() = default;

// xcb asks for RENDER on its own, for its requests to name it; a question of ours sent after it
// tells when that answer has come, as answers come in order.
ArrowCursor::Step ArrowCursor::step() {
    if (m_cursor.get()) return Step::Made;
    if (!m_answers) {
        xcb_prefetch_extension_data(m_connection, &xcb_render_id);
        m_answers = std::make_unique<Answers>(Answers::Stage::Extension);
        m_answers->replies.emplace_back(m_connection, xcb_query_extension(m_connection, 6, "RENDER").sequence);
        xcb_flush(m_connection);
        return Step::Sent;
    }
    if (!m_answers->come()) return Step::Waiting;
    switch (m_answers->stage) {
        case Answers::Stage::Extension: {
            const xcb_query_extension_reply_t* render = xcb_get_extension_data(m_connection, &xcb_render_id);
            if (!render || !render->present || !has_depth_32(m_connection, DefaultScreen(m_display))) {
                make_core_arrow();
                return Step::Made;
            }
            m_answers = std::make_unique<Answers>(Answers::Stage::Render);
            m_answers->replies.emplace_back(
                m_connection,
                xcb_render_query_version(m_connection, XCB_RENDER_MAJOR_VERSION, XCB_RENDER_MINOR_VERSION).sequence);
            m_answers->replies.emplace_back(m_connection, xcb_render_query_pict_formats(m_connection).sequence);
            xcb_flush(m_connection);
            return Step::Sent;
        }
        case Answers::Stage::Render: make_themed_arrow(); return Step::Made;
    }
    return Step::Waiting;
}

bool ArrowCursor::answer_come() { return m_answers && m_answers->come(); }

CursorOwner ArrowCursor::take() { return std::move(m_cursor); }

void ArrowCursor::make_core_arrow() {
    const xcb_font_t font = xcb_generate_id(m_connection);
    xcb_open_font(m_connection, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(m_connection);
    xcb_create_glyph_cursor(m_connection, cursor, font, font, XC_left_ptr, XC_left_ptr + 1, 0, 0, 0, 0xFFFF, 0xFFFF,
                            0xFFFF);
    xcb_close_font(m_connection, font);
    xcb_flush(m_connection);
    m_cursor = CursorOwner(m_display, cursor);
    m_answers.reset();
}

// A cursor of RENDER (0.5 and later) from a picture of the theme's image.
void ArrowCursor::make_themed_arrow() {
    const auto* version = m_answers->replies[0].get<xcb_render_query_version_reply_t>();
    const auto* formats = m_answers->replies[1].get<xcb_render_query_pict_formats_reply_t>();
    const bool cursors = version && (version->major_version > 0 || version->minor_version >= 5);
    const xcb_render_pictformat_t format = cursors && formats ? argb32_format(*formats) : XCB_NONE;
    const CursorLibrary library;
    const CursorLibrary::Image image = format != XCB_NONE ? library.load("left_ptr", cursor_theme(m_display),
                                                                         cursor_size(m_display))
                                                          : CursorLibrary::Image(nullptr, [](XcursorImage*) {});
    if (!image || image->width == 0 || image->height == 0) return make_core_arrow();

    // The image's pixels in the server's byte order.
    std::vector<std::uint32_t> pixels(image->pixels, image->pixels + std::size_t{image->width} * image->height);
    const bool server_msb_first = ImageByteOrder(m_display) == MSBFirst;
    if (server_msb_first != (std::endian::native == std::endian::big)) {
        for (std::uint32_t& p : pixels) p = __builtin_bswap32(p);
    }
    const auto width = static_cast<std::uint16_t>(image->width);
    const auto height = static_cast<std::uint16_t>(image->height);
    xcb_connection_t* c = m_connection;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, 32, pixmap, RootWindow(m_display, DefaultScreen(m_display)), width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, height, 0, 0, 0, 32,
                  static_cast<std::uint32_t>(pixels.size() * sizeof(std::uint32_t)),
                  reinterpret_cast<const std::uint8_t*>(pixels.data()));
    const xcb_render_picture_t picture = xcb_generate_id(c);
    xcb_render_create_picture(c, picture, pixmap, format, 0, nullptr);
    const xcb_cursor_t cursor = xcb_generate_id(c);
    xcb_render_create_cursor(c, cursor, picture, static_cast<std::uint16_t>(image->xhot),
                             static_cast<std::uint16_t>(image->yhot));
    xcb_render_free_picture(c, picture);
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, pixmap);
    xcb_flush(c);
    m_cursor = CursorOwner(m_display, cursor);
    m_answers.reset();
}

}  // namespace winsys::x11
