#pragma once

#include <memory>
#include <string>

#include "winsys/backend.h"

namespace winsys {

// Opens the backend of the platform the program is linked for (X11 for the program itself), on the
// default display. On failure returns null and sets `error` to one line such as
// "cannot open display ':5'".
std::unique_ptr<Backend> open_platform_backend(std::string& error);

}  // namespace winsys
