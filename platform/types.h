// Fixed-width types shared by the core and both machines.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Yes/no results and option flags of the core: 0 for no, -1 for yes.
typedef int16_t flag16;
