/*
 * Passes the command line unchanged to host_run_program, which runs program_main.
 */
#include "platform/host/host_main.h"
#include "platform/platform.h"

int main(int argc, char** argv) { return host_run_program(argc, argv, program_main, false); }
