// Save as the user meets it: the area, the file, "Data Image Information",
// the please-wait notice while the area is read and written, and a message
// only when something fails (a successful save shows none).
#include <string.h>

#include "korvane/app/operations.h"
#include "korvane/flash/area_table.h"
#include "korvane/flash/messages.h"
#include "korvane/flash/save.h"
#include "korvane/screens/file_dialog.h"
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"

void save_area(void) {
  int16_t choice = area_menu_choose((int16_t)area_count, area_table, op_save);
  if (choice < 0 || choice >= (int16_t)area_count) return;
  const BIOS_info* entry = &area_table[choice];

  char path[file_dialog_path_size];
  strcpy(path, entry->logical_area_type == 1 ? "*.bio" : "*.*");
  if (file_save_dialog(path) != -1) return;

  save_job job;
  uint8_t result = save_prepare(path, entry, job);
  if (result != op_ok) {
    message_box(msg_error, op_result_text(result), op_interactive);
    return;
  }
  char shown[chain_name_size];
  chain_name(&job.names, 0, shown);
  if (image_info_dialog(&job.header, (int16_t)job.count, shown) != -1) return;

  wait_notice_show();
  result = save_write(job);
  wait_notice_hide_if_up();
  if (result != op_ok) message_box(msg_error, op_result_text(result), op_interactive);
}
