// BIOS video services, text video memory and the BIOS data area bytes.
// (Filled in with the text UI engine.)
#pragma once

#include "platform/types.h"
