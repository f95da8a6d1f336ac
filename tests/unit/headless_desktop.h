#pragma once

// A fresh window system on the headless display, for one test.

#include <gtest/gtest.h>

#include <memory>

#include "winsys/headless/headless_backend.h"
#include "winsys/winsys.h"

namespace testing_support {

inline gfx::Font load_font(int scale = 1) {
    std::string error;
    std::optional<gfx::Font> font = gfx::Font::load_system_font(error, scale);
    if (!font) throw std::runtime_error(error);
    return std::move(*font);
}

struct HeadlessDesktop {
    explicit HeadlessDesktop(winsys::HeadlessBackend::Options options = {}) {
        auto backend = std::make_unique<winsys::HeadlessBackend>(options);
        display = backend.get();
        system = std::make_unique<winsys::WindowSystem>(std::move(backend), load_font(options.device_scale));
    }

    winsys::HeadlessBackend* display;
    std::unique_ptr<winsys::WindowSystem> system;

    // Delivers everything the display has pending and runs what it queues, without waiting.
    // Returns the quit code if the queue ended with a quit.
    std::optional<int> pump() {
        winsys::MSG msg;
        while (system->PeekMessage(msg, winsys::PM_REMOVE)) {
            if (msg.message == winsys::WM_QUIT) return static_cast<int>(msg.wParam);
            system->DispatchMessage(msg);
        }
        return std::nullopt;
    }
};

// The colours present in a rectangle of a surface, for checks such as "all background".
inline std::size_t count_color(const gfx::Surface& s, const gfx::Rect& r, gfx::Color c) {
    std::size_t n = 0;
    gfx::Rect area = r.intersected(s.rect());
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += s.at(x, y) == c;
    return n;
}

}  // namespace testing_support
