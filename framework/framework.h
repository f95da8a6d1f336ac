#pragma once

// The application framework: everything a program written for it includes.

#include "framework/cmd_target.h"
#include "framework/dc.h"
#include "framework/diagnostics.h"
#include "framework/message_map.h"
#include "framework/types.h"
#include "framework/win_app.h"
#include "framework/wnd.h"

using namespace winsys;
