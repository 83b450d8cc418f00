// The message box every message of the running program goes through, and the
// please-wait notice shown while flash memory is read, written or programmed.
#pragma once

#include "platform/types.h"

enum message_kind { msg_message = 0, msg_warning = 1, msg_error = 2 };

// A modal box titled by its kind ("Message", "Warning", anything else
// "ERROR") with the text and one "Continue" button. With unattended = 1 no
// box is shown: the endless failure alarm sounds and the call never returns.
void message_box(int16_t kind, const char* text, int16_t unattended);

// Puts the notice up and returns at once; it takes no input.
void wait_notice_show(void);
// Takes the notice down; only while it is up.
void wait_notice_hide(void);

// The notice's state, which the operations and the image loading share: the
// notice is either up or down, and "hide" means "take it down if it is up".
bool wait_notice_up(void);
void wait_notice_hide_if_up(void);
