#pragma once

// The frame a window manager puts around one window, from the window's creation until its
// placement fits the frame it really got. A window is placed before it is mapped, so its frame
// must be estimated: known without asking, the manager's answer to a question, or none. Once the
// window is mapped in its normal state, the frame it got is compared with the estimate once, and
// a difference corrects the placement. A manager that names itself nowhere reports no frame, yet
// may put the window in one: that frame is measured from the window tree once it is mapped. Pure
// state: the backend feeds it what the manager said and what the tree shows.

#include <functional>
#include <optional>
#include <span>

#include "graphics/geometry.h"
#include "winsys/backend.h"

namespace winsys::x11 {

// The frame that a property's sides describe (left, right, top, bottom, as in _NET_FRAME_EXTENTS
// and the remembered frame), or none when it is no manager's frame on a screen of `screen`: fewer
// than four sides, a side over 1024 pixels, or sides that take more than half the screen across or
// down. Any client may write such a property.
std::optional<Insets> frame_from_sides(std::span<const unsigned long> sides, gfx::Size screen);

// Where the native window goes so that with its frame it fills `outer`. Under NorthWest gravity
// the requested position is where the manager puts the frame's top-left corner. Both keep to the
// coordinates and sizes an X window can have, whatever the frame.
gfx::Rect placed_within(const gfx::Rect& outer, const Insets& frame);
// The frame that the window tree shows: `outer`, the outer bounds of the top-level window holding
// the native window (its border included), around `native`, both on the root. None when `native`
// is not inside `outer`, or the sides are no manager's frame on a screen of `screen`.
std::optional<Insets> frame_around(const gfx::Rect& outer, const gfx::Rect& native, gfx::Size screen);

// Where to ask a native window to go again after it was asked to go to `asked` so as to be at
// `wanted`, and went to `got`: a manager that reports no frame may read a position in its own way,
// off by its frame's border. None when it is where it should be, or so far off that it is no such
// misreading (the user or the manager put it elsewhere).
std::optional<gfx::Point> asked_again(gfx::Point asked, gfx::Point wanted, gfx::Point got);

// The outer bounds of a native window inside its frame.
gfx::Rect outer_of(const gfx::Rect& native, const Insets& frame);
// The outer bounds of a window of `size` inside `frame`, centred where `outer` is.
gfx::Rect centred_around(const gfx::Rect& outer, gfx::Size size, const Insets& frame);

class FramePlacement {
public:
    // At creation: the frame when it is known without asking, or whether the manager is asked.
    void expect(std::optional<Insets> known, bool asking);
    // The manager has been asked and has not answered yet.
    bool answer_due() const { return m_answer_due; }
    // The manager's answer, or none when it did not come in time. Returns the answer, for the
    // frames remembered for later windows.
    std::optional<Insets> take_answer(std::optional<Insets> answer);

    // The manager reports the window's frame (_NET_FRAME_EXTENTS); none when it took it away.
    // While an answer is due, this is the answer. Returns an answer taken, as take_answer().
    std::optional<Insets> report_extents(std::optional<Insets> extents);
    bool has_extents() const { return m_extents.has_value(); }

    // The frame around the window: as reported once it is, estimated until then; without a
    // manager that names itself, the frame measured, or none.
    Insets frame(bool managed) const;

    struct Conditions {
        bool managed = false;  // a manager runs
        bool shown = false;    // the window is mapped by us, not withdrawn
        bool viewable = false; // the manager has framed and mapped it
        bool normal = false;   // in its normal state, where its frame is the one of its placement
        bool framed = false;   // a window other than the root holds it: a manager reparented it
    };
    // Compares the frame the window got with the estimate, once it can: returns the frame to
    // place the window for when they differ. `read_extents`, when given, reads the reported frame
    // again first, as the property may be newer than the last event about it. Without a manager
    // that names itself, `measure` reads the frame from the window tree, once the window is mapped
    // and framed; none when the tree shows no frame.
    using ExtentsReader = std::function<std::optional<Insets>()>;
    std::optional<Insets> settle(const Conditions& now, const ExtentsReader& read_extents = {},
                                 const ExtentsReader& measure = {});
    bool settled() const { return m_settled; }

private:
    std::optional<Insets> settle_unnamed(const Conditions& now, const ExtentsReader& measure);

    Insets m_estimate;
    bool m_estimate_answered = false;  // the estimate is the manager's answer or known, not a guess
    bool m_answer_due = false;
    std::optional<Insets> m_extents;
    std::optional<Insets> m_measured;  // from the window tree, under a manager that names itself nowhere
    bool m_settled = false;
};

}  // namespace winsys::x11
