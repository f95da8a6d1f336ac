#pragma once

// The accessibility plug-in, loaded with dlopen: an Accessibility whose work is done by the
// plug-in's C entry (plugin_abi.h), with its descriptors watched by the backend's wait.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "winsys/accessibility.h"

namespace winsys::accessibility {

// Where the program looks for the plug-in, in order: next to the executable (a build tree), then
// where the install puts it, relative to the executable's folder.
std::vector<std::string> plugin_paths(std::string_view executable);

// Loads the first plug-in of `paths` that there is and starts its bridge; null with `error` set
// when none loads or its bridge does not start.
std::unique_ptr<Accessibility> load_plugin(const std::vector<std::string>& paths, std::string_view app_name,
                                           AccessibilityHost& host, Backend& backend, std::string& error);

}  // namespace winsys::accessibility
