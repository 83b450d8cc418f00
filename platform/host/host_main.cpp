// Start-up of a program on the virtual PC.
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "platform/host/console.h"
#include "platform/host/host_main.h"
#include "platform/host/vpc.h"

int host_run_program(int argc, char** argv, program_entry entry, bool boots_machine) {
  char buf[4096];
  host_drives_reset(getcwd(buf, sizeof buf) ? buf : "/");
  if (boots_machine) host_machine_ensure();  // exits with status 2 on a bad profile
  console_auto_open();  // the terminal opens on the program's first use of the screen
  int status = entry(argc, argv);
  fflush(stdout);
  return status;
}
