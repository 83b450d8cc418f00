// FDLGTEST.EXE: the file open dialog over the backdrop and the main menu, as
// korvane shows it, linked from KORVANE.EXE's code segments (all but its
// entry). The test feeds the keys and snaps the screen; the program prints
// the dialog's result and, on DOS, how much memory was left.
//
//   FDLGTEST.EXE FOLDER [MEMORY-FILE]
//
// The dialog starts in FOLDER (the current directory is set there first and
// put back to the root afterwards).
#include <stdio.h>
#include <string.h>

#include "korvane/screens/file_dialog.h"
#include "korvane/screens/menus.h"
#include "platform/platform.h"

// DOS: the near heap's and the stack's deepest use and the conventional
// memory still free go to `file` (fdlgtest_dos.cpp); nothing on the host.
void report_memory(const char* file);

int program_main(int argc, char** argv) {
  if (argc < 2 || dos_chdir(argv[1]) != 0) {
    printf("usage: FDLGTEST FOLDER [MEMORY-FILE]\n");
    return 2;
  }
  screens_open(0);
  main_menu_build();
  char name[file_dialog_path_size] = "*.BIO";
  int16_t result = file_open_dialog(name);
  screens_close();
  dos_chdir("C:\\");
  printf("result %d path %s\n", (int)result, name);
  if (argc > 2) report_memory(argv[2]);
  return 0;
}
