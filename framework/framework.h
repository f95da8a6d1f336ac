#pragma once

// The application framework: everything a program written for it includes.

#include "framework/cmd_target.h"
#include "framework/dc.h"
#include "framework/diagnostics.h"
#include "framework/message_map.h"
#include "framework/types.h"
#include "framework/win_app.h"
#include "framework/wnd.h"

// Programs written for this framework name the platform's messages, styles and flags unqualified
// (WM_PAINT, WS_OVERLAPPEDWINDOW, DT_CENTER, ...), as the platform itself declares them.
using namespace winsys;
