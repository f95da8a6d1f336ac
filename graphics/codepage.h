#pragma once

#include <string>
#include <string_view>

namespace gfx {

// The 8-bit text of this platform is Windows-1252. Bytes that code page leaves undefined map to
// the C1 control of the same value, as Windows' own conversion does.
char32_t cp1252_to_unicode(unsigned char c);
std::string cp1252_to_utf8(std::string_view text);
// Latin-1, as X's STRING type holds text; the characters of Windows-1252 beyond it become '?'.
std::string cp1252_to_latin1(std::string_view text);

}  // namespace gfx
