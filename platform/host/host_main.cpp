// Start-up of a program on the virtual PC.
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "platform/host/console.h"
#include "platform/host/host_main.h"
#include "platform/host/vpc.h"

// On Linux a user asks a program for help with "--help", "-h" or "-?"; the
// programs themselves answer "?" (as their DOS users type it). The first
// argument is translated before the program sees it, so the usage text (and
// its exit status) is the one the program gives for "?".
static char help_argument[] = "?";

void host_translate_help_argument(int argc, char** argv) {
  if (argc < 2 || !argv[1]) return;
  const char* a = argv[1];
  if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0 || strcmp(a, "-?") == 0) argv[1] = help_argument;
}

int host_run_program(int argc, char** argv, program_entry entry, bool boots_machine) {
  host_translate_help_argument(argc, argv);
  // A file that may grow no further (a limit on file sizes) is a write that
  // fails, as on a full disk, not the end of the program.
  signal(SIGXFSZ, SIG_IGN);
  if (argc > 0) host_set_program_name(argv[0]);
  char buf[4096];
  host_drives_reset(getcwd(buf, sizeof buf) ? buf : "/");
  if (boots_machine) host_machine_ensure();  // exits with status 2 on a bad profile
  console_auto_open();  // the terminal opens on the program's first use of the screen
  int status = entry(argc, argv);
  fflush(stdout);
  // What the program left behind, for tests: far memory and files it never
  // gave back.
  if (host_machine_loaded())
    host_event("end status=" + std::to_string(status) + " far_used=" +
               std::to_string(host_far_used()) + " files_open=" +
               std::to_string(host_dos_open_files()));
  return status;
}
