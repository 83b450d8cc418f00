// DOSBENCH.EXE: korvane's save and verify, the same code as KORVANE.EXE's,
// run several times in one program for bench_dos, which times each run of
// this program with TICKS.COM from the batch (its own load included).
//
//   DOSBENCH SAVE N PATH      saves area 1 to the chain PATH, N times
//   DOSBENCH VERIFY N PATH    verifies area 1 against PATH, N times
//
// Needs the flash service resident. Exit status 0 when every operation
// ended in success, 1 otherwise (the result is printed), 2 for usage.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "korvane/flash/save.h"
#include "korvane/flash/verify.h"
#include "platform/flashsvc.h"
#include "platform/platform.h"

int program_main(int argc, char** argv) {
  int rounds = argc == 4 ? atoi(argv[2]) : 0;
  bool save = argc == 4 && !strcasecmp(argv[1], "SAVE");
  if (rounds < 1 || (!save && strcasecmp(argv[1], "VERIFY") != 0)) {
    printf("usage: DOSBENCH SAVE|VERIFY N PATH\n");
    return 2;
  }
  BIOS_info entry;
  if (flash_area_info(1, &entry) != 0) {
    printf("DOSBENCH: no flash service with an area 1\n");
    return 1;
  }
  for (int i = 0; i < rounds; ++i) {
    uint8_t result;
    if (save) {
      save_job job;
      result = save_prepare(argv[3], &entry, job);
      if (result == 0) result = save_write(job);
    } else {
      result = verify_image(argv[3], &entry);
    }
    if (result != 0) {
      printf("DOSBENCH: %s %d of %d ended with result %u\n", argv[1], i + 1, rounds,
             (unsigned)result);
      return 1;
    }
  }
  return 0;
}
