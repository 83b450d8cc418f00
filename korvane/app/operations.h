// The flash operations as the user meets them: the main menu's three and the
// unattended recovery. Each asks through korvane/screens, runs the silent
// cores of korvane/flash and korvane/image, and turns what they return into
// its one message (or, unattended, the alarm).
#pragma once

#include "platform/types.h"

// The mode of an operation: from the main menu, or the recovery's with no
// screen (every failure sounds the alarm). Flash routines are told it in CH.
enum { op_interactive = 0, op_unattended = 1 };

void verify_area(void);
void save_area(void);
// op_interactive from the main menu, op_unattended for the recovery.
void update_area(int16_t unattended);
