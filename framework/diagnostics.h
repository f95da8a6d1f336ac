#pragma once

// Diagnostics of the framework's diagnostics build: traces and assertion reports go to standard
// error. With VEXMOR_DIAGNOSTICS off, both compile to nothing.

namespace afx {
void trace(const char* text);
[[noreturn]] void assertion_failed(const char* expression, const char* file, int line);
}  // namespace afx

#if VEXMOR_DIAGNOSTICS
#define TRACE(text) ::afx::trace(text)
#define ASSERT(expression) ((expression) ? static_cast<void>(0) : ::afx::assertion_failed(#expression, __FILE__, __LINE__))
#else
#define TRACE(text) static_cast<void>(0)
#define ASSERT(expression) static_cast<void>(0)
#endif
