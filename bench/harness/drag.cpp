// Measures how fast windowed programs follow a drag of their corner, on the X server of $DISPLAY
// with a window manager running (openbox), and prints a Markdown table of the medians.
//
//   drag [--runs N] [--strict] [--log FILE] [--floor NAME] NAME=PATH...
//
// Each resize is asked of the manager as a client's configure request, and the next one waits
// until the window shows its frame at the new size fully painted: the greeting centred where it
// was at the start, relative to the window's middle, and the window's far corner painted. The
// programs take turns, one run each per round. Each run is two processes: one is dragged from
// 398x275 to 1920x1080 in 100 steps and then to 3840x2160 in 50, the other grows at once from its
// first size to 3840x2160, a size it has not seen before.
#include <fcntl.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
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
#include "x_screen.h"

extern char** environ;

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;
using namespace std::chrono_literals;

constexpr std::string_view kTitle = "Vexmor - Basic MFC Window";
constexpr auto kStartTimeout = 10s;
constexpr auto kStepTimeout = 3s;
constexpr auto kSettle = 300ms;
constexpr auto kPollInterval = 100us;
constexpr auto kGoneTimeout = 3s;

struct Size {
    int width = 0;
    int height = 0;
};

struct Drag {
    std::string name;
    Size from;
    Size to;
    int steps = 0;
};

const std::vector<Drag> kDrags{{"to 1080p", {398, 275}, {1920, 1080}, 100}, {"to 4K", {1920, 1080}, {3840, 2160}, 50}};
constexpr Size kGrowth{3840, 2160};

// Where the greeting lies in a window, found from its dark pixels within the middle band.
struct Ink {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0;
};

// The band around the window's middle that holds the greeting, clear of the banner and the edges.
constexpr int kBandHalfHeight = 24;
constexpr int kSideMargin = 12;

std::optional<Ink> ink_in(const Image& image) {
    Ink ink{image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (!is_dark(image.at(x, y))) continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x + 1);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    if (ink.right <= ink.left) return std::nullopt;
    return ink;
}

// The greeting's place relative to the middle of the window, as it was painted first: twice the
// offset of its ink's centre from the window's centre, and its size.
struct Greeting {
    int twice_dx = 0;
    int twice_dy = 0;
    int width = 0;
    int height = 0;
};

class DraggedWindow {
public:
    DraggedWindow(XScreen& screen, Window window) : m_screen(screen), m_window(window) {}

    // The greeting found in the middle band at the window's present size.
    std::optional<Greeting> calibrate(Size size) {
        const Rect band{kSideMargin, size.height / 2 - kBandHalfHeight, size.width - 2 * kSideMargin, 2 * kBandHalfHeight};
        const auto area = m_screen.root_rect(m_window);
        if (!area) return std::nullopt;
        const auto pixels = m_screen.capture(offset(band, *area));
        if (!pixels) return std::nullopt;
        const auto ink = ink_in(*pixels);
        if (!ink) return std::nullopt;
        const int left = band.x + ink->left;
        const int top = band.y + ink->top;
        const int width = ink->right - ink->left;
        const int height = ink->bottom - ink->top;
        return Greeting{2 * left + width - size.width, 2 * top + height - size.height, width, height};
    }

    // Whether the window shows its frame at `size` fully painted: the far corner light and the
    // greeting, alone, where it belongs at that size.
    bool painted_at(Size size, const Greeting& g, const Rect& origin) {
        const Rect corner{size.width - 6, size.height - 6, 4, 4};
        const auto far = m_screen.capture(offset(corner, origin));
        if (!far || far->width != corner.width || far->height != corner.height) return false;
        for (const std::uint32_t rgb : far->rgb) {
            if (!is_light(rgb)) return false;
        }
        const int left = (size.width + g.twice_dx - g.width) / 2;
        const int top = (size.height + g.twice_dy - g.height) / 2;
        constexpr int kMargin = 12;
        const Rect around{left - kMargin, top - kMargin, g.width + 2 * kMargin, g.height + 2 * kMargin};
        const auto pixels = m_screen.capture(offset(around, origin));
        if (!pixels || pixels->width != around.width || pixels->height != around.height) return false;
        const auto ink = ink_in(*pixels);
        return ink && std::abs(ink->left - kMargin) <= 1 && std::abs(ink->top - kMargin) <= 1 &&
               std::abs(ink->right - ink->left - g.width) <= 1 && std::abs(ink->bottom - ink->top - g.height) <= 1;
    }

