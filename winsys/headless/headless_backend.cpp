#include "winsys/headless/headless_backend.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace winsys {

namespace {

// Frames of any size, as tests give them, are added in 64 bits and kept to what an int holds.
int saturated(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX)); }

gfx::Rect inset(const gfx::Rect& r, const Insets& f) {
    return {saturated(std::int64_t{r.left} + f.left), saturated(std::int64_t{r.top} + f.top),
            saturated(std::int64_t{r.right} - f.right), saturated(std::int64_t{r.bottom} - f.bottom)};
}

}  // namespace

gfx::Surface SpareImages::take(gfx::Size size) {
    const std::size_t needed =
        static_cast<std::size_t>(std::max(size.width, 0)) * static_cast<std::size_t>(std::max(size.height, 0));
    auto best = m_images.end();
    for (auto it = m_images.begin(); it != m_images.end(); ++it) {
        if (it->capacity() >= needed && (best == m_images.end() || it->capacity() < best->capacity())) best = it;
    }
    if (best == m_images.end()) return {};
    gfx::Surface image = std::move(*best);
    m_images.erase(best);
    // Emptied, so that what a resize adds is cleared as in a fresh image and runs stay repeatable.
    static_cast<void>(image.resize(0, 0));
    return image;
}

void SpareImages::give(gfx::Surface image) {
    // A surface gives a buffer over the kept capacity back when it is emptied: none to keep.
    if (image.capacity() == 0 || image.capacity() > gfx::Surface::kKeptCapacity) return;
    static_cast<void>(image.resize(0, 0));  // kept blank, with nothing but its pixels' memory
    if (m_images.size() < kKept) {
        m_images.push_back(std::move(image));
        return;
    }
    auto smallest = std::ranges::min_element(m_images, {}, &gfx::Surface::capacity);
    if (smallest->capacity() < image.capacity()) *smallest = std::move(image);
}

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options{}) {}

HeadlessBackend::HeadlessBackend(Options options) : m_options(options) {}

HeadlessBackend::~HeadlessBackend() {
    if (!m_options.spare_images) return;
    for (auto& [id, w] : m_windows) m_options.spare_images->give(std::move(w.screen));
}

