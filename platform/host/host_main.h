// Start-up of a program on the host's virtual PC.
#pragma once

typedef int (*program_entry)(int argc, char** argv);

// Turns a first argument of "--help", "-h" or "-?" (the Linux ways of asking
// for help) into "?", which both programs answer with their usage text.
void host_translate_help_argument(int argc, char** argv);

// Sets up the virtual PC (drives, memory, console) and runs `entry`.
// `boots_machine`: load the machine profile before the program starts, so a
// bad profile stops the machine (exit status 2) before anything runs; without
// it the profile is loaded on the first use of a machine service. A Linux
// help request is translated first (host_translate_help_argument).
int host_run_program(int argc, char** argv, program_entry entry, bool boots_machine);