    // Asks for the size and waits until the window shows it painted.
    bool resize_and_wait(Size size, const Greeting& g) {
        XResizeWindow(m_screen.display(), m_window, static_cast<unsigned>(size.width), static_cast<unsigned>(size.height));
        XFlush(m_screen.display());
        for (const auto deadline = Clock::now() + kStepTimeout; Clock::now() < deadline;) {
            const auto area = m_screen.root_rect(m_window);
            if (area && area->width == size.width && area->height == size.height && painted_at(size, g, *area)) return true;
            std::this_thread::sleep_for(kPollInterval);
        }
        return false;
    }

private:
    XScreen& m_screen;
    Window m_window;
};

struct Program {
    std::string name;
    std::string path;
};

struct Options {
    int runs = 7;
    bool strict = false;
    std::string log = "/dev/null";
    std::string floor = "xlib";
    std::vector<Program> programs;
};

// Figures of one run, ms; empty where the run failed.
struct Sample {
    std::map<std::string, double> step_ms;  // by drag
    std::optional<double> growth_ms;
};

// The program's main window once it shows the rule, and the greeting's place in it.
struct Started {
    Window window = None;
    Size size;
    Greeting greeting;
};

std::optional<Started> start(XScreen& screen, Child& child) {
    for (const auto deadline = Clock::now() + kStartTimeout; Clock::now() < deadline && child.running();) {
        if (const auto window = screen.find_viewable(std::string(kTitle))) {
            const auto area = screen.root_rect(*window);
            if (area) {
                const Rect rule = rule_area();
                const auto pixels = screen.capture({area->x + rule.x, area->y + rule.y, rule.width, rule.height});
                if (pixels && rule_shows(*pixels)) {
                    std::this_thread::sleep_for(kSettle);
                    const Size size{area->width, area->height};
                    DraggedWindow w(screen, *window);
                    if (const auto greeting = w.calibrate(size)) return Started{*window, size, *greeting};
                }
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

Size between(Size from, Size to, int step, int steps) {
    return {from.width + (to.width - from.width) * step / steps, from.height + (to.height - from.height) * step / steps};
}

std::vector<std::string> inherited_environment() {
    std::vector<std::string> environment;
    for (char** item = environ; *item; ++item) environment.emplace_back(*item);
    return environment;
}

// The time of one step of each drag, one after the other in the same process.
std::map<std::string, double> drag_once(XScreen& screen, const Program& program, int output_fd, std::string& failure) {
    auto child = Child::spawn(program.path, inherited_environment(), output_fd);
    std::map<std::string, double> result;
    if (!child) return failure = "cannot start", result;
    const auto started = start(screen, *child);
    if (!started) return failure = "no first frame", result;
    DraggedWindow w(screen, started->window);
    for (const Drag& drag : kDrags) {
        if (!w.resize_and_wait(drag.from, started->greeting)) return failure = "not painted at the drag's start", result;
        const auto begun = Clock::now();
        for (int step = 1; step <= drag.steps; ++step) {
            if (!w.resize_and_wait(between(drag.from, drag.to, step, drag.steps), started->greeting)) {
                return failure = "a step " + drag.name + " was not painted in time", result;
            }
        }
        result[drag.name] = Milliseconds(Clock::now() - begun).count() / drag.steps;
    }
    return result;
}

std::optional<double> grow_once(XScreen& screen, const Program& program, int output_fd, std::string& failure) {
    auto child = Child::spawn(program.path, inherited_environment(), output_fd);
    if (!child) return failure = "cannot start", std::nullopt;
    const auto started = start(screen, *child);
    if (!started) return failure = "no first frame", std::nullopt;
    DraggedWindow w(screen, started->window);
    const auto begun = Clock::now();
    if (!w.resize_and_wait(kGrowth, started->greeting)) return failure = "the growth was not painted in time", std::nullopt;
    return Milliseconds(Clock::now() - begun).count();
}

bool wait_until_gone(XScreen& screen) {
    for (const auto deadline = Clock::now() + kGoneTimeout; Clock::now() < deadline;) {
        if (!screen.lists(std::string(kTitle))) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

struct Figures {
    std::map<std::string, std::vector<double>> step_ms;
    std::vector<double> growth_ms;
    std::map<std::string, int> failures;
};

void print_table(const Options& options, const std::map<std::string, Figures>& results) {
    const auto floor = results.find(options.floor);
    const auto ratio = [](double value, const std::vector<double>* base) -> std::string {
        if (!base || base->empty()) return "–";
        return fixed(value / median(*base), 2) + "×";
    };
    std::cout << "| program |";
    for (const Drag& d : kDrags) std::cout << " drag " << d.name << " steps/s | ms a step | ÷ " << options.floor << " |";
    std::cout << " first growth to 4K ms | ÷ " << options.floor << " |\n|---|";
    for (std::size_t i = 0; i < kDrags.size(); ++i) std::cout << "---:|---:|---:|";
    std::cout << "---:|---:|\n";
    for (const Program& program : options.programs) {
        const Figures& f = results.at(program.name);
        std::cout << "| " << program.name << " |";
        for (const Drag& d : kDrags) {
            const auto it = f.step_ms.find(d.name);
            if (it == f.step_ms.end() || it->second.empty()) {
                std::cout << " – | – | – |";
                continue;
            }
            const double ms = median(it->second);
            const std::vector<double>* base = nullptr;
            if (floor != results.end()) {
                if (const auto b = floor->second.step_ms.find(d.name); b != floor->second.step_ms.end()) base = &b->second;
            }
            std::cout << ' ' << fixed(1000 / ms, 0) << " | " << fixed(ms, 2) << " | " << ratio(ms, base) << " |";
        }
        if (f.growth_ms.empty()) {
            std::cout << " – | – |\n";
        } else {
            const double ms = median(f.growth_ms);
            std::cout << ' ' << fixed(ms, 1) << " | " << ratio(ms, floor == results.end() ? nullptr : &floor->second.growth_ms) << " |\n";
        }
    }
    for (const Program& program : options.programs) {
        for (const auto& [why, count] : results.at(program.name).failures) {
            std::cout << '\n' << program.name << ": " << count << " failed run(s): " << why;
        }
    }
    std::cout << std::flush;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--runs" && has_value) {
            const std::string_view text = argv[++i];
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.runs);
            if (error != std::errc{} || end != text.data() + text.size() || options.runs < 1) return std::nullopt;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--log" && has_value) {
            options.log = argv[++i];
        } else if (arg == "--floor" && has_value) {
            options.floor = argv[++i];
        } else if (const auto eq = arg.find('='); eq != std::string_view::npos && eq > 0 && !arg.starts_with("-")) {
            options.programs.push_back({std::string(arg.substr(0, eq)), std::string(arg.substr(eq + 1))});
        } else {
            return std::nullopt;
        }
    }
    if (options.programs.empty()) return std::nullopt;
    return options;
}

int run(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << "usage: drag [--runs N] [--strict] [--log FILE] [--floor NAME] NAME=PATH...\n";
        return 2;
    }
    auto screen = XScreen::open();
    if (!screen) {
        std::cerr << "drag: cannot open the display\n";
        return 1;
    }
    // A manager that has only just started may announce itself before it answers requests.
    bool managed = false;
    for (const auto deadline = Clock::now() + 10s; !managed && Clock::now() < deadline;) {
        managed = screen->has_window_manager() && screen->probe_frame_extents();
        if (!managed) std::this_thread::sleep_for(10ms);
    }
    if (!managed) {
        std::cerr << "drag: no window manager that reports frame extents on this display\n";
        return 1;
    }
    const FileDescriptor log(::open(options->log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (log.get() < 0) {
        std::cerr << "drag: cannot open " << options->log << '\n';
        return 1;
    }
    std::map<std::string, Figures> results;
    for (int round = 1; round <= options->runs; ++round) {
        for (const Program& program : options->programs) {
            Figures& f = results[program.name];
            std::string failure;
            const auto steps = drag_once(*screen, program, log.get(), failure);
            if (!wait_until_gone(*screen) && failure.empty()) failure = "its window did not go away";
            std::cerr << program.name << " run " << round << ": ";
            for (const auto& [name, ms] : steps) {
                f.step_ms[name].push_back(ms);
                std::cerr << "drag " << name << ' ' << fixed(ms, 2) << " ms a step, ";
            }
            if (!failure.empty()) ++f.failures["drag: " + failure];
            failure.clear();
            const auto growth = grow_once(*screen, program, log.get(), failure);
            if (!wait_until_gone(*screen) && failure.empty()) failure = "its window did not go away";
            if (growth) f.growth_ms.push_back(*growth);
            if (!failure.empty()) ++f.failures["growth: " + failure];
            std::cerr << "growth " << (growth ? fixed(*growth, 1) + " ms" : "failed: " + failure) << '\n';
        }
    }
    print_table(*options, results);
    const auto unmeasured = [&](const auto& entry) {
        const Figures& f = entry.second;
        return f.growth_ms.empty() || f.step_ms.size() != kDrags.size() || (options->strict && !f.failures.empty());
    };
    return std::ranges::any_of(results, unmeasured) ? 1 : 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::run(argc, argv); }
