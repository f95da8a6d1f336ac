#include "winsys/x11/ahead.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <array>

#include "winsys/x11/parse.h"
#include "winsys/x11/properties.h"

namespace winsys::x11 {
namespace {

// Where the next box's window is made: a box that takes it is placed with its map.
constexpr gfx::Rect kSpareBoxGeometry{0, 0, 1, 1};

// A top-level window with every decoration: the kind whose frame is remembered across starts.
bool is_ordinary(const NativeWindowDescription& d) {
    return d.role == WindowRole::TopLevel && d.resizable && d.minimize_box && d.maximize_box;
}

}  // namespace

// ---- FrameCache

FrameCache::FrameCache(Connection& connection, const WindowManager& manager)
    : m_connection(connection), m_manager(manager) {}

std::optional<Insets> FrameCache::known(const NativeWindowDescription& description) const {
    if (description.role == WindowRole::Dialog) return m_box_frame;
    return is_ordinary(description) ? m_top_level_frame : std::nullopt;
}

void FrameCache::learned(const NativeWindowDescription& description, const Insets& frame) {
    if (description.role == WindowRole::Dialog) m_box_frame = frame;
    if (!is_ordinary(description) || m_top_level_frame == frame) return;
    m_top_level_frame = frame;
    const auto side = [](int value) { return static_cast<unsigned long>(std::max(0, value)); };
    const std::array<unsigned long, 5> items{m_manager.check_window(), side(frame.left), side(frame.right),
                                             side(frame.top), side(frame.bottom)};
    write_longs(m_connection.display(), m_connection.root(), m_connection[AtomName::VexmorFrameExtents],
                XA_CARDINAL, items);
}

// the manager's window, then left, right, top, bottom as in _NET_FRAME_EXTENTS
PropertyReply FrameCache::ask_remembered() const {
    return {m_connection.display(), m_connection.root(), m_connection[AtomName::VexmorFrameExtents], 5};
}

// The property names the manager's window first: a value another manager left, or one that is
// not a frame's, is not taken. Any client may write it.
void FrameCache::manager_changed(PropertyReply remembered) {
    m_box_frame.reset();
    m_top_level_frame.reset();
    const PropertyReply::Items items = remembered.take();
    if (!m_manager.running()) return;
    m_top_level_frame = remembered_frame_from(items.values, m_manager.check_window(), m_connection.screen_size());
}

bool refresh_manager(WindowManager& manager, FrameCache& frames, const WindowManager::OwnWindows& is_own) {
    PropertyReply remembered = frames.ask_remembered();
    if (!manager.refresh(is_own)) return false;
    frames.manager_changed(std::move(remembered));
    return true;
}

// ---- WorkAhead

WorkAhead::WorkAhead(Connection& connection, const WindowManager& manager, FrameCache& frames,
                     NativeWindows& windows)
    : m_connection(connection), m_manager(manager), m_frames(frames), m_windows(windows) {}

bool WorkAhead::step() {
    if (!ready_arrow_cursor()) {
        if (spare_box_wanted()) {
            ready_spare_box();
        } else if (box_frame_wanted()) {
            ask_box_frame();
        } else {
            return false;
        }
    }
    XFlush(m_connection.display());
    return true;
}

NativeWindow* WorkAhead::window_for(const NativeWindowDescription& description, const gfx::Rect& native) {
    if (description.role == WindowRole::Dialog && m_spare_box != None) {
        if (NativeWindow* spare = m_windows.find(std::exchange(m_spare_box, None))) return spare;
    }
    return m_windows.create(native);
}

// Making the arrow loads the cursor library and reads the cursor theme, work for the program and
// the server that would hold up the first frame. Until it is made, the windows show the root's
// cursor. True when it went a step further; while it waits for the server, the other pieces go on.
bool WorkAhead::ready_arrow_cursor() {
    if (m_arrow.get()) return false;
    if (!m_arrow_maker) m_arrow_maker.emplace(m_connection.display());
    switch (m_arrow_maker->step()) {
        case ArrowCursor::Step::Waiting: return false;
        case ArrowCursor::Step::Sent: return true;
        case ArrowCursor::Step::Made: break;
    }
    m_arrow = m_arrow_maker->take();
    m_arrow_maker.reset();
    m_windows.set_cursor(m_arrow.get());
    return true;
}

// A box made on a press would be created, described and placed before its map. So the next box's
// window is made ahead, unmapped, described as a box of the main window. It stays until a box takes
// it, as tools that list windows stumble on one that goes while they look. One that another client
// destroyed is gone, and another is made; one the server refused is not made again, as work ahead
// would never end.
bool WorkAhead::spare_box_wanted() const { return !m_windows.contains(m_spare_box) && !m_spare_box_refused; }

void WorkAhead::ready_spare_box() {
    NativeWindow* owner = m_windows.main_window();
    NativeWindow* spare = m_windows.create(kSpareBoxGeometry);
    m_spare_box = spare->window.get();
    m_windows.describe(*spare, {.title = {},
                                .app_name = owner && owner->described ? owner->described->app_name : std::string(),
                                .outer = kSpareBoxGeometry,
                                .role = WindowRole::Dialog,
                                .owner = owner ? owner->id() : 0,
                                .resizable = false,
                                .minimize_box = false,
                                .maximize_box = false});
}

// A manager frames every box alike, but asking it costs a box a round trip through the manager
// between the press and the box. So the next box's window asks ahead, and the answer serves each
// box for as long as the same manager runs.
bool WorkAhead::box_frame_wanted() const {
    return m_manager.answers_frame_requests() && !m_frames.box_frame_known() &&
           m_box_frame_asked_of != m_manager.check_window();
}

void WorkAhead::ask_box_frame() {
    m_box_frame_asked_of = m_manager.check_window();  // once for each manager, even with no window to ask with
    NativeWindow* spare = m_windows.find(m_spare_box);
    if (!spare) return;
    m_windows.expect_frame(*spare, std::nullopt);
}

}  // namespace winsys::x11
