#pragma once

// The runtime's start-up for GUI programs: it opens the display, builds the window system and runs
// the framework's entry on it.

// With the show command the process was started with (this platform supplies none).
int AfxStartup(int argc, char** argv);
// With a given show command, as a launcher that passes one would start the program.
int AfxStartupWithShowCommand(int argc, char** argv, int nCmdShow);
