// korvane's entry: command line, service check, area table, then either the
// unattended recovery or the interactive program.
#include <stdio.h>
#include <string.h>

#include "common/owners.h"
#include "common/pgname.h"
#include "korvane/flash/area_table.h"
#include "korvane/app/operations.h"
#include "korvane/flash/startup.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "korvane/screens/splash.h"
#include "korvane/screens/usage.h"
#include "platform/platform.h"

enum { menu_verify = 0, menu_save = 1, menu_update = 2, menu_exit = 3 };

static void main_loop(void) {
  for (;;) {
    switch (main_menu_choose()) {
      case menu_verify: verify_area(); break;
      case menu_save: save_area(); break;
      case menu_update: update_area(op_interactive); break;
      case menu_exit: return;
      default:
        message_box(msg_error, "display error", op_interactive);
        return;
    }
  }
}

int program_main(int argc, char** argv) {
  set_pgname(argc > 0 ? argv[0] : "");
  if (read_command_line(argc, argv)) {
    usage_print(Pgmnm);
    return 1;
  }
  // Every file the run touches (recovery image, splash, dialogs, saves,
  // verifies, updates) is read or written with korvane's own answer to a
  // disk error: the call fails and the operation says so in its message.
  critical_error_owner critical_errors;
  uint16_t recovery_request = 0;
  int16_t support = check_flash_support(&recovery_request);
  area_count = build_area_table();
  if (support == -1) return 1;
  if (recovery_request != 0) {
    update_area(op_unattended);
    return 0;
  }
  if (in_virtual86_mode()) {
    printf("This machine is in virtual-86 mode.\nProgramming the FLASH memory part in this "
           "mode is unsafe.\nPlease remove any memory manager or exit Windows before "
           "updating\nFLASH memory.\n");
    return 1;
  }
  save_current_directory(saved_directory, saved_directory_size);
  splash_show(display_flags);
  screens_open(display_flags);
  main_menu_build();
  main_loop();
  screens_close();
  return restore_current_directory(saved_directory);
}
