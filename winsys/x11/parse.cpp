#include "winsys/x11/parse.h"

#include <X11/Xutil.h>

#include <algorithm>

#include "winsys/x11/frame_placement.h"

namespace winsys::x11 {

std::optional<ShowState> managed_state_from(std::span<const unsigned long> wm_state,
                                            std::span<const unsigned long> net_wm_state, const StateAtoms& atoms) {
    if (wm_state.empty() || wm_state[0] == WithdrawnState) return std::nullopt;
    if (wm_state[0] == IconicState) return ShowState::Minimized;
    const auto has = [&](Atom atom) { return std::ranges::count(net_wm_state, atom) > 0; };
    if (has(atoms.hidden)) return ShowState::Minimized;
    if (has(atoms.maximized_vert) && has(atoms.maximized_horz)) return ShowState::Maximized;
    return ShowState::Normal;
}

std::optional<Insets> remembered_frame_from(std::span<const unsigned long> items, Window manager, gfx::Size screen) {
    if (items.size() < 5 || items[0] != manager) return std::nullopt;
    return frame_from_sides(items.subspan(1), screen);
}

bool is_protocol_message(const XEvent& event, Atom wm_protocols, Atom protocol) {
    return event.type == ClientMessage && event.xclient.message_type == wm_protocols &&
           static_cast<Atom>(event.xclient.data.l[0]) == protocol;
}

ConfigureNews configure_news(const XConfigureEvent& configure) {
    const gfx::Point at{configure.x, configure.y};
    if (configure.send_event) return {.announced = at, .size = std::nullopt, .in_parent = std::nullopt};
    return {.announced = std::nullopt, .size = gfx::Size{configure.width, configure.height}, .in_parent = at};
}

bool request_in_time(Time request, Time since) {
    return request == CurrentTime || since == CurrentTime || request >= since;
}

bool answer_multiple(std::span<unsigned long> pairs, Atom multiple, const std::function<bool(Atom, Atom)>& convert) {
    if (pairs.empty() || pairs.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        if (pairs[i] == multiple || pairs[i + 1] == None ||
            !convert(static_cast<Atom>(pairs[i]), static_cast<Atom>(pairs[i + 1]))) {
            pairs[i + 1] = None;
        }
    }
    return true;
}

}  // namespace winsys::x11
