// Takes the address of a function of another code segment: the link must
// refuse it (see the test dos.CrossSegmentPointerIsRefused).
#include "mseg.h"

int32_t (*bad_pointer())(int32_t) { return two_pong; }
