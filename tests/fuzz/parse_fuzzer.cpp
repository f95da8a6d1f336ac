// Arbitrary data, as another client could write or send it, for the X11 backend's parsing of it:
// property items, client messages, configure events, selection requests, the startup id and the
// resource database. Each answer stays within what its function documents, whatever the input.
//
// An input is a selector byte (modulo the number of `Target`s), then the operands of that target
// (missing bytes read as 0):
//   long    a byte whose bits 0-1 say how the value is made: 0 a value below 8 (the next byte
//           modulo 8), so that items often meet the atoms; 1 an X id or atom (3 bytes); 2 a full
//           64-bit value (8 bytes); 3 all bits set
//   longs   a count byte, then that many longs
//   size    a screen side: 2 bytes, from 0 to 65535
//   rest    every byte left, as text
// managed state: three atoms (hidden, maximized vertically, horizontally) as longs, then
//   WM_STATE's and _NET_WM_STATE's items as longs each
// frame: the screen's size, the manager's window as a long, the items as longs, then an outer
//   rectangle as four 32-bit values
// client message: the event type byte, WM_PROTOCOLS and the protocol as longs, then the five
//   items as longs
// configure: a synthetic byte (bit 0), then x, y, width and height as 32-bit values
// selection request: the request's and the ownership's time as longs, MULTIPLE as a long, then
//   the pairs as longs and, for each pair in turn, whether it converts (a bit of the next bytes)
// startup id, resources: the rest as text

#include <X11/Xutil.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "winsys/x11/desktop_scale.h"
#include "winsys/x11/frame_placement.h"
#include "winsys/x11/parse.h"
#include "winsys/x11/startup_notification.h"

namespace {

using namespace winsys::x11;
using winsys::Insets;
using winsys::ShowState;

enum class Target : std::uint8_t { State, Frame, Message, Configure, Request, StartupId, Resources };
constexpr int kTargets = static_cast<int>(Target::Resources) + 1;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "parse_fuzzer: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fault(what);
}

// The fuzz input as a stream of operands; past its end every read gives 0.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::uint8_t byte() { return m_next < m_data.size() ? m_data[m_next++] : 0; }
    std::uint64_t bytes(int count) {
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i) value |= std::uint64_t{byte()} << (8 * i);
        return value;
    }
    std::int32_t int32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes(4))); }
    unsigned long item() {
        switch (byte() & 3) {
            case 0: return byte() % 8;
            case 1: return static_cast<unsigned long>(bytes(3));
            case 2: return static_cast<unsigned long>(bytes(8));
            default: return ULONG_MAX;
        }
    }
    std::vector<unsigned long> items() {
        std::vector<unsigned long> longs(byte());
        for (unsigned long& l : longs) l = item();
        return longs;
    }
    std::string rest() {
        std::string text(m_data.begin() + static_cast<std::ptrdiff_t>(std::min(m_next, m_data.size())), m_data.end());
        m_next = m_data.size();
        return text;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_next = 0;
};

void managed_state(Reader& in) {
    const StateAtoms atoms{.hidden = in.item(), .maximized_vert = in.item(), .maximized_horz = in.item()};
    const std::vector<unsigned long> wm_state = in.items();
    const std::vector<unsigned long> net_wm_state = in.items();
    const auto state = managed_state_from(wm_state, net_wm_state, atoms);
    const auto has = [&](Atom atom) { return std::ranges::count(net_wm_state, atom) > 0; };
    if (wm_state.empty() || wm_state[0] == WithdrawnState) return check(!state, "a withdrawn window has a state");
    check(state.has_value(), "a window in WM_STATE has no state");
    const bool minimized = wm_state[0] == IconicState || has(atoms.hidden);
    const bool maximized = !minimized && has(atoms.maximized_vert) && has(atoms.maximized_horz);
    check(*state == (minimized ? ShowState::Minimized : maximized ? ShowState::Maximized : ShowState::Normal),
          "the state is not the one WM_STATE and _NET_WM_STATE give");
}

// A frame taken from any client is a manager's: no side over 1024, half the screen at most.
void check_frame(const Insets& f, gfx::Size screen) {
    const auto side = [](int v) { return v >= 0 && v <= 1024; };
    check(side(f.left) && side(f.top) && side(f.right) && side(f.bottom), "a frame side out of bounds");
    check(2 * (f.left + f.right) <= screen.width && 2 * (f.top + f.bottom) <= screen.height,
          "a frame larger than half the screen");
}

// Within X's 16-bit coordinates, and at least a pixel across.
void check_x_window(const gfx::Rect& r) {
    const auto coordinate = [](int v) { return v >= -32768 && v <= 32767; };
    check(coordinate(r.left) && coordinate(r.top), "a placement outside X's coordinates");
    const std::int64_t width = std::int64_t{r.right} - r.left;
    const std::int64_t height = std::int64_t{r.bottom} - r.top;
    check(width >= 1 && width <= 32767 && height >= 1 && height <= 32767, "a placement of a size no X window has");
}

