// FARTEST.COM FILE: far blocks' copies, fills, compares and file transfers
// against a byte-by-byte reading of the same memory, over a table of
// offsets and lengths: 0 to 8 bytes (a dword's worth either side), pieces
// that end at and cross the 0FFF0h-byte steps the platform moves memory in,
// overlapping copies either way by less and more than a dword, and a
// difference in each byte of a dword. FILE is written and read back.
// Prints one line per disagreement and "fartest: N cases, all agree" (exit
// 0), else the count that did not (exit 1).
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"
#include "platform/dosfile.h"
#include "platform/farmem.h"

namespace {

const uint32_t block_size = 0x20020;
int g_cases, g_failed;

uint8_t pattern(uint32_t i) { return (uint8_t)(i * 7 + (i >> 8) + (i >> 16) * 3); }

// The pattern into [from, to) of a block.
void fill_pattern(far_block b, uint32_t from = 0, uint32_t to = block_size) {
  uint8_t row[256];
  for (uint32_t at = from; at < to; at += sizeof row) {
    uint16_t n = to - at < sizeof row ? (uint16_t)(to - at) : (uint16_t)sizeof row;
    for (uint16_t i = 0; i < n; ++i) row[i] = pattern(at + i);
    far_copy_in(b, at, row, n);
  }
}

uint8_t byte_at(far_block b, uint32_t at) {
  uint8_t v = 0;
  far_copy_out(b, at, &v, 1);
  return v;
}

void fail(const char* what, unsigned long a, unsigned long b, unsigned long c, long got, long want) {
  ++g_failed;
  printf("FAIL %s %lu %lu %lu: %ld, not %ld\n", what, a, b, c, got, want);
}

const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 7, 8, 0xFFEF, 0xFFF0, 0xFFF1, 0xFFF4, 0x1FFE3};
const uint32_t offsets[] = {0, 1, 3, 13};

void compare_cases(far_block a, far_block b) {
  fill_pattern(a);
  fill_pattern(b);
  for (uint32_t len : lengths)
    for (uint32_t ao : offsets)
      for (uint32_t bo : offsets) {
        // b is shifted so that its piece holds the same bytes as a's.
        far_copy(b, bo, a, ao, len);
        ++g_cases;
        long got = far_compare(a, ao, b, bo, len);
        if (got != -1) fail("compare-equal", len, ao, bo, got, -1);
        const uint32_t spots[] = {0, 1, 2, 3, 4, 6, 0xFFEF, 0xFFF0, 0xFFF3, len ? len - 1 : 0};
        for (uint32_t at : spots) {
          if (at >= len) continue;
          uint8_t old = byte_at(b, bo + at), flipped = (uint8_t)(old ^ 0x5A);
          far_copy_in(b, bo + at, &flipped, 1);
          // A second difference later must not hide the first.
          uint32_t later = at + 5 < len ? at + 5 : at;
          uint8_t old_later = byte_at(b, bo + later), flipped_later = (uint8_t)(old_later ^ 0x81);
          if (later != at) far_copy_in(b, bo + later, &flipped_later, 1);
          ++g_cases;
          got = far_compare(a, ao, b, bo, len);
          if (got != (long)at) fail("compare", len, ao, at, got, (long)at);
          if (later != at) far_copy_in(b, bo + later, &old_later, 1);
          far_copy_in(b, bo + at, &old, 1);
        }
      }
}

