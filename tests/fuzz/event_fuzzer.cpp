// Random input for the program on the headless desktop: presses, releases, motion, keys, exposes,
// configures of any size, restores, closes, pings, windows reaching the screen, show states another
// client writes and windows another client destroys, in any order and at any coordinates, with or
// without a window manager and in frames of any insets. Each run starts a fresh window system.
// While it runs, at most one box is open, modal to the main window and in front, every ping is
// answered by the time the program waits again, and every window on screen then shows the picture
// it last painted. It ends only after a close of the main window made while no box was open, or
// after the main window was destroyed from outside, with status 0, every window gone and no call
// naming a window destroyed from outside.
//
// An input is a header byte, then a series of events, each an opcode byte and its operands
// (missing bytes read as 0). Bit 0 of the header says that a shown window reaches the screen only
// at an appear event, as under an X window manager; otherwise it is there at once. Bits 1-2 give
// the desktop's device scale, 1 more than their value modulo 3. Bit 3 says that no window manager
// runs. With bit 4, the manager's frame follows the header: left, top, right and bottom as
// coordinates, each taken modulo 512 from -256 on: negative, or wider than a box or the screen.
// A wider frame than that only makes the display's images of the windows larger.
//   opcode  bits 0-3: the kind, in the order of `Kind` (taken modulo the number of kinds)
//           bits 4-6: the target, an index into the open windows in creation order (modulo their count)
//           bit 7:    the next event comes in the same turn; otherwise the program runs until it waits
//   point   x, y as 16-bit signed little-endian values, in the target's native coordinates
//   input   a byte whose bit 0 says anywhere, then a point; otherwise the point is wrapped into the
//           target window and the few pixels around it
//   rect    left, top, right, bottom as points' coordinates (expose)
//   extent  a selector byte and a 16-bit value: its low 10 bits, 0, the value, or the value * 2^14
//   placed  x, y, then width and height as extents (configure)
// Press and release take a button byte (modulo 3), a modifier byte (bits: shift, control, left,
// middle, right held) and an input point; motion and double click take an input point, key a key
// byte (bits 0-3 the key, modulo 7; bits 4 and 5 Shift and Control held), written state a state
// byte (modulo 3: normal, minimized, maximized). Appear and destroy take no operands.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "winsys/headless/headless_backend.h"
#include "winsys/winsys.h"

namespace {

using winsys::HeadlessBackend;
using winsys::NativeId;

// Bounds that keep every run short, whatever the input.
constexpr int kMaxEvents = 300;
// A window larger than a desktop's takes up to most of a second to paint under the sanitizers, so
// one stays that large for a few turns of a run at most; then the user makes it a desktop's size
// again, and a run keeps well within the fuzzer's timeout.
constexpr long kLargeArea = 1024L * 1024;
constexpr int kLargeTurnsPerRun = 4;
constexpr int kMaxEventsPerTurn = 8;
constexpr int kMaxSurfaceSide = 512;  // in the program's pixels
constexpr int kMaxClosingTurns = 16;
constexpr int kNearby = 4;  // pixels around a window that input near it may reach

enum class Kind : std::uint8_t {
    Press, Release, Motion, Key, Expose, Configure, Restore, Close, DoubleClick, Ping, Appear, WriteState, Destroy
};
constexpr int kKinds = static_cast<int>(Kind::Destroy) + 1;

[[noreturn]] void fault(const char* what) {
    std::fprintf(stderr, "event_fuzzer: %s\n", what);
    std::abort();
}

void check(bool holds, const char* what) {
    if (!holds) fault(what);
}

// The fuzz input as a stream of operands; past its end every read gives 0.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : m_data(data) {}

    bool at_end() const { return m_next >= m_data.size(); }
    std::uint8_t byte() { return at_end() ? 0 : m_data[m_next++]; }
    int coordinate() {
        auto low = static_cast<std::uint16_t>(byte());
        auto high = static_cast<std::uint16_t>(byte() << 8);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high));
    }
    gfx::Point point() {
        int x = coordinate();
        return {x, coordinate()};
    }
    // Input lands anywhere, or in an area and the few pixels around it, where it does something.
    gfx::Point point_near(gfx::Size area) {
        bool anywhere = (byte() & 1) != 0;
        gfx::Point p = point();
        if (anywhere) return p;
        auto wrap = [](int v, int extent) {
            auto span = static_cast<unsigned>(std::max(extent, 1) + 2 * kNearby);
            return static_cast<int>(static_cast<std::uint16_t>(v) % span) - kNearby;
        };
        return {wrap(p.x, area.width), wrap(p.y, area.height)};
    }
    gfx::Rect rect() {
        int left = coordinate();
        int top = coordinate();
        int right = coordinate();
        return {left, top, right, coordinate()};
    }
    // Sizes of every kind: mostly those of a desktop, which keep runs fast, but also zero, negative
    // and far beyond any display.
    int extent() {
        std::uint8_t selector = byte();
        int value = coordinate();
        switch (selector % 4) {
        case 0: return value & 0x3ff;
        case 1: return 0;
        case 2: return value;
        default: return value * (1 << 14);
        }
    }
    gfx::Rect placed() {
        gfx::Point at = point();
        int width = extent();
        return gfx::Rect::from_size(at.x, at.y, width, extent());
    }
    winsys::InputState modifiers() {
        std::uint8_t bits = byte();
        return {.shift = (bits & 1) != 0,
                .control = (bits & 2) != 0,
                .left = (bits & 4) != 0,
                .middle = (bits & 8) != 0,
                .right = (bits & 16) != 0};
    }
    winsys::MouseButton button() { return static_cast<winsys::MouseButton>(byte() % 3); }
    winsys::ShowState state() { return static_cast<winsys::ShowState>(byte() % 3); }
    winsys::Insets insets() {
        const auto side = [this] { return static_cast<int>(static_cast<std::uint16_t>(coordinate()) % 512) - 256; };
        int left = side();
        int top = side();
        int right = side();
        return {left, top, right, side()};
    }
    struct KeyStroke {
        winsys::Key key;
        winsys::InputState held;
    };
    KeyStroke key() {
        std::uint8_t bits = byte();
        return {static_cast<winsys::Key>((bits & 0x0f) % 7),
                {.shift = (bits & 0x10) != 0, .control = (bits & 0x20) != 0}};
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_next = 0;
};

