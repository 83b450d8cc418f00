// korvane's entry: command line, service check, area table, then either the
// unattended recovery or the interactive program.
#include <stdio.h>

#include "common/pgname.h"
#include "korvane/flash/area_table.h"
#include "korvane/flash/startup.h"
#include "korvane/screens/usage.h"
#include "platform/platform.h"

int program_main(int argc, char** argv) {
  // With argc 0 the name is left empty.
  set_pgname(argc > 0 ? argv[0] : "");
  if (read_command_line(argc, argv)) {
    usage_print(Pgmnm);
    return 1;
  }
  uint16_t recovery_request = 0;
  int16_t support = check_flash_support(&recovery_request);
  // area_count is set before the support check, so it holds a count even on the failure return
  // below.
  area_count = build_area_table();
  if (support == -1) return 1;
  // A recovery request ends the run here with status 0, before the virtual-86 check.
  if (recovery_request != 0) {
    printf("korvane: the unattended recovery update is not built yet.\n");
    return 0;
  }
  // The run stops in virtual-86 mode with status 1, the same as a usage error.
  if (in_virtual86_mode()) {
    printf("This machine is in virtual-86 mode.\nProgramming the FLASH memory part in this "
           "mode is unsafe.\nPlease remove any memory manager or exit Windows before "
           "updating\nFLASH memory.\n");
    return 1;
  }
  // The cast matches %u, since area_count, a uint16_t, would otherwise be promoted to int.
  printf("korvane: %u flash areas found; the interactive program is not built yet.\n",
         (unsigned)area_count);
  return 0;
}
