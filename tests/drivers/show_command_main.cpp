// The program started with a given show command, as a launcher that passes one would start it:
//   vexmor_showcmd SHOW-COMMAND [ARGUMENTS...]

#include <cstdio>
#include <cstdlib>

#include "framework/startup.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: vexmor_showcmd SHOW-COMMAND [ARGUMENTS...]\n", stderr);
        return 2;
    }
    int show = std::atoi(argv[1]);
    argv[1] = argv[0];  // the program sees its own name followed by its arguments
    return AfxStartupWithShowCommand(argc - 1, argv + 1, show);
}
