#include "winsys/x11/frame_placement.h"

#include <algorithm>

namespace winsys::x11 {

gfx::Rect placed_within(const gfx::Rect& outer, const Insets& frame) {
    return gfx::Rect::from_size(outer.left, outer.top, std::max(1, outer.width() - frame.left - frame.right),
                                std::max(1, outer.height() - frame.top - frame.bottom));
}

gfx::Rect outer_of(const gfx::Rect& native, const Insets& frame) {
    return {native.left - frame.left, native.top - frame.top, native.right + frame.right,
            native.bottom + frame.bottom};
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
    if (!managed) return {};
    return m_extents.value_or(m_estimate);
}

// Until the window is in its normal state, its frame may be another (a maximised window's often
// has no sides), so the manager's answer is taken as the frame of its placement.
std::optional<Insets> FramePlacement::settle(const Conditions& now, const ExtentsReader& read_extents) {
    if (m_settled || !now.shown) return std::nullopt;
    if (!now.managed || !now.normal) {
        m_settled = !now.managed || m_estimate_answered;
        return std::nullopt;
    }
    if (!now.viewable) return std::nullopt;  // not framed yet
    if (read_extents) m_extents = read_extents();
    if (!m_extents) return std::nullopt;
    m_settled = true;
    if (*m_extents == m_estimate) return std::nullopt;
    return m_extents;
}

}  // namespace winsys::x11
