#pragma once

// The X11 backend: native windows on an X server, managed by whatever window manager runs there
// (or none). This header needs no X11 include; only the files of this folder use Xlib.

#include <memory>
#include <string>

#include "winsys/backend.h"

namespace winsys::x11 {

class X11Backend final : public Backend {
public:
    // Connects to the named display (null: $DISPLAY). On failure returns null and sets `error`.
    static std::unique_ptr<X11Backend> open(const char* display_name, std::string& error);

    class Connection;  // defined with the Xlib code; only open() can make one
    explicit X11Backend(std::unique_ptr<Connection> connection);
    ~X11Backend() override;
    X11Backend(const X11Backend&) = delete;
    X11Backend& operator=(const X11Backend&) = delete;

    NativeId create_window(const NativeWindowDescription& description) override;
    void destroy_window(NativeId id) override;
    Insets frame_extents(NativeId id) override;
    void set_outer_bounds(NativeId id, const gfx::Rect& outer) override;
    void set_title(NativeId id, const std::string& title) override;
    void show(NativeId id, ShowState state) override;
    void hide(NativeId id) override;
    void activate(NativeId id) override;
    bool present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) override;

    gfx::Size screen_size() const override;
    bool has_window_manager() const override;

    bool dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) override;
    void wake() override;

private:
    std::unique_ptr<Connection> m_connection;
};

}  // namespace winsys::x11
