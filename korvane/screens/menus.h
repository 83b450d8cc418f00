// The frame of an interactive run: the backdrop window, the main menu, and the
// area menu that each flash operation starts with.
#pragma once

#include "common/area_image.h"

// Starts the UI engine with the command line's display flags and puts up the
// backdrop window.
void screens_open(uint16_t flags);
// Takes down the main menu and the backdrop, stops the engine and sets the
// text cursor to lines 12-13.
void screens_close(void);

// Puts up the "MAIN MENU" window; once per run.
void main_menu_build(void);
// Runs the main menu: 0 verify, 1 save, 2 update, 3 exit, 4 no entry chosen.
int16_t main_menu_choose(void);

enum area_operation { op_verify = 0, op_save = 1, op_update = 2 };
// Lists `count` areas of `areas` for the operation. Returns the index of the
// area chosen, or count + 1 for "Return to Main Menu".
int16_t area_menu_choose(int16_t count, const BIOS_info* areas, int16_t operation);
