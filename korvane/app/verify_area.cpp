// Verify as the user meets it: the area, the file, the please-wait notice
// while the area is compared, then PASSED, FAILED or what stopped it.
#include <string.h>

#include "korvane/app/operations.h"
#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/verify.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"

static const char text_verify_passed[] =
    "The Verify of the specified file and the FLASH memory area \n\tPASSED.";

void verify_area(void) {
  int16_t choice = area_menu_choose((int16_t)area_count, area_table, op_verify);
  if (choice < 0 || choice >= (int16_t)area_count) return;
  const BIOS_info* entry = &area_table[choice];

  char path[file_dialog_path_size];
  strcpy(path, entry->logical_area_type == 1 ? "*.bio" : "*.*");
  if (file_open_dialog(path) != -1) return;

  wait_notice_show();
  uint8_t result = verify_image(path, entry);
  wait_notice_hide_if_up();
  if (result == op_ok)
    message_box(msg_message, text_verify_passed, op_interactive);
  else
    message_box(msg_error, op_result_text(result), op_interactive);
}
