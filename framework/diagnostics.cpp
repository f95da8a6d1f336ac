#include "framework/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace afx {

void trace(const char* text) { std::fputs(text, stderr); }

void assertion_failed(const char* expression, const char* file, int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
    std::abort();
}

}  // namespace afx
