#pragma once

// The device scale a desktop asks of its programs on a high-density screen.

namespace winsys::x11 {

// The scale that the Xft.dpi resource asks for, in whole steps of 96 dots per inch (the density
// the program's pixels are drawn for): 1 up to 191, 2 from 192, 3 from 288 on. `resources` is the
// resource database text that the display's RESOURCE_MANAGER holds, which Xlib reads when it
// opens the display (null when the display has none). No Xft.dpi, or one that is not a number,
// gives 1.
int device_scale_from_resources(const char* resources);

}  // namespace winsys::x11
