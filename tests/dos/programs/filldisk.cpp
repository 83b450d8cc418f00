// FILLDISK.COM: fills a drive up to a given free space, for the tests of a
// save that does not fit.
//   FILLDISK PATH BYTES  creates PATH, as large as leaves free the fewest
//                        whole clusters that hold BYTES bytes; prints
//                        "cluster=B free=N" (bytes, clusters left)
// Exit status 0, 1 when the drive has less room or the file cannot be
// written, 2 for usage.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dosfile.h"

int program_main(int argc, char** argv) {
  if (argc != 3 || !argv[1][0] || argv[1][1] != ':') {
    printf("usage: FILLDISK D:\\PATH BYTES\n");
    return 2;
  }
  uint8_t drive = (uint8_t)((argv[1][0] | 0x20) - 'a' + 1);
  uint32_t bytes = (uint32_t)atol(argv[2]);
  dos_disk_space space;
  if (dos_disk_free(drive, &space) != 0) return 1;
  uint32_t cluster = (uint32_t)space.sectors_per_cluster * space.bytes_per_sector;
  uint32_t keep = cluster ? (bytes + cluster - 1) / cluster : 0;
  if (space.available_clusters < keep) return 1;
  uint32_t left = (space.available_clusters - keep) * cluster;
  int16_t h = dos_create(argv[1]);
  if (h < 0) return 1;
  static char block[4096];
  while (left) {
    uint16_t n = left < sizeof block ? (uint16_t)left : (uint16_t)sizeof block;
    if (dos_write(h, block, n) != n) return 1;
    left -= n;
  }
  dos_close(h);
  if (dos_disk_free(drive, &space) != 0) return 1;
  printf("cluster=%lu free=%u\n", (unsigned long)cluster, space.available_clusters);
  return 0;
}