// What runs share for the whole process, where each would otherwise load or map its own: the
// system font at each device scale, which the window systems borrow, and the memory of the headless
// displays' images of windows.
class Shared {
public:
    Shared() {
        for (int scale = 1; scale <= winsys::kMaxDeviceScale; ++scale) {
            std::string error;
            std::optional<gfx::Font> font = gfx::Font::load_system_font(error, scale);
            if (!font) fault(error.c_str());
            m_fonts.push_back(std::move(*font));
        }
    }
    const gfx::Font& font(int scale) const { return m_fonts[static_cast<std::size_t>(scale - 1)]; }
    winsys::SpareImages& images() { return m_images; }

private:
    std::vector<gfx::Font> m_fonts;
    winsys::SpareImages m_images;
};

// One run of the program, fed from the input each time it waits.
class Run {
public:
    Run(std::span<const std::uint8_t> data, Shared& shared) : m_input(data) {
        const std::uint8_t header = m_input.byte();
        const bool late_map = (header & 1) != 0;
        const int scale = 1 + ((header >> 1) & 3) % 3;
        // A small screen: the program places its window just the same, and each run allocates less.
        HeadlessBackend::Options options{
            .screen = {640 * scale, 480 * scale}, .late_map = late_map, .device_scale = scale,
            .spare_images = &shared.images()};
        options.window_manager = (header & 8) == 0;
        if ((header & 16) != 0) options.frame = m_input.insets();
        auto backend = std::make_unique<HeadlessBackend>(options);
        m_display = backend.get();
        m_system =
            std::make_unique<winsys::WindowSystem>(std::move(backend), winsys::SystemFont::lent(shared.font(scale)));
        // Surfaces of a few hundred pixels: the runs go to painting and to windows larger than a
        // surface may be, which keep their last one, rather than to filling huge buffers.
        m_system->SetMaxSurfaceSide(kMaxSurfaceSide * scale);
        m_display->set_on_idle([this] { on_idle(); });
    }

    void execute() {
        int code = AfxWinMain(*m_system, "", winsys::SW_SHOWDEFAULT);
        check(code == 0, "the program ended with a non-zero status");
        check(theApp.m_pMainWnd == nullptr, "the main window object outlived the program");
        check(m_display->windows().empty(), "windows remain on the display after the program ended");
        check(m_display->pongs() == m_pings, "a ping went unanswered");
        check(m_close_accepted || m_main_destroyed,
              "the program ended without being asked to close while no box was open");
        check(m_display->calls_on_destroyed() == 0, "the program named a window after it was destroyed from outside");
    }

private:
    NativeId main_window() const {
        return theApp.m_pMainWnd ? m_system->GetNativeId(theApp.m_pMainWnd->GetSafeHwnd()) : 0;
    }

    // The open message box, after checking that there is at most one and that it is modal to the main window.
    NativeId checked_box(NativeId main) const {
        NativeId box = 0;
        for (NativeId id : m_display->windows()) {
            if (m_display->window(id)->description.role != winsys::WindowRole::Dialog) continue;
            check(box == 0, "two message boxes are open at once");
            box = id;
        }
        winsys::HWND main_hwnd = m_system->FromNativeId(main);
        if (box != 0) {
            check(m_display->window(box)->description.owner == main, "the box is not owned by the main window");
            check(!m_system->IsWindowEnabled(main_hwnd), "the main window takes input while the box is open");
            check(m_display->active() == box, "the open box is not in front");
        } else {
            check(m_system->IsWindowEnabled(main_hwnd), "the main window stays disabled without a box");
        }
        return box;
    }

