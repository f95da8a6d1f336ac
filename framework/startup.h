#pragma once

// The runtime's start-up for GUI programs: it opens the display, builds the window system and runs
// the framework's entry on it.

#include <functional>
#include <memory>
#include <string>

#include "winsys/backend.h"

// With the show command the process was started with (this platform supplies none).
int AfxStartup(int argc, char** argv);
// With a given show command, as a launcher that passes one would start the program.
int AfxStartupWithShowCommand(int argc, char** argv, int nCmdShow);

// Opens the display's backend; on failure returns null with a one-line reason in error.
using AfxBackendOpener = std::function<std::unique_ptr<winsys::Backend>(std::string& error)>;
// With a given way of opening the backend, for tools that watch the start-up at the seam.
int AfxStartupOn(const AfxBackendOpener& open, int argc, char** argv, int nCmdShow);
