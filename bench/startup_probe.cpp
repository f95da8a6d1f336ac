// Takes vexmor's start-up apart. The real program starts, on the real X11 backend, with a timing
// layer at the seam between the window system and the backend; each step is timed from the end
// of the one before, in a fresh process each run. The program closes itself once its first frame
// is out. Needs $DISPLAY with a window manager.
//
//   startup_probe [--runs N]     prints the median of each step over N fresh processes
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/startup.h"
#include "winsys/platform.h"
#include "winsys/types.h"

namespace {

using namespace winsys;

constexpr std::string_view kStartVariable = "STARTUP_PROBE_EXEC_NS";

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Prints "step milliseconds" lines, each step timed from the end of the one before.
class Steps {
public:
    explicit Steps(long long start_ns) : m_last_ns(start_ns) {}
    void done(const char* step) {
        const long long now = monotonic_ns();
        std::printf("%s %.3f\n", step, static_cast<double>(now - m_last_ns) / 1e6);
        m_last_ns = now;
    }

private:
    long long m_last_ns;
};

// Notes when the first window's first expose arrives, and passes every event on.
class ExposeWatch final : public BackendEvents {
public:
    ExposeWatch(BackendEvents& sink, NativeId window, bool& exposed, Steps& steps)
        : m_sink(sink), m_window(window), m_exposed(exposed), m_steps(steps) {}

    void on_expose(NativeId id, const gfx::Rect& area) override {
        if (id == m_window && !m_exposed) {
            m_exposed = true;
            m_steps.done("until the first expose (the manager frames and maps the window; meanwhile the program paints)");
        }
        m_sink.on_expose(id, area);
    }
    void on_configure(NativeId id, const gfx::Rect& native, const Insets& frame) override {
        m_sink.on_configure(id, native, frame);
    }
    void on_state(NativeId id, ShowState state) override { m_sink.on_state(id, state); }
    void on_close_request(NativeId id) override { m_sink.on_close_request(id); }
    void on_button(NativeId id, MouseButton button, bool pressed, gfx::Point at, InputState state,
                   std::uint32_t time_ms) override {
        m_sink.on_button(id, button, pressed, at, state, time_ms);
    }
    void on_motion(NativeId id, gfx::Point at, InputState state) override { m_sink.on_motion(id, at, state); }
    void on_key(NativeId id, Key key, bool pressed, InputState state) override { m_sink.on_key(id, key, pressed, state); }
    void on_focus(NativeId id, bool focused) override { m_sink.on_focus(id, focused); }

private:
    BackendEvents& m_sink;
    NativeId m_window;
    bool& m_exposed;
    Steps& m_steps;
};

// The X11 backend with the first window's steps timed; once its first frame is out, the next
// wait for events asks the window to close instead.
class TimedBackend final : public Backend {
public:
    TimedBackend(std::unique_ptr<Backend> inner, Steps& steps) : m_inner(std::move(inner)), m_steps(steps) {}

    NativeId create_window(const NativeWindowDescription& description) override {
        const bool due = !m_first;
        const NativeId id = timed(due, "the framework and the program up to the first window",
                                  "create the window (and ask the window manager for its frame unless it is remembered)",
                                  [&] { return m_inner->create_window(description); });
        if (due) m_first = id;
        return id;
    }
    Insets frame_extents(NativeId id) override {
        const bool due = id == m_first && !m_frame_known;
        m_frame_known |= due;
        return timed(due, "load the system font (while the manager works out the frame, if it was asked)",
                     "until the window manager's frame is known", [&] { return m_inner->frame_extents(id); });
    }
    void show(NativeId id, ShowState state) override {
        const bool due = id == m_first && !m_shown;
        m_shown |= due;
        timed(due, "the framework up to showing the window", "place and map the window",
              [&] { m_inner->show(id, state); });
    }
    // Only what is presented once the window is exposed reaches the screen. The program paints
    // while the manager is still framing the window and presents that paint at the expose.
    bool present(NativeId id, const gfx::Surface& surface, std::span<const gfx::Rect> rects) override {
        const bool due = id == m_first && m_exposed && !m_presented;
        m_presented |= due;
        return timed(due, "from the expose to presenting the first frame",
                     "present the first frame (put the image, flush)",
                     [&] { return m_inner->present(id, surface, rects); });
    }
    bool dispatch_events(BackendEvents& sink, std::optional<std::chrono::milliseconds> timeout) override {
        if (m_presented && !m_close_asked) {
            m_close_asked = true;
            sink.on_close_request(m_first);
            return true;
        }
        ExposeWatch watch(sink, m_first, m_exposed, m_steps);
        return m_inner->dispatch_events(watch, timeout);
    }