    void on_idle() {
        m_main = main_window();
        check(m_main != 0, "the program waits for input without a main window");
        check(m_display->pongs() == m_pings, "the program waits with a ping unanswered");
        m_box = checked_box(m_main);
        check_screens();
        shrink_large_windows();

        if (m_input.at_end() || m_events >= kMaxEvents) return close();
        for (int n = 0; n < kMaxEventsPerTurn && !m_input.at_end() && m_events < kMaxEvents; ++n) {
            ++m_events;
            if (!push_event()) break;
        }
    }

    // Once the program waits, nothing is left to paint, so a window on screen shows its last picture.
    // A window the user made empty has no picture to show. Pixels are compared again only for a
    // window that was presented, came on screen or changed size since they last were: a picture
    // that changed without any of these reaches the screen at none of them.
    void check_screens() {
        std::erase_if(m_seen, [&](const auto& entry) { return m_display->window(entry.first) == nullptr; });
        for (NativeId id : m_display->windows()) {
            const HeadlessBackend::NativeWindow& native = *m_display->window(id);
            const bool shown =
                native.on_screen && native.state != winsys::ShowState::Minimized && !native.native.empty();
            const Seen now{native.presents, shown, native.native.size()};
            const auto [entry, first] = m_seen.try_emplace(id, now);
            if (!first && entry->second == now) continue;
            entry->second = now;
            if (!shown) continue;
            const gfx::Surface* picture = m_system->GetWindowSurface(m_system->FromNativeId(id));
            check(picture && picture->width() == native.screen.width() && picture->height() == native.screen.height(),
                  "a window on screen shows a picture of another size than its last paint");
            check(picture->same_pixels_as(native.screen), "a window on screen does not show its last paint");
        }
    }

    void shrink_large_windows() {
        for (NativeId id : m_display->windows()) {
            const gfx::Size size = m_display->window(id)->native.size();
            if (static_cast<long>(size.width) * size.height <= kLargeArea) continue;
            if (++m_large_turns > kLargeTurnsPerRun) m_display->user_configure(id, {0, 0, 640, 480});
        }
    }

    // The user dismisses the box, then closes the main window, which ends the program.
    void close() {
        check(++m_closing_turns <= kMaxClosingTurns, "the program does not end when its windows are closed");
        if (m_box != 0) {
            m_display->key(m_box, winsys::Key::Escape);
        } else {
            request_close(m_main);
        }
    }

    // A close of the main window counts only while no box is open: the box drops its owner's closes.
    void request_close(NativeId target) {
        m_display->request_close(target);
        m_close_accepted = m_close_accepted || (target == m_main && m_box == 0);
    }

    gfx::Point point_near(NativeId target) { return m_input.point_near(m_display->window(target)->native.size()); }

    // Pushes the next event of the input; returns whether the one after it joins the same turn.
    bool push_event() {
        std::uint8_t opcode = m_input.byte();
        std::vector<NativeId> windows = m_display->windows();
        NativeId target = windows[((opcode >> 4) & 7) % windows.size()];
        HeadlessBackend& d = *m_display;
        switch (static_cast<Kind>((opcode & 0x0f) % kKinds)) {
        case Kind::Press: {
            winsys::MouseButton button = m_input.button();
            winsys::InputState held = m_input.modifiers();
            d.press(target, point_near(target), button, held);
            break;
        }
        case Kind::Release: {
            winsys::MouseButton button = m_input.button();
            winsys::InputState held = m_input.modifiers();
            d.release(target, point_near(target), button, held);
            break;
        }
        case Kind::Motion: d.move_pointer(target, point_near(target)); break;
        case Kind::Key: {
            const auto stroke = m_input.key();
            d.key(target, stroke.key, stroke.held);
            break;
        }
        case Kind::Expose: d.expose(target, m_input.rect()); break;
        case Kind::Configure: d.user_configure(target, m_input.placed()); break;
        case Kind::Restore: d.restore(target); break;
        case Kind::Close: request_close(target); break;
        case Kind::DoubleClick: d.double_click(target, point_near(target)); break;
        case Kind::Ping:
            d.ping(target);
            ++m_pings;
            break;
        case Kind::Appear: d.finish_map(target); break;
        case Kind::WriteState: d.write_state(target, m_input.state()); break;
        case Kind::Destroy:
            d.destroy_from_outside(target);
            m_main_destroyed = m_main_destroyed || target == m_main;
            break;
        }
        return (opcode & 0x80) != 0;
    }

    // What a window's last check saw.
    struct Seen {
        int presents = 0;
        bool shown = false;
        gfx::Size size;
        bool operator==(const Seen&) const = default;
    };

    Reader m_input;
    HeadlessBackend* m_display = nullptr;
    std::map<NativeId, Seen> m_seen;
    std::unique_ptr<winsys::WindowSystem> m_system;
    NativeId m_main = 0;  // the main window and the open box, as the program waits
    NativeId m_box = 0;
    int m_events = 0;
    int m_pings = 0;
    int m_closing_turns = 0;
    int m_large_turns = 0;  // turns begun with a window larger than kLargeArea
    bool m_close_accepted = false;
    bool m_main_destroyed = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Shared shared;
    Run(std::span(data, size), shared).execute();
    return 0;
}
