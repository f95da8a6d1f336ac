// The delaying relay (x_delay) between one measured program and the X server, for a run of
// bench/run --latency: the display it offers, and the round trips it counted once the program
// has gone.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "child.h"

namespace bench {

struct RoundTrips {
    int startup = 0;
    int press = 0;  // -1 when the program drew nothing after the press
};

class Relay {
public:
    // Starts x_delay with `delay_ms` each way to the server of `server_display`; empty when it
    // does not offer a display.
    static std::optional<Relay> start(const std::string& x_delay, int delay_ms, const std::string& server_display);

    // The display to give the program: DISPLAY=display().
    const std::string& display() const { return m_display; }
    // What the relay counted, once the program has gone and the relay has said it; empty when it
    // has not within `wait`.
    std::optional<RoundTrips> counted(std::chrono::milliseconds wait);

private:
    Relay(Child child, FileDescriptor output) : m_child(std::move(child)), m_output(std::move(output)) {}
    std::optional<std::string> line_within(std::chrono::milliseconds wait);

    Child m_child;
    FileDescriptor m_output;
    std::string m_display;
    std::string m_pending;
};

}  // namespace bench
