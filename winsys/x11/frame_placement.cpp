#include "winsys/x11/frame_placement.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace winsys::x11 {
namespace {

constexpr unsigned long kMaxFrameSide = 1024;

// X coordinates are 16-bit signed; a window is at least 1 pixel and at most as large as a coordinate reaches.
constexpr std::int64_t kMinCoordinate = -32768;
constexpr std::int64_t kMaxCoordinate = 32767;
constexpr std::int64_t kMaxSize = 32767;

int coordinate(std::int64_t v) { return static_cast<int>(std::clamp(v, kMinCoordinate, kMaxCoordinate)); }
int size(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 1, kMaxSize)); }

}  // namespace

std::optional<Insets> frame_from_sides(std::span<const unsigned long> sides, gfx::Size screen) {
    const auto too_wide = [](unsigned long side) { return side > kMaxFrameSide; };
    if (sides.size() < 4 || std::ranges::any_of(sides.first(4), too_wide)) return std::nullopt;
    const auto side = [&](std::size_t i) { return static_cast<int>(sides[i]); };
    const Insets frame{side(0), side(2), side(1), side(3)};
    if (2 * (frame.left + frame.right) > screen.width || 2 * (frame.top + frame.bottom) > screen.height) {
        return std::nullopt;
    }
    return frame;
}

// Sums are made in 64 bits.
gfx::Rect placed_within(const gfx::Rect& outer, const Insets& frame) {
    const std::int64_t width = std::int64_t{outer.right} - outer.left - frame.left - frame.right;
    const std::int64_t height = std::int64_t{outer.bottom} - outer.top - frame.top - frame.bottom;
    return gfx::Rect::from_size(coordinate(outer.left), coordinate(outer.top), size(width), size(height));
}

std::optional<Insets> frame_around(const gfx::Rect& outer, const gfx::Rect& native, gfx::Size screen) {
    // A side below zero becomes a value far over any frame's, and is refused with it.
    const auto side = [](std::int64_t v) { return static_cast<unsigned long>(v); };
    const std::array<unsigned long, 4> sides{
        side(std::int64_t{native.left} - outer.left), side(std::int64_t{outer.right} - native.right),
        side(std::int64_t{native.top} - outer.top), side(std::int64_t{outer.bottom} - native.bottom)};
    return frame_from_sides(sides, screen);
}

std::optional<gfx::Point> asked_again(gfx::Point asked, gfx::Point wanted, gfx::Point got) {
    constexpr std::int64_t kMaxMisreading = 64;  // a frame's border, over the widest seen
    const std::int64_t dx = std::int64_t{wanted.x} - got.x;
    const std::int64_t dy = std::int64_t{wanted.y} - got.y;
    if ((dx == 0 && dy == 0) || std::max(std::abs(dx), std::abs(dy)) > kMaxMisreading) return std::nullopt;
    return gfx::Point{coordinate(asked.x + dx), coordinate(asked.y + dy)};
}

gfx::Rect outer_of(const gfx::Rect& native, const Insets& frame) {
    const int left = coordinate(std::int64_t{native.left} - frame.left);
    const int top = coordinate(std::int64_t{native.top} - frame.top);
    const std::int64_t width = std::int64_t{native.right} - native.left + frame.left + frame.right;
    const std::int64_t height = std::int64_t{native.bottom} - native.top + frame.top + frame.bottom;
    return gfx::Rect::from_size(left, top, size(width), size(height));
}

gfx::Rect centred_around(const gfx::Rect& outer, gfx::Size size, const Insets& frame) {
    const gfx::Size framed = outer_of(gfx::Rect::from_size(0, 0, size.width, size.height), frame).size();
    const auto start = [](int from, int to, int extent) {
        return coordinate((std::int64_t{from} + to - extent) / 2);
    };
    return gfx::Rect::from_size(start(outer.left, outer.right, framed.width),
                                start(outer.top, outer.bottom, framed.height), framed.width, framed.height);
}

void FramePlacement::expect(std::optional<Insets> known, bool asking) {
    m_answer_due = !known && asking;
    m_estimate = known.value_or(Insets{});
    m_estimate_answered = known.has_value();
}

std::optional<Insets> FramePlacement::take_answer(std::optional<Insets> answer) {
    m_answer_due = false;
    m_estimate = answer.value_or(Insets{});
    m_estimate_answered = answer.has_value();
    return answer;
}

std::optional<Insets> FramePlacement::report_extents(std::optional<Insets> extents) {
    m_extents = extents;
    return m_answer_due ? take_answer(extents) : std::nullopt;
}

Insets FramePlacement::frame(bool managed) const {
    if (!managed) return m_measured.value_or(Insets{});
    return m_extents.value_or(m_estimate);
}

// Until the window is in its normal state, its frame may be another (a maximised window's often
// has no sides), so the manager's answer is taken as the frame of its placement.
std::optional<Insets> FramePlacement::settle(const Conditions& now, const ExtentsReader& read_extents,
                                             const ExtentsReader& measure) {
    if (m_settled || !now.shown) return std::nullopt;
    if (!now.managed) return settle_unnamed(now, measure);
    if (!now.normal) {
        m_settled = m_estimate_answered;
        return std::nullopt;
    }
    if (!now.viewable) return std::nullopt;  // not framed yet
    if (read_extents) m_extents = read_extents();
    if (!m_extents) return std::nullopt;
    m_settled = true;
    if (*m_extents == m_estimate) return std::nullopt;
    return m_extents;
}

// With no manager that names itself, a manager may still run that does not (twm), or one may run
// behind a check window that a dead one left. Such a manager reparents the window before it maps
// it, so the map tells: a window mapped on the root has no frame, and one mapped in another window
// is measured, once.
std::optional<Insets> FramePlacement::settle_unnamed(const Conditions& now, const ExtentsReader& measure) {
    if (!now.viewable) return std::nullopt;
    m_settled = true;
    if (!now.framed || !now.normal || !measure) return std::nullopt;
    const Insets placed_for = frame(false);
    m_measured = measure();
    if (!m_measured || *m_measured == placed_for) return std::nullopt;
    return m_measured;
}

}  // namespace winsys::x11
