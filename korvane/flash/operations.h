// The flash operations of the main menu and of the unattended recovery.
#pragma once

#include "platform/types.h"

void verify_area(void);
void save_area(void);
// unattended: 0 from the main menu, 1 for the recovery (no screen).
void update_area(int16_t unattended);
