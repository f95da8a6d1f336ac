#include "winsys/x11/connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "winsys/x11/frame_placement.h"
#include "winsys/x11/properties.h"

namespace winsys::x11 {

Connection::Connection(DisplayPtr display, ScreenVisual visual)
    : m_display(std::move(display)),
      m_screen(DefaultScreen(m_display.get())),
      m_root(RootWindow(m_display.get(), m_screen)),
      m_visual(std::move(visual)),
      m_atoms(m_display.get()) {}

gfx::Size Connection::screen_size() const {
    return {DisplayWidth(display(), m_screen), DisplayHeight(display(), m_screen)};
}

void Connection::send_to_root(Window about, Atom type, std::array<long, 5> data) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    std::ranges::copy(data, event.xclient.data.l);
    XSendEvent(display(), m_root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

std::optional<Insets> Connection::read_frame_extents(Window w) const {
    return frame_from_sides(read_longs(display(), w, m_atoms[AtomName::NetFrameExtents], 4), screen_size());
}

std::optional<Connection::Geometry> Connection::geometry_of(Window w) const {
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (!XGetGeometry(display(), w, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
    return Geometry{gfx::Rect::from_size(x, y, static_cast<int>(width), static_cast<int>(height)), border};
}

std::optional<gfx::Point> Connection::root_position_of(Window w) const {
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display(), w, m_root, 0, 0, &x, &y, &child)) return std::nullopt;
    return gfx::Point{x, y};
}

Connection::Wait Connection::wait(std::optional<Clock::time_point> deadline, std::optional<int> wake_fd,
                                  std::span<PollSource* const> sources) const {
    using namespace std::chrono_literals;
    // Flushing also reads what the server has sent into Xlib's queue, where polling the socket
    // would not see it: events that came in this way are there to be handled now.
    const int queued = XEventsQueued(display(), QueuedAlready);
    XFlush(display());
    if (XEventsQueued(display(), QueuedAlready) > queued) return Wait::Readable;
    std::vector<pollfd> fds;
    std::vector<std::size_t> ends(sources.size());
    for (;;) {
        int timeout_ms = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left <= 0ms) return Wait::TimedOut;
            timeout_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX));
        }
        // poll skips a negative descriptor, so a wait without a wake-up one keeps the same layout.
        fds.assign({{ConnectionNumber(display()), POLLIN, 0}, {wake_fd.value_or(-1), POLLIN, 0}});
        for (std::size_t i = 0; i < sources.size(); ++i) {
            sources[i]->prepare(fds, timeout_ms);
            ends[i] = fds.size();
        }
        const int ready = poll(fds.data(), fds.size(), timeout_ms);
        const int poll_error = ready < 0 ? errno : 0;
        if (ready < 0) {
            for (pollfd& fd : fds) fd.revents = 0;
        }
        bool served = false;
        for (std::size_t i = 0, begin = 2; i < sources.size(); begin = ends[i++]) {
            served = sources[i]->dispatch(std::span(fds).subspan(begin, ends[i] - begin)) || served;
        }
        if (ready < 0 && poll_error != EINTR) return Wait::Readable;  // let Xlib find out what is wrong
        if (fds[1].revents != 0) return Wait::Woken;
        if (fds[0].revents != 0) return Wait::Readable;  // data, hang-up or error: reading tells
        if (served) return Wait::Served;
    }
}

void Connection::read_input() const { XEventsQueued(display(), QueuedAfterReading); }

bool Connection::event_within(std::chrono::milliseconds wait) const {
    if (XEventsQueued(display(), QueuedAfterReading) > 0) return true;
    pollfd fd{ConnectionNumber(display()), POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
    return XEventsQueued(display(), QueuedAfterReading) > 0;
}

bool Connection::input_pending() const {
    pollfd fd{ConnectionNumber(display()), POLLIN, 0};
    return poll(&fd, 1, 0) > 0;
}

}  // namespace winsys::x11
