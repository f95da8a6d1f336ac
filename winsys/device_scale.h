#pragma once

// The program's pixels and the display's. On a desktop of high density the display shows each of
// the program's pixels as a block of scale by scale device pixels. The window system keeps its
// windows' geometry, surfaces and regions in device pixels, as the backend reports them, and gives
// the program its own pixels: these are the only conversions between the two.

#include <algorithm>

#include "graphics/geometry.h"
#include "winsys/backend.h"

namespace winsys {

class DeviceScale {
public:
    constexpr explicit DeviceScale(int factor) : m_factor(std::clamp(factor, 1, kMaxDeviceScale)) {}

    constexpr int factor() const { return m_factor; }

    // From the program's pixels to the display's. Coordinates are held within a billion pixels of
    // the origin, so that sums of two stay in range whatever the program passes.
    constexpr int to_device(int v) const {
        constexpr long long kLimit = 1LL << 30;
        return static_cast<int>(std::clamp(static_cast<long long>(v) * m_factor, -kLimit, kLimit));
    }
    constexpr gfx::Point to_device(gfx::Point p) const { return {to_device(p.x), to_device(p.y)}; }
    constexpr gfx::Rect to_device(const gfx::Rect& r) const {
        return {to_device(r.left), to_device(r.top), to_device(r.right), to_device(r.bottom)};
    }

    // From the display's pixels to the program's: a point to the program pixel that holds it, a
    // size and a rectangle outwards, to every program pixel a device pixel of theirs falls in.
    constexpr int to_program(int v) const { return floor_div(v); }
    constexpr gfx::Point to_program(gfx::Point p) const { return {floor_div(p.x), floor_div(p.y)}; }
    constexpr gfx::Size to_program(gfx::Size s) const { return {ceil_div(s.width), ceil_div(s.height)}; }
    constexpr gfx::Rect to_program(const gfx::Rect& r) const {
        return {floor_div(r.left), floor_div(r.top), ceil_div(r.right), ceil_div(r.bottom)};
    }

private:
    constexpr int floor_div(int v) const { return v / m_factor - (v % m_factor < 0 ? 1 : 0); }
    constexpr int ceil_div(int v) const { return v / m_factor + (v % m_factor > 0 ? 1 : 0); }

    int m_factor;
};

}  // namespace winsys