void copy_cases(far_block b) {
  const long shifts[] = {-5, -4, -3, -1, 1, 3, 4, 5, 0x10003};
  const uint32_t copy_lengths[] = {0, 1, 3, 4, 7, 0xFFF3, 0x10005};
  for (long shift : shifts)
    for (uint32_t len : copy_lengths) {
      uint32_t src = 0x30, dst = (uint32_t)((long)src + shift);
      if (dst + len > block_size || src + len > block_size) continue;
      // The bytes around both pieces, a dword and more either side.
      uint32_t low = (src < dst ? src : dst) - 8;
      uint32_t high = (src > dst ? src : dst) + len + 8;
      fill_pattern(b, low, high);
      far_copy(b, dst, b, src, len);
      ++g_cases;
      // The moved bytes hold the source's old ones, the rest their own.
      uint8_t row[256];
      for (uint32_t at = low; at < high; at += sizeof row) {
        uint16_t n = high - at < sizeof row ? (uint16_t)(high - at) : (uint16_t)sizeof row;
        far_copy_out(b, at, row, n);
        for (uint16_t i = 0; i < n; ++i) {
          uint32_t p = at + i;
          uint8_t want = p >= dst && p < dst + len ? pattern(src + (p - dst)) : pattern(p);
          if (row[i] != want) {
            fail("copy", (unsigned long)shift, len, p, row[i], want);
            at = high;
            break;
          }
        }
      }
    }
}

void fill_cases(far_block b) {
  const uint32_t fill_lengths[] = {0, 1, 3, 4, 5, 0xFFF1, 0x1FFFF};
  for (uint32_t len : fill_lengths)
    for (uint32_t at : offsets) {
      fill_pattern(b, 0, at + len + 1);
      far_fill(b, at, 0xC3, len);
      ++g_cases;
      if (at && byte_at(b, at - 1) != pattern(at - 1))
        fail("fill-before", len, at, 0, byte_at(b, at - 1), pattern(at - 1));
      if (at + len < block_size && byte_at(b, at + len) != pattern(at + len))
        fail("fill-after", len, at, 0, byte_at(b, at + len), pattern(at + len));
      const uint32_t inside[] = {0, 1, 2, 3, 4, len / 2, len ? len - 1 : 0};
      for (uint32_t i : inside)
        if (i < len && byte_at(b, at + i) != 0xC3) fail("fill", len, at, i, byte_at(b, at + i), 0xC3);
    }
}

void file_cases(far_block a, far_block b, const char* path) {
  const uint32_t sizes[] = {0, 1, 511, 512, 0xFE00, 0xFE01, 0x1FF13};
  fill_pattern(a);
  for (uint32_t size : sizes) {
    far_fill(b, 0, 0, block_size);
    ++g_cases;
    int16_t h = dos_create(path);
    int32_t wrote = far_file_write(h, a, 5, size);
    dos_close(h);
    h = dos_open(path, dos_read_only);
    // Asking for more than the file holds gives what it holds.
    int32_t read = far_file_read(h, b, 3, size + 100 < block_size - 3 ? size + 100 : size);
    dos_close(h);
    if (wrote != (int32_t)size) fail("file-write", size, 0, 0, wrote, (long)size);
    if (read != (int32_t)size) fail("file-read", size, 0, 0, read, (long)size);
    long differs = far_compare(a, 5, b, 3, size);
    if (differs != -1) fail("file-data", size, 0, 0, differs, -1);
  }
  dos_delete(path);
}

}  // namespace

int program_main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: FARTEST FILE\n");
    return 2;
  }
  // A .COM owns all memory at start; keep 64 KB so that far blocks can be had.
  dos_regs r = dos_regs_for(0x4A00);
  r.es = _psp_seg;
  r.ebx = 0x1000;
  int21(r);
  far_block a = far_alloc(block_size), b = far_alloc(block_size);
  if (a == no_block || b == no_block) {
    printf("fartest: no memory for two blocks of %lu bytes\n", (unsigned long)block_size);
    return 1;
  }
  compare_cases(a, b);
  copy_cases(b);
  fill_cases(b);
  file_cases(a, b, argv[1]);
  far_free(b);
  far_free(a);
  if (g_failed) {
    printf("fartest: %d of %d cases disagree\n", g_failed, g_cases);
    return 1;
  }
  printf("fartest: %d cases, all agree\n", g_cases);
  return 0;
}
