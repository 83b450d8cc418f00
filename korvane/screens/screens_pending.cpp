// TEMPORARY while the screens are being built: stand-ins that let korvane
// link. Each one is replaced by the real screen; none may remain when the
// screens land.
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "korvane/screens/splash.h"

void message_box(int16_t, const char*, int16_t) {}
void wait_notice_show(void) {}
void wait_notice_hide(void) {}
flag16 wait_notice_up(void) { return 0; }
void wait_notice_hide_if_up(void) {}
void screens_open(uint16_t) {}
void screens_close(void) {}
void main_menu_build(void) {}
int16_t main_menu_choose(void) { return 3; }
int16_t area_menu_choose(int16_t count, const BIOS_info*, int16_t) { return count + 1; }
int16_t image_info_dialog(area_image*, int16_t, const char*) { return 0; }
int16_t image_confirm_dialog(const area_image*) { return 0; }
void splash_show(uint16_t) {}
void title_screen(void) {}
