#pragma once

#include <memory>

#include "winsys/accessibility.h"

namespace winsys::accessibility {

// The desktop's accessibility: the session bus's status, asked after the first frame, and the
// ATK plug-in loaded once the status is on. Without a session bus it does nothing.
std::unique_ptr<AccessibilityProvider> desktop_accessibility();

}  // namespace winsys::accessibility
