// Measures windowed programs from outside their process, on the X server of $DISPLAY with a window
// manager running: the time from exec to the first frame, the memory once that frame is up, and
// the time from a left press to the message box showing its text. The programs take turns, one
// run each per round, and a Markdown table of the medians goes to standard output.
//
//   measure [--runs N] [--strict] [--log FILE] [--floor NAME] [--reference NAME]
//           [--latency MS --relay X_DELAY] NAME=PATH...
//
// With --latency, each program talks to the server through the delaying relay X_DELAY, which holds
// its bytes MS milliseconds each way, and the table also gives the round trips the relay counted.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child.h"
#include "detect.h"
#include "figures.h"
#include "relay.h"
#include "x_screen.h"

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

// Every program shows its main window with this title, and its box with its executable's name.
constexpr std::string_view kTitle = "Vexmor - Basic MFC Window";

// Tells the peers the frame the window manager gives, so they can place their outer frame.
constexpr std::string_view kFrameVariable = "VEXMOR_BENCH_FRAME";

constexpr auto kPollInterval = 200us;
// Looked for by title among all windows this often, in case the root's reports missed it.
constexpr auto kLookupFallback = 5ms;
constexpr auto kStartTimeout = 10s;
constexpr auto kBoxTimeout = 5s;
constexpr auto kGoneTimeout = 3s;
// Time for a program to finish what it does after its first frame before it is pressed.
constexpr auto kSettle = 300ms;
constexpr auto kPointerSettle = 50ms;
// capture() clips this to the screen.
constexpr Rect kWholeScreen{0, 0, 1 << 15, 1 << 15};

struct Program {
    std::string name;
    std::string path;
    std::string caption;  // the box's title: the executable's name
};

struct Options {
    int runs = 15;
    bool strict = false;  // any failed run fails the whole measurement
    std::string log = "/dev/null";
    std::string floor = "xlib";
    std::string reference = "vexmor";
    std::optional<int> latency_ms;  // through the relay
    std::string relay;
    std::vector<Program> programs;
};

struct Sample {
    double first_frame_ms = 0;
    double pss_mib = 0;
    double rss_mib = 0;
    double press_ms = 0;
    double startup_round_trips = 0;  // with --latency
    double press_round_trips = 0;
    Rect outer;
};

struct Outcome {
    std::optional<Sample> sample;
    std::string failure;
};

Outcome failed(std::string why) { return {std::nullopt, std::move(why)}; }

// ---- One run

struct Memory {
    double pss_mib = 0;
    double rss_mib = 0;
};

std::optional<Memory> read_memory(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::optional<double> pss_kib;
    std::optional<double> rss_kib;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string key;
        double kib = 0;
        if (!(fields >> key >> kib)) continue;  // the first line names the range
        if (key == "Pss:") pss_kib = kib;
        if (key == "Rss:") rss_kib = kib;
    }
    if (!pss_kib || !rss_kib) return std::nullopt;
    return Memory{*pss_kib / 1024, *rss_kib / 1024};
}

// Polls until look() finds what it wants; empty once the deadline passes or the child has ended.
// Between looks it waits for the root to report something, or for the poll interval.
template <typename Look>
auto poll_until(Clock::time_point deadline, XScreen& screen, Child& child, Look look) -> decltype(look()) {
    for (;;) {
        if (auto found = look()) return found;
        if (!child.running() || Clock::now() > deadline) return {};
        screen.wait_for_news(kPollInterval);
    }
}

// A window found by its title. Looking it up among all windows takes several round trips, and a
// poll that made them every time would keep the server busy while the measured program waits for
// it; so the finder follows what the root reports instead. A window the manager frames is read
// for its title then, while the manager is still at work, and looked at again once a window is
// mapped on the root, which its frame is. A window once found is kept.
class WindowFinder {
public:
    // The window is yet to come: what the root reported before is no sign of it.
    WindowFinder(XScreen& screen, std::string title) : m_screen(screen), m_title(std::move(title)) {
        m_screen.root_news();
    }

