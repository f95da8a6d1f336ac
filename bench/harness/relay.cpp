/*
 * Starts x_delay with a pipe for its output and reads that pipe line by line: the first line gives
 * the display number, a later one the round-trip counts. Both go through line_within, which keeps
 * bytes not yet consumed in m_pending between calls. Each line is therefore handed out once, in
 * the order written.
 */
#include "relay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

std::optional<Relay> Relay::start(const std::string& x_delay, int delay_ms, const std::string& server_display) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor read_end(fds[0]);
    const FileDescriptor write_end(fds[1]);
    std::vector<std::string> environment;
    for (char** item = environ; *item; ++item) environment.emplace_back(*item);
    auto child = Child::spawn(x_delay, environment, write_end.get(),
                              {"--server", server_display, "--delay", std::to_string(delay_ms), "--limit", "60"});
    if (!child) return std::nullopt;
    Relay relay(std::move(*child), std::move(read_end));
    const auto number = relay.line_within(std::chrono::seconds(5));
    if (!number || number->empty()) return std::nullopt;
    relay.m_display = "127.0.0.1:" + *number;
    return relay;
}

std::optional<RoundTrips> Relay::counted(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const auto line = line_within(std::max(left, std::chrono::milliseconds(0)));
        if (!line) return std::nullopt;
        RoundTrips trips;
        int all = 0;
        // Lines that don't yield all three numbers are skipped; "round trips: start-up 12, press
        // to box -1, all 15" gives {12, -1}.
        if (std::sscanf(line->c_str(), "round trips: start-up %d, press to box %d, all %d", &trips.startup, &trips.press,
                        &all) == 3) {
            return trips;
        }
    }
}

std::optional<std::string> Relay::line_within(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        // Checked before the clock, so a line already buffered is returned even when `wait` is
        // zero.
        if (const auto end = m_pending.find('\n'); end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast truncates, so less than a millisecond left counts as expired.
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{m_output.get(), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(m_output.get(), buffer, sizeof buffer);
        // At end of file, an unterminated last line stays in m_pending and is not returned.
        if (n <= 0) return std::nullopt;
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace bench
