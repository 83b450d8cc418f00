// The one owner of the terminal's frames and of the program's waits.
//
// The program draws into the video adapter at its own pace; the terminal is
// shown a frame of it (console_present) only when the screen changed and the
// program is about to stop drawing for a while:
//  - it waits for input (input_idle): the frame goes out, then the wait
//    blocks until input arrives, the terminal is resized or resumed, or
//    something is due (a lone ESC to complete, the repeat of a held mouse
//    button). A program waiting at a dialog with nothing due never wakes.
//  - it starts work that may take long (a flash service call, a far file
//    transfer, a real pause): a frame of the text screen goes out first when
//    it changed, so that a wait notice drawn before the work is seen while
//    it runs. (A picture is drawn while its file is read; it goes out whole
//    at the wait.)
// The console (console.cpp) only writes and reads the terminal; the keyboard
// (keyboard.cpp) only reads it; neither calls the other.
#pragma once

// The program uses the screen: on first use the console opens (the terminal
// when there is one). Called by the video adapter and the graphics screen.
void frames_screen_used();
// The program changed what the screen shows (cells, cursor, mode, picture).
void frames_screen_changed();
// The program starts work that may take long: the changed screen goes out.
void frames_before_work();
