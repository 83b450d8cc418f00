#include "tools/kit/kit.h"
int kit_disk(int, char**) {
  kit_error("disk: not yet");
  return kit_usage;
}
