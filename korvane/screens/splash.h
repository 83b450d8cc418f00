// What the user sees before the menus: the splash picture, else the text
// title screen.
#pragma once

#include "platform/types.h"

// The picture "korva30.pcx" in VGA graphics until a key is pressed, or the
// title screen when /m was given or the picture cannot be shown.
void splash_show(uint16_t flags);
// The text title screen, until Enter.
void title_screen(void);