    // The window and its area on the screen, once it is viewable.
    std::optional<std::pair<Window, Rect>> viewable() {
        if (!m_window) m_window = follow_news();
        if (!m_window) return std::nullopt;
        const auto area = m_screen.root_rect(*m_window);
        if (!area) m_window.reset();  // gone again
        if (!area) return std::nullopt;
        return std::pair{*m_window, *area};
    }

private:
    std::optional<Window> follow_news() {
        const RootNews news = m_screen.root_news();
        for (const Window framed : news.framed) {
            if (!m_framed && m_screen.title(framed) == m_title) m_framed = framed;
        }
        m_something_mapped |= !news.mapped.empty();  // maybe the frame, maybe before the client in it
        if (m_framed && m_something_mapped && m_screen.is_viewable(*m_framed)) return m_framed;
        for (const Window mapped : news.mapped) {  // without a manager, the window itself
            if (m_screen.title(mapped) == m_title && m_screen.is_viewable(mapped)) return mapped;
        }
        // For managers that go about it in an order of their own.
        if (Clock::now() < m_next_lookup) return std::nullopt;
        m_next_lookup = Clock::now() + kLookupFallback;
        return m_screen.find_viewable(m_title);
    }

    XScreen& m_screen;
    std::string m_title;
    std::optional<Window> m_framed;  // has the title, and a frame
    bool m_something_mapped = false;
    std::optional<Window> m_window;
    Clock::time_point m_next_lookup = Clock::now() + kLookupFallback;
};

// The program's main window once the rule shows in it, with its area on the screen.
std::optional<std::pair<Window, Rect>> main_window_shown(XScreen& screen, WindowFinder& finder) {
    const auto found = finder.viewable();
    if (!found) return std::nullopt;
    const auto pixels = screen.capture(offset(rule_area(), found->second));
    if (!pixels || !rule_shows(*pixels)) return std::nullopt;
    return found;
}

// The box once it shows text of its own; `earlier` is the whole screen before the press.
bool box_shows_text(XScreen& screen, WindowFinder& finder, const Image& earlier) {
    const auto found = finder.viewable();
    if (!found) return false;
    const Rect& area = found->second;
    const auto pixels = screen.capture(area);
    return pixels && new_text_shows(*pixels, earlier, std::max(area.x, 0), std::max(area.y, 0));
}

Rect outer_frame(XScreen& screen, Window window, const Rect& client) {
    const Extents frame = screen.frame_extents(window).value_or(Extents{});
    return {client.x - static_cast<int>(frame.left), client.y - static_cast<int>(frame.top),
            client.width + static_cast<int>(frame.left + frame.right),
            client.height + static_cast<int>(frame.top + frame.bottom)};
}

Outcome measure_once(XScreen& screen, const Program& program, const std::vector<std::string>& environment,
                     int output_fd) {
    const auto start = Clock::now();
    auto child = Child::spawn(program.path, environment, output_fd);
    if (!child) return failed("cannot start " + program.path);

    WindowFinder main_window(screen, std::string(kTitle));
    const auto shown = poll_until(start + kStartTimeout, screen, *child, [&] { return main_window_shown(screen, main_window); });
    if (!shown) return failed(child->running() ? "no first frame in time" : "ended before its first frame");
    Sample sample;
    sample.first_frame_ms = Milliseconds(Clock::now() - start).count();
    const auto memory = read_memory(child->pid());
    if (!memory) return failed("cannot read its memory");
    sample.pss_mib = memory->pss_mib;
    sample.rss_mib = memory->rss_mib;
    const auto [window, client] = *shown;
    sample.outer = outer_frame(screen, window, client);

    std::this_thread::sleep_for(kSettle);
    screen.move_pointer(client.x + client.width / 2, client.y + client.height / 2);
    std::this_thread::sleep_for(kPointerSettle);
    // A box that has not drawn itself yet may show the window beneath it, text and all.
    const auto earlier = screen.capture(kWholeScreen);
    if (!earlier) return failed("cannot read the screen");
    std::this_thread::sleep_for(kPointerSettle);
    WindowFinder box(screen, program.caption);
    const auto pressed = Clock::now();
    screen.press_left();
    const bool boxed =
        poll_until(pressed + kBoxTimeout, screen, *child, [&] { return box_shows_text(screen, box, *earlier); });
    const auto boxed_at = Clock::now();
    screen.release_left();
    if (!boxed) return failed(child->running() ? "no box in time" : "ended before its box");
    sample.press_ms = Milliseconds(boxed_at - pressed).count();
    return {sample, {}};
}

