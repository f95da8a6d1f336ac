// What every peer shows, and where: the same window as vexmor's, placed with its outer frame at
// 100,100 and 400x300 in size.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace peer {

inline constexpr const char* kTitle = "Vexmor - Basic MFC Window";
inline constexpr const char* kGreeting = "Hello World from MFC";
inline constexpr const char* kBanner = "Vexmor Plenvarith";
inline constexpr const char* kBoxText = "Left mouse button pressed";
inline constexpr int kBannerX = 30;
inline constexpr int kBannerTop = 30;
inline constexpr int kRuleY = 50;
inline constexpr int kRuleFirst = 25;
inline constexpr int kRuleLast = 259;  // the last black column

struct Frame {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

struct Placement {
    int x = 100;  // the outer frame's top-left corner
    int y = 100;
    int client_width = 400;
    int client_height = 300;
    Frame frame;
};

// The client size that gives the 400x300 outer frame, with the window manager's frame as the
// harness found it (VEXMOR_BENCH_FRAME=left,right,top,bottom); no frame without it.
inline Placement placement() {
    Placement p;
    if (const char* value = std::getenv("VEXMOR_BENCH_FRAME")) {
        Frame f;
        if (std::sscanf(value, "%d,%d,%d,%d", &f.left, &f.right, &f.top, &f.bottom) == 4) p.frame = f;
    }
    p.client_width -= p.frame.left + p.frame.right;
    p.client_height -= p.frame.top + p.frame.bottom;
    return p;
}

// The box's caption: the executable's name.
inline const char* executable_name(const char* argv0) {
    const char* name = argv0;
    for (const char* c = argv0; *c; ++c) {
        if (*c == '/') name = c + 1;
    }
    return name;
}

}  // namespace peer
