/*
 * Prints the usage text to standard output: the given program name with its release, then the four
 * display options.
 */
#include "korvane/screens/usage.h"

#include <stdio.h>

void usage_print(const char* name) {
  printf("%s (%s %s)\n", name, "Korvane ", "R3.0");
  printf("%s",
         "Options:\t/m - Monochrome Display\n"
         "\t\t/t - Use EGA/VGA line count (43 or 50 line mode)\n"
         "\t\t/p - Do not use pointer device\n"
         "\t\t/b - Use BIOS INT 10 Display routines\n");
}