HeadlessBackend::NativeWindow* HeadlessBackend::find(NativeId id) {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

const HeadlessBackend::NativeWindow* HeadlessBackend::window(NativeId id) const {
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

std::vector<NativeId> HeadlessBackend::windows() const {
    std::vector<NativeId> ids;
    for (const auto& [id, w] : m_windows) ids.push_back(id);
    return ids;
}

void HeadlessBackend::press(NativeId id, gfx::Point at, MouseButton button, InputState state,
                            std::optional<std::uint32_t> time_ms) {
    m_clock = time_ms.value_or(m_clock + 1000);
    m_events.push_back(Button{id, button, true, at, state, m_clock});
}

void HeadlessBackend::release(NativeId id, gfx::Point at, MouseButton button, InputState state,
                              std::optional<std::uint32_t> time_ms) {
    m_clock = time_ms.value_or(m_clock);
    m_events.push_back(Button{id, button, false, at, state, m_clock});
}

void HeadlessBackend::click(NativeId id, gfx::Point at, MouseButton button, std::optional<std::uint32_t> time_ms) {
    press(id, at, button, {}, time_ms);
    InputState held;  // the state a release reports: its own button still down
    held.left = button == MouseButton::Left;
    held.middle = button == MouseButton::Middle;
    held.right = button == MouseButton::Right;
    release(id, at, button, held);
}

void HeadlessBackend::double_click(NativeId id, gfx::Point at) {
    click(id, at);
    click(id, at, MouseButton::Left, m_clock + 100);
}

void HeadlessBackend::move_pointer(NativeId id, gfx::Point at) { m_events.push_back(Motion{id, at}); }

void HeadlessBackend::key(NativeId id, Key k, InputState held) {
    m_events.push_back(KeyStroke{id, k, true, held});
    m_events.push_back(KeyStroke{id, k, false, held});
}

void HeadlessBackend::expose(NativeId id, const gfx::Rect& area) { m_events.push_back(Expose{id, area}); }

void HeadlessBackend::finish_map(NativeId id) {
    NativeWindow* w = find(id);
    if (!w || !w->mapped) return;
    w->on_screen = true;
    expose(id, gfx::Rect::from_size(0, 0, w->native.width(), w->native.height()));
}

void HeadlessBackend::request_close(NativeId id) { m_events.push_back(Close{id}); }

void HeadlessBackend::focus(NativeId id, bool focused) { m_events.push_back(Focus{id, focused}); }

void HeadlessBackend::user_configure(NativeId id, const gfx::Rect& native) {
    if (NativeWindow* w = find(id)) {
        const gfx::Size before = w->native.size();
        w->native = native;
        if (w->state == ShowState::Normal) w->normal_native = native;
        m_events.push_back(Configure{id});
        expose_if_resized(*w, id, before);
    }
}

// A window on screen loses its contents when its size changes, and all of it is exposed, as an X
// server does with a window whose bit gravity is ForgetGravity.
void HeadlessBackend::expose_if_resized(const NativeWindow& w, NativeId id, gfx::Size before) {
    if (w.on_screen && w.native.size() != before) {
        expose(id, gfx::Rect::from_size(0, 0, w.native.width(), w.native.height()));
    }
}

void HeadlessBackend::restore(NativeId id) {
    if (NativeWindow* w = find(id)) {
        w->state = ShowState::Normal;
        w->native = w->normal_native;
        m_events.push_back(State{id});
        m_events.push_back(Configure{id});
        m_events.push_back(Expose{id, gfx::Rect{0, 0, w->native.width(), w->native.height()}});
    }
}

void HeadlessBackend::ping(NativeId id) { m_events.push_back(Ping{id}); }

void HeadlessBackend::write_state(NativeId id, ShowState state) { m_events.push_back(WrittenState{id, state}); }

void HeadlessBackend::destroy_from_outside(NativeId id) { m_events.push_back(Destroyed{id}); }

void HeadlessBackend::refuse_later(NativeId id) { m_events.push_back(Destroyed{id, true}); }

void HeadlessBackend::note_call(NativeId id) {
    if (id != 0 && std::ranges::count(m_destroyed_outside, id) > 0) ++m_calls_on_destroyed;
}

void HeadlessBackend::forget(NativeId id) {
    auto it = m_windows.find(id);
    if (it == m_windows.end()) return;
    if (m_options.spare_images) m_options.spare_images->give(std::move(it->second.screen));
    m_windows.erase(it);
}

NativeId HeadlessBackend::create_window(const NativeWindowDescription& description) {
    if (m_options.refuse_windows) return 0;
    NativeId id = m_next++;
    NativeWindow& w = m_windows[id];
    w.description = description;
    return id;
}

void HeadlessBackend::destroy_window(NativeId id) {
    note_call(id);
    forget(id);
    std::erase_if(m_events, [id](const Event& e) { return std::visit([id](auto& x) { return x.id == id; }, e); });
    if (m_active == id) m_active = 0;
}

Insets HeadlessBackend::frame_extents(NativeId id) {
    note_call(id);
    return frame();
}

void HeadlessBackend::set_outer_bounds(NativeId id, const gfx::Rect& outer) {
    note_call(id);
    NativeWindow* w = find(id);
    if (!w) return;
    gfx::Rect native = inset(outer, frame());
    // A native window is at least one pixel in each direction.
    native.left = std::min(native.left, INT_MAX - 1);
    native.top = std::min(native.top, INT_MAX - 1);
    native.right = std::max(native.right, native.left + 1);
    native.bottom = std::max(native.bottom, native.top + 1);
    w->normal_native = native;
    if (w->state == ShowState::Normal) w->native = native;
}

void HeadlessBackend::set_title(NativeId id, const std::string& title) {
    note_call(id);
    if (NativeWindow* w = find(id)) w->description.title = title;
}

void HeadlessBackend::show(NativeId id, ShowState state) {
    note_call(id);
    NativeWindow* w = find(id);
    if (!w) return;
    w->mapped = true;
    w->on_screen = !m_options.late_map;
    w->state = state;
    if (state == ShowState::Maximized) {
        const gfx::Size before = w->native.size();
        w->native = inset({0, 0, m_options.screen.width, m_options.screen.height}, frame());
        m_events.push_back(Configure{id});
        expose_if_resized(*w, id, before);
    }
    if (state != ShowState::Minimized) m_active = id;
    m_events.push_back(State{id});
}

void HeadlessBackend::hide(NativeId id) {
    note_call(id);
    if (NativeWindow* w = find(id)) w->mapped = w->on_screen = false;
}

void HeadlessBackend::activate(NativeId id) {
    note_call(id);
    if (find(id)) m_active = id;
}

bool HeadlessBackend::present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) {
    note_call(id);
    NativeWindow* w = find(id);
    if (!w || (m_options.late_map && !w->on_screen)) return false;
    ++w->presents;
    if (!m_options.keep_presented) return true;
    if (!size_image(*w, surface.rect().size())) return false;
    // As a display would: the plain parts as fills, the rest copied from memory.
    const auto stride = static_cast<std::size_t>(surface.width());
    for (const gfx::Rect& r : rects) {
        const gfx::Rect area = r.intersected(surface.rect());
        for (const gfx::Surface::PlainPart& plain : surface.plain_parts(area)) {
            for (const gfx::Rect& part : plain.area.rects()) w->screen.fill(part, plain.color);
        }
        const gfx::Region written = surface.written_part(area);
        for (const gfx::Rect& part : written.rects()) {
            gfx::Color* screen = w->screen.writable(part);
            for (int y = part.top; y < part.bottom; ++y) {
                const std::size_t from = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(part.left);
                std::copy_n(surface.memory() + from, static_cast<std::size_t>(part.width()), screen + from);
            }
        }
    }
    return true;
}

bool HeadlessBackend::size_image(NativeWindow& w, gfx::Size size) {
    if (w.screen.rect().size() == size) return true;
    if (w.screen.capacity() == 0 && m_options.spare_images) w.screen = m_options.spare_images->take(size);
    return w.screen.resize(size.width, size.height);
}

void HeadlessBackend::deliver(BackendEvents& sink, const Event& event) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, Ping>) {
                ++m_pongs;  // answered at once, whatever the window and whatever loop is running
                return;
            }
            NativeWindow* w = find(e.id);
            if (!w) return;
            if constexpr (std::is_same_v<E, Button>) {
                sink.on_button(e.id, e.button, e.pressed, e.at, e.state, e.time);
            } else if constexpr (std::is_same_v<E, Motion>) {
                sink.on_motion(e.id, e.at, {});
            } else if constexpr (std::is_same_v<E, KeyStroke>) {
                sink.on_key(e.id, e.key, e.pressed, e.held);
            } else if constexpr (std::is_same_v<E, Expose>) {
                sink.on_expose(e.id, e.area);
            } else if constexpr (std::is_same_v<E, Close>) {
                sink.on_close_request(e.id);
            } else if constexpr (std::is_same_v<E, Focus>) {
                sink.on_focus(e.id, e.focused);
            } else if constexpr (std::is_same_v<E, Configure>) {
                sink.on_configure(e.id, w->native, frame());
            } else if constexpr (std::is_same_v<E, State>) {
                sink.on_state(e.id, w->state);
            } else if constexpr (std::is_same_v<E, WrittenState>) {
                sink.on_state(e.id, e.state);
            } else if constexpr (std::is_same_v<E, Destroyed>) {
                forget(e.id);
                if (m_active == e.id) m_active = 0;
                m_destroyed_outside.push_back(e.id);
                if (e.refused) {
                    sink.on_refused(e.id);
                } else {
                    sink.on_destroyed(e.id);
                }
            }
        },
        event);
}

bool HeadlessBackend::dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) {
    if (m_events.empty() && !timeout) {
        // The program would wait: the test's idle hook acts, and may push input or change state.
        // A hook that does nothing for many turns in a row would leave the program waiting forever.
        if (!m_on_idle || ++m_idle_turns > 100) {
            std::fputs("headless backend: the program waits for input that no test sends\n", stderr);
            std::abort();
        }
        m_on_idle();
    }
    if (m_events.empty()) return false;
    m_idle_turns = 0;
    // Only what was pending when the call began; handlers may push more for the next call.
    std::deque<Event> pending;
    pending.swap(m_events);
    for (const Event& e : pending) deliver(sink, e);
    return true;
}

bool HeadlessBackend::work_ahead() {
    ++m_work_ahead_asked;
    if (m_options.work_ahead_pieces == 0) return false;
    --m_options.work_ahead_pieces;
    return true;
}

}  // namespace winsys
