// BIOS keyboard, the INT 33h mouse driver, the DOS clock and the INT 1Bh vector.
// (Filled in with the input side of the UI engine.)
#pragma once

#include "platform/types.h"
