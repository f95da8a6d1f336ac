#include "framework/startup.h"

#include <cstdio>
#include <memory>
#include <string>

#include "framework/win_app.h"
#include "winsys/accessibility/desktop.h"
#include "winsys/platform.h"

using namespace winsys;

namespace {

// The command line as the entry receives it: the arguments after the program's name.
std::string command_line(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", AfxExeNameFromPath(GetModuleFileName()).c_str(), why.c_str());
    return 1;
}

}  // namespace

int AfxStartupWithShowCommand(int argc, char** argv, int nCmdShow) {
    std::string error;
    std::unique_ptr<Backend> backend = open_platform_backend(error);
    if (!backend) return fail(error);
    WindowSystem system(std::move(backend), SystemFont::on_first_use());
    system.SetAccessibility(&accessibility::desktop_accessibility);
    return AfxWinMain(system, command_line(argc, argv).c_str(), nCmdShow);
}

int AfxStartup(int argc, char** argv) {
    STARTUPINFO info = GetStartupInfo();
    return AfxStartupWithShowCommand(argc, argv, info.has_show_window ? info.wShowWindow : SW_SHOWDEFAULT);
}