// A run through the delaying relay: the program's display is the relay's, and the relay's counts
// come once the program has gone.
Outcome measure_through_relay(XScreen& screen, const Program& program, std::vector<std::string> environment,
                              int output_fd, const Options& options) {
    auto relay = Relay::start(options.relay, *options.latency_ms, XDisplayName(nullptr));
    if (!relay) return failed("the relay did not start");
    std::erase_if(environment, [](const std::string& item) { return item.starts_with("DISPLAY="); });
    environment.push_back("DISPLAY=" + relay->display());
    Outcome outcome = measure_once(screen, program, environment, output_fd);  // the program has gone after it
    if (!outcome.sample) return outcome;
    const auto trips = relay->counted(std::chrono::seconds(5));
    if (!trips || trips->press < 0) return failed("the relay counted no press");
    outcome.sample->startup_round_trips = trips->startup;
    outcome.sample->press_round_trips = trips->press;
    return outcome;
}

// Waits for the windows of the last run to leave, so that the next run cannot find them.
bool wait_until_gone(XScreen& screen, const Program& program) {
    for (const auto deadline = Clock::now() + kGoneTimeout; Clock::now() < deadline;) {
        if (!screen.lists(std::string(kTitle)) && !screen.lists(program.caption)) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// ---- The table

struct Figures {
    int runs = 0;
    std::map<std::string, int> failure_counts;
    std::vector<Sample> samples;

    std::optional<double> median_of(double Sample::*figure) const {
        if (samples.empty()) return std::nullopt;
        std::vector<double> values;
        for (const Sample& s : samples) values.push_back(s.*figure);
        return median(values);
    }
};

std::string ratio(std::optional<double> value, std::optional<double> base) {
    if (!value || !base || *base <= 0) return "–";
    return fixed(*value / *base, 2) + "×";
}

std::string outer_of(const Figures& figures) {
    if (figures.samples.empty()) return "–";
    const Rect& r = figures.samples.front().outer;
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "×" +
           std::to_string(r.height);
}

void print_table(const Options& options, const std::map<std::string, Figures>& results) {
    struct Column {
        std::string heading;
        double Sample::*figure;
        int decimals;
    };
    std::vector<Column> columns{{"first frame ms", &Sample::first_frame_ms, 1},
                                      {"PSS MiB", &Sample::pss_mib, 2},
                                      {"RSS MiB", &Sample::rss_mib, 2},
                                      {"press to box ms", &Sample::press_ms, 2}};
    if (options.latency_ms) {
        columns.push_back({"start-up round trips", &Sample::startup_round_trips, 0});
        columns.push_back({"press to box round trips", &Sample::press_round_trips, 0});
    }
    const auto base = [&](const std::string& name, double Sample::*figure) -> std::optional<double> {
        const auto it = results.find(name);
        return it == results.end() ? std::nullopt : it->second.median_of(figure);
    };

    std::cout << "| program | runs ok | outer frame |";
    for (const Column& c : columns) std::cout << ' ' << c.heading << " | ÷ " << options.floor << " | ÷ " << options.reference << " |";
    std::cout << "\n|---|---:|---|";
    for (std::size_t i = 0; i < columns.size(); ++i) std::cout << "---:|---:|---:|";
    std::cout << '\n';
    for (const Program& program : options.programs) {
        const Figures& figures = results.at(program.name);
        std::cout << "| " << program.name << " | " << figures.samples.size() << '/' << figures.runs << " | "
                  << outer_of(figures) << " |";
        for (const Column& c : columns) {
            const auto value = figures.median_of(c.figure);
            std::cout << ' ' << (value ? fixed(*value, c.decimals) : "–") << " | "
                      << ratio(value, base(options.floor, c.figure)) << " | "
                      << ratio(value, base(options.reference, c.figure)) << " |";
        }
        std::cout << '\n';
    }
    for (const Program& program : options.programs) {
        for (const auto& [why, count] : results.at(program.name).failure_counts) {
            std::cout << "\n" << program.name << ": " << count << " failed run(s): " << why;
        }
    }
    std::cout << std::flush;
}

// ---- Set-up

std::optional<int> parse_count(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 1) return std::nullopt;
    return value;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--runs" && has_value) {
            const auto runs = parse_count(argv[++i]);
            if (!runs) return std::nullopt;
            options.runs = *runs;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--log" && has_value) {
            options.log = argv[++i];
        } else if (arg == "--floor" && has_value) {
            options.floor = argv[++i];
        } else if (arg == "--reference" && has_value) {
            options.reference = argv[++i];
        } else if (arg == "--latency" && has_value) {
            const auto ms = parse_count(argv[++i]);
            if (!ms) return std::nullopt;
            options.latency_ms = *ms;
        } else if (arg == "--relay" && has_value) {
            options.relay = argv[++i];
        } else if (const auto eq = arg.find('='); eq != std::string_view::npos && eq > 0 && !arg.starts_with("-")) {
            const std::string path(arg.substr(eq + 1));
            options.programs.push_back({std::string(arg.substr(0, eq)), path, path.substr(path.rfind('/') + 1)});
        } else {
            return std::nullopt;
        }
    }
    if (options.programs.empty() || (options.latency_ms && options.relay.empty())) return std::nullopt;
    return options;
}