void frame(Reader& in) {
    const int width = static_cast<int>(in.bytes(2));
    const gfx::Size screen{width, static_cast<int>(in.bytes(2))};
    const Window manager = in.item();
    const std::vector<unsigned long> items = in.items();
    const auto sides = frame_from_sides(items, screen);
    if (sides) check_frame(*sides, screen);
    if (items.size() >= 4 && std::ranges::all_of(std::span(items).first(4), [](unsigned long s) { return s <= 16; }) &&
        screen.width >= 128 && screen.height >= 128) {
        check(sides.has_value(), "small sides on a large screen are no frame");
    }
    const auto remembered = remembered_frame_from(items, manager, screen);
    if (items.size() < 5 || items[0] != manager) {
        check(!remembered, "a frame remembered for another manager is taken");
    } else {
        check(remembered == frame_from_sides(std::span(items).subspan(1), screen),
              "the remembered frame is not the frame its sides give");
    }
    const int left = in.int32();
    const int top = in.int32();
    const int right = in.int32();
    const gfx::Rect outer{left, top, right, in.int32()};
    const Insets f = sides.value_or(Insets{});
    check_x_window(placed_within(outer, f));
    check_x_window(outer_of(outer, f));
}

void client_message(Reader& in) {
    XEvent event{};
    event.type = in.byte() % (LASTEvent + 1);
    const Atom protocols = in.item();
    const Atom protocol = in.item();
    event.xclient.message_type = in.item();
    event.xclient.format = 32;
    for (long& l : event.xclient.data.l) l = static_cast<long>(in.item());
    const bool is = is_protocol_message(event, protocols, protocol);
    check(is == (event.type == ClientMessage && event.xclient.message_type == protocols &&
                 static_cast<Atom>(event.xclient.data.l[0]) == protocol),
          "a protocol message is told apart from other messages by more than its type and first item");
}

void configure(Reader& in) {
    XConfigureEvent event{};
    event.type = ConfigureNotify;
    event.send_event = (in.byte() & 1) != 0;
    event.x = in.int32();
    event.y = in.int32();
    event.width = in.int32();
    event.height = in.int32();
    const ConfigureNews news = configure_news(event);
    check(news.announced.has_value() != news.size.has_value(), "a configure tells both or neither");
    check(news.announced.has_value() == static_cast<bool>(event.send_event), "a synthetic configure gives a size");
    if (news.announced) {
        check(news.announced->x == event.x && news.announced->y == event.y, "the announced position moved");
    }
    if (news.size) check(news.size->width == event.width && news.size->height == event.height, "the size changed");
    check(news.in_parent.has_value() == news.size.has_value(), "a real configure's place in its parent is lost");
    if (news.in_parent) check(news.in_parent->x == event.x && news.in_parent->y == event.y, "the place moved");
}

void selection_request(Reader& in) {
    const Time request = in.item();
    const Time since = in.item();
    check(request_in_time(request, since) == (request == CurrentTime || since == CurrentTime || request >= since),
          "a request's time is judged against something else than the ownership's start");
    const Atom multiple = in.item();
    const std::vector<unsigned long> asked = in.items();
    std::vector<unsigned long> pairs = asked;
    // The pairs that reach convert, in order: all but MULTIPLE and those without a property.
    std::vector<std::size_t> convertible;
    for (std::size_t i = 0; i + 1 < asked.size(); i += 2) {
        if (asked[i] != multiple && asked[i + 1] != None) convertible.push_back(i);
    }
    std::vector<bool> refused;
    const auto convert = [&](Atom target, Atom property) {
        check(refused.size() < convertible.size(), "a pair converted that cannot be");
        const std::size_t i = convertible[refused.size()];
        check(target == asked[i] && property == asked[i + 1], "a pair converted out of order");
        refused.push_back((in.byte() & 1) != 0);
        return !refused.back();
    };
    const bool answered = answer_multiple(pairs, multiple, convert);
    check(pairs.size() == asked.size(), "the pairs changed in number");
    if (!answered) {
        check(asked.empty() || asked.size() % 2 != 0, "an even list of pairs is refused");
        check(pairs == asked && refused.empty(), "a refused list is changed or converted");
        return;
    }
    check(refused.size() == convertible.size(), "a convertible pair is not converted");
    std::size_t next = 0;
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        check(pairs[i] == asked[i], "a target changed");
        const bool tried = next < convertible.size() && convertible[next] == i;
        const bool kept = tried && !refused[next];
        next += tried ? 1 : 0;
        check(pairs[i + 1] == (kept ? asked[i + 1] : None), "a pair's property is not the answer to it");
    }
}

void startup_id(Reader& in) {
    const std::string id = in.rest();
    const auto time = time_in_startup_id(id);
    if (!time) return;
    const std::size_t at = id.rfind("_TIME");
    check(at != std::string::npos, "a time without _TIME");
    const std::string digits = id.substr(at + 5);
    check(!digits.empty() && std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }),
          "a time from what is not all digits");
    check(std::to_string(*time) == digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1)),
          "a time other than its digits");
}

void resources(Reader& in) {
    const std::string text = in.rest();
    const int scale = device_scale_from_resources(text.c_str());
    check(scale >= 1 && scale <= 3, "a device scale out of 1 to 3");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(std::span(data, size));
    switch (static_cast<Target>(in.byte() % kTargets)) {
        case Target::State: managed_state(in); break;
        case Target::Frame: frame(in); break;
        case Target::Message: client_message(in); break;
        case Target::Configure: configure(in); break;
        case Target::Request: selection_request(in); break;
        case Target::StartupId: startup_id(in); break;
        case Target::Resources: resources(in); break;
    }
    return 0;
}
