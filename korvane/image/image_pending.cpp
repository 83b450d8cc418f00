// TEMPORARY while verify and save are being built; replaced by them.
#include "korvane/flash/operations.h"

void verify_area(void) {}
void save_area(void) {}