    void destroy_window(NativeId id) override { m_inner->destroy_window(id); }
    void set_outer_bounds(NativeId id, const gfx::Rect& outer) override { m_inner->set_outer_bounds(id, outer); }
    void set_title(NativeId id, const std::string& title) override { m_inner->set_title(id, title); }
    void hide(NativeId id) override { m_inner->hide(id); }
    void activate(NativeId id) override { m_inner->activate(id); }
    gfx::Size screen_size() const override { return m_inner->screen_size(); }
    bool has_window_manager() const override { return m_inner->has_window_manager(); }
    std::chrono::milliseconds double_click_time() const override { return m_inner->double_click_time(); }
    int double_click_distance() const override { return m_inner->double_click_distance(); }
    void wake() override { m_inner->wake(); }

private:
    // A call that is one of the first window's steps, when due: the time up to it is one step and
    // the call itself the next.
    template <typename Call>
    std::invoke_result_t<Call> timed(bool due, const char* lead_up, const char* step, Call call) {
        if (due) m_steps.done(lead_up);
        if constexpr (std::is_void_v<std::invoke_result_t<Call>>) {
            call();
            if (due) m_steps.done(step);
        } else {
            auto result = call();
            if (due) m_steps.done(step);
            return result;
        }
    }

    std::unique_ptr<Backend> m_inner;
    Steps& m_steps;
    NativeId m_first = 0;
    bool m_frame_known = false;
    bool m_shown = false;
    bool m_exposed = false;
    bool m_presented = false;
    bool m_close_asked = false;
};

// One start-up, step by step, timed from the parent's exec.
int probe(long long exec_ns, char* self) {
    Steps steps(exec_ns);
    steps.done("fork, exec, dynamic loading and static initialisation");
    const AfxBackendOpener open = [&](std::string& error) -> std::unique_ptr<Backend> {
        std::unique_ptr<Backend> backend = open_platform_backend(error);
        steps.done("open the display (connection, atoms, the window manager's identity)");
        if (!backend) return nullptr;
        return std::make_unique<TimedBackend>(std::move(backend), steps);
    };
    char* argv[] = {self, nullptr};
    return AfxStartupOn(open, 1, argv, SW_SHOWDEFAULT);
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Reads the "step milliseconds" lines of one run into the table of times.
void collect(const std::string& text, std::vector<std::string>& order, std::map<std::string, std::vector<double>>& times) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const std::size_t space = line.rfind(' ');
        if (space == std::string::npos) continue;
        const std::string step = line.substr(0, space);
        if (!times.contains(step)) order.push_back(step);
        times[step].push_back(std::atof(line.c_str() + space + 1));
    }
}

// Runs the probe in fresh processes and prints the median of each step. Fails when a run fails.
int summarise(const char* self, int runs) {
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> times;
    for (int run = 0; run < runs; ++run) {
        int out[2];
        if (pipe(out) != 0) return 1;
        const long long start = monotonic_ns();
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            setenv(std::string(kStartVariable).c_str(), std::to_string(start).c_str(), 1);
            execl(self, self, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        close(out[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::cerr << "startup_probe: run " << run + 1 << " failed with status " << status << "\n";
            return 1;
        }
        collect(text, order, times);
    }
    double total = 0;
    std::cout << "| step | median ms |\n|---|---:|\n";
    for (const std::string& step : order) {
        const double m = median(times[step]);
        total += m;
        std::cout << "| " << step << " | " << std::fixed << std::setprecision(2) << m << " |\n";
    }
    std::cout << "| sum of the medians of the steps | " << total << " |\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* start = std::getenv(std::string(kStartVariable).c_str())) return probe(std::atoll(start), argv[0]);
    int runs = 15;
    if (argc == 3 && std::string_view(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
    return summarise("/proc/self/exe", runs);
}
