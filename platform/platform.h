// The machine interface: every service outside plain C that the core calls on.
// The core includes this header and nothing machine-specific; platform/host
// (a virtual PC on Linux) and platform/dos (real-mode DOS) implement it.
#pragma once

#include "platform/types.h"
#include "platform/farmem.h"
#include "platform/dosfile.h"
#include "platform/machine.h"
#include "platform/flashsvc.h"
#include "platform/video.h"
#include "platform/input.h"
#include "platform/text_out.h"

// The programs' entry, called by each machine's start-up code with the
// program's path in argv[0]. The result is the exit status.
int program_main(int argc, char** argv);