std::vector<std::string> program_environment(const Extents& frame) {
    std::vector<std::string> environment;
    for (char** item = environ; *item; ++item) {
        if (!std::string_view(*item).starts_with(std::string(kFrameVariable) + "=")) environment.emplace_back(*item);
    }
    environment.push_back(std::string(kFrameVariable) + "=" + std::to_string(frame.left) + "," +
                          std::to_string(frame.right) + "," + std::to_string(frame.top) + "," +
                          std::to_string(frame.bottom));
    return environment;
}

// A window manager that has only just started may announce itself before it answers requests.
std::optional<Extents> wait_for_window_manager(XScreen& screen) {
    for (const auto deadline = Clock::now() + 10s; Clock::now() < deadline;) {
        if (screen.has_window_manager()) {
            if (const auto extents = screen.probe_frame_extents()) return extents;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

int run(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: measure [--runs N] [--strict] [--log FILE] [--floor NAME] [--reference NAME]"
                     " [--latency MS --relay X_DELAY] NAME=PATH...\n";
        return 2;
    }
    auto screen = XScreen::open();
    if (!screen) {
        std::cerr << "measure: cannot open the display '" << XDisplayName(nullptr) << "'\n";
        return 1;
    }
    const auto frame = wait_for_window_manager(*screen);
    if (!frame) {
        std::cerr << "measure: no window manager that reports frame extents on this display\n";
        return 1;
    }
    std::cerr << "frame extents: left " << frame->left << ", right " << frame->right << ", top " << frame->top
              << ", bottom " << frame->bottom << '\n';
    const FileDescriptor log(::open(options->log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (log.get() < 0) {
        std::cerr << "measure: cannot open " << options->log << '\n';
        return 1;
    }
    const auto environment = program_environment(*frame);

    std::map<std::string, Figures> results;
    for (int round = 1; round <= options->runs; ++round) {
        for (const Program& program : options->programs) {
            Figures& figures = results[program.name];
            Outcome outcome = options->latency_ms ? measure_through_relay(*screen, program, environment, log.get(), *options)
                                                  : measure_once(*screen, program, environment, log.get());
            if (!wait_until_gone(*screen, program) && outcome.sample) outcome = failed("its windows did not go away");
            ++figures.runs;
            std::cerr << program.name << " run " << round << '/' << options->runs << ": ";
            if (const auto& s = outcome.sample) {
                figures.samples.push_back(*s);
                std::cerr << "first frame " << fixed(s->first_frame_ms, 1) << " ms, PSS " << fixed(s->pss_mib, 2)
                          << " MiB, RSS " << fixed(s->rss_mib, 2) << " MiB, press to box " << fixed(s->press_ms, 2)
                          << " ms";
                if (options->latency_ms) {
                    std::cerr << ", round trips " << s->startup_round_trips << " and " << s->press_round_trips;
                }
                std::cerr << '\n';
            } else {
                ++figures.failure_counts[outcome.failure];
                std::cerr << "failed: " << outcome.failure << '\n';
            }
        }
    }
    print_table(*options, results);

    const auto unmeasured = [&](const auto& entry) {
        const Figures& f = entry.second;
        return f.samples.empty() || (options->strict && static_cast<int>(f.samples.size()) != f.runs);
    };
    return std::ranges::any_of(results, unmeasured) ? 1 : 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::run(argc, argv); }
