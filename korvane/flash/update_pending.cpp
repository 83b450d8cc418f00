// TEMPORARY while the update operation is being built; replaced by it.
#include "korvane/flash/operations.h"

void update_area(int16_t) {}
