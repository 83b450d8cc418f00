// Far blocks on DOS: memory blocks from INT 21h AH=48h. Each block starts
// with one paragraph of our own that holds its exact size and a mark, so the
// handle (the segment after that paragraph) carries everything; every access
// goes through normalised segment:offset pieces of at most 0xFFF0 bytes.
#include "platform/farmem.h"

#include <string.h>

#include "platform/dos/dosrt.h"

namespace {

const u32 block_mark = 0x4B4C4246;  // "FBLK"
const u32 max_block = 0x9FFF0;      // no more than conventional memory

struct block_head {
  u32 mark;
  u32 size;
};

u32 block_size(far_block b) {
  if (b == no_block) return 0;
  if (peekl(b - 1, 0) != block_mark) return 0;
  return peekl(b - 1, 4);
}
void set_head(u16 seg, u32 size) {
  block_head h = {block_mark, size};
  near_to_far(seg, 0, &h, sizeof h);
}
inline u32 lin(far_block b, u32 offset) { return ((u32)b << 4) + offset; }
bool in_range(far_block b, u32 offset, u32 len) {
  u32 size = block_size(b);
  if (b == no_block || !size) return false;
  return offset <= size && len <= size - offset;
}

// Calls f(seg, off, done, chunk) over a linear range in pieces.
template <class F>
void walk(u32 start, u32 n, F f) {
  u32 done = 0;
  while (n) {
    u16 chunk = n > 0xFFF0 ? 0xFFF0 : (u16)n;
    f(lin_seg(start + done), lin_off(start + done), done, chunk);
    done += chunk;
    n -= chunk;
  }
}

// The string instructions below move four bytes a step where they can:
// an emulator counts a step of rep stosd/movsd/cmpsd like one of the byte
// forms (DOSBox charges a cycle a step), and a real 386 takes about as long.
void fill_lin(u32 start, u8 value, u32 n) {
  u32 pattern = value * 0x01010101u;
  walk(start, n, [&](u16 s, u16 o, u32, u16 c) {
    u32 di = o, dwords = c / 4, bytes = c % 4;
    asm volatile("pushw %%es\n\tmov %w4,%%es\n\trep stosl\n\tmov %3,%%ecx\n\trep stosb\n\tpopw %%es"
                 : "+D"(di), "+c"(dwords) : "a"(pattern), "r"(bytes), "r"(s) : "memory");
  });
}

// Forward copy between linear addresses (dst below src, or apart).
void copy_forward(u32 dst, u32 src, u32 n) {
  while (n) {
    u16 chunk = n > 0xFFF0 ? 0xFFF0 : (u16)n;
    u32 si = lin_off(src), di = lin_off(dst), dwords = chunk / 4, bytes = chunk % 4;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmov %w4,%%ds\n\tmov %w5,%%es\n\trep movsl\n\t"
        "mov %3,%%ecx\n\trep movsb\n\tpopw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(dwords)
        : "r"(bytes), "r"(lin_seg(src)), "r"(lin_seg(dst))
        : "memory");
    src += chunk;
    dst += chunk;
    n -= chunk;
  }
}

// Backward copy for an overlapping move to a higher address, through a near buffer.
void copy_backward(u32 dst, u32 src, u32 n) {
  u8 buf[256];
  while (n) {
    u16 chunk = n > sizeof buf ? (u16)sizeof buf : (u16)n;
    n -= chunk;
    far_to_near(buf, lin_seg(src + n), lin_off(src + n), chunk);
    near_to_far(lin_seg(dst + n), lin_off(dst + n), buf, chunk);
  }
}

}  // namespace

far_block far_alloc(uint32_t size) {
  if (size > max_block) return no_block;
  u32 paras = (size + 15) / 16 + 1;
  dos_regs r = dos_regs_for(0x4800);
  r.ebx = paras;
  int21(r);
  if (carry(r)) return no_block;
  u16 seg = lo16(r.eax);
  set_head(seg, size);
  fill_lin(lin(seg + 1, 0), 0, size);
  return seg + 1;
}

void far_free(far_block block) {
  if (block == no_block || peekl(block - 1, 0) != block_mark) return;
  pokew(block - 1, 0, 0);  // the mark goes, so a second free is harmless
  dos_regs r = dos_regs_for(0x4900);
  r.es = block - 1;
  int21(r);
}

uint32_t far_size(far_block block) { return block_size(block); }

far_block far_resize(far_block block, uint32_t size) {
  if (block == no_block) return far_alloc(size);
  if (peekl(block - 1, 0) != block_mark || size > max_block) return no_block;
  u32 old = block_size(block);
  dos_regs r = dos_regs_for(0x4A00);
  r.es = block - 1;
  r.ebx = (size + 15) / 16 + 1;
  int21(r);
  if (!carry(r)) {
    set_head(block - 1, size);
    if (size > old) fill_lin(lin(block, old), 0, size - old);
    return block;
  }
  far_block moved = far_alloc(size);
  if (moved == no_block) return no_block;
  copy_forward(lin(moved, 0), lin(block, 0), old < size ? old : size);
  far_free(block);
  return moved;
}

int16_t far_copy_in(far_block block, uint32_t offset, const void* src, uint16_t len) {
  if (!in_range(block, offset, len)) return -1;
  u32 at = lin(block, offset);
  near_to_far(lin_seg(at), lin_off(at), src, len);
  return 0;
}

int16_t far_copy_out(far_block block, uint32_t offset, void* dst, uint16_t len) {
  if (!in_range(block, offset, len)) return -1;
  u32 at = lin(block, offset);
  far_to_near(dst, lin_seg(at), lin_off(at), len);
  return 0;
}

int16_t far_copy(far_block dst, uint32_t dst_offset, far_block src, uint32_t src_offset,
                 uint32_t len) {
  if (!in_range(dst, dst_offset, len) || !in_range(src, src_offset, len)) return -1;
  u32 d = lin(dst, dst_offset), s = lin(src, src_offset);
  if (d > s && d < s + len)
    copy_backward(d, s, len);
  else
    copy_forward(d, s, len);
  return 0;
}

int16_t far_fill(far_block block, uint32_t offset, uint8_t value, uint32_t len) {
  if (!in_range(block, offset, len)) return -1;
  fill_lin(lin(block, offset), value, len);
  return 0;
}

namespace {

// The number of equal bytes at the start of two pieces of at most 0xFFF0
// bytes (each seg:off with off < 16): repe cmpsd over whole dwords, then
// bytes from the dword that differed (or the tail) on. A count of 0 leaves
// the flags as they were, so ZF is set first.
u16 equal_prefix(u16 seg_a, u16 off_a, u16 seg_b, u16 off_b, u16 n) {
  u32 si = off_a, di = off_b, left = n / 4;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmov %w3,%%ds\n\tmov %w4,%%es\n\tcld\n\t"
      "testl %%ecx,%%ecx\n\trepe cmpsl\n\tje 1f\n\tsubw $4,%%si\n\tsubw $4,%%di\n\tincl %%ecx\n"
      "1:\n\tpopw %%es\n\tpopw %%ds"
      : "+S"(si), "+D"(di), "+c"(left)
      : "r"(seg_a), "r"(seg_b)
      : "memory", "cc");
  // left: dwords not known to be equal (the differing one included)
  u16 same = (u16)(n / 4 - left) * 4;
  u32 rest = n - same;
  u32 cx = rest;
  asm volatile(
      "pushw %%ds\n\tpushw %%es\n\tmov %w3,%%ds\n\tmov %w4,%%es\n\tcld\n\t"
      "testl %%ecx,%%ecx\n\trepe cmpsb\n\tje 1f\n\tincl %%ecx\n"
      "1:\n\tpopw %%es\n\tpopw %%ds"
      : "+S"(si), "+D"(di), "+c"(cx)
      : "r"(seg_a), "r"(seg_b)
      : "memory", "cc");
  return (u16)(same + (rest - cx));
}

}  // namespace

int32_t far_compare(far_block a, uint32_t a_offset, far_block b, uint32_t b_offset,
                    uint32_t len) {
  if (!in_range(a, a_offset, len) || !in_range(b, b_offset, len)) return -1;
  u32 pa = lin(a, a_offset), pb = lin(b, b_offset);
  for (u32 done = 0; done < len;) {
    u16 chunk = len - done > 0xFFF0 ? 0xFFF0 : (u16)(len - done);
    u16 same = equal_prefix(lin_seg(pa + done), lin_off(pa + done), lin_seg(pb + done),
                            lin_off(pb + done), chunk);
    if (same < chunk) return (int32_t)(done + same);
    done += chunk;
  }
  return -1;
}

// DOS read (3Fh) or write (40h) between a file and a block, in pieces that
// stay inside one segment; a short piece ends it (end of file, full disk).
// The pieces are as large as a segment allows in whole sectors (0FE00h
// bytes): each DOS call has a cost of its own (DOSBox charges up to a
// millisecond of guest time a call whatever its size), and a piece of whole
// sectors leaves the next one starting on a sector, which DOS can move
// straight between the disk and the block instead of through its buffers.
const u32 file_piece = 0xFE00;

static int32_t far_file_transfer(u16 function, int16_t handle, far_block block, uint32_t offset,
                                 uint32_t len) {
  if (!in_range(block, offset, len)) return -1;
  u32 at = lin(block, offset), total = 0;
  while (total < len) {
    u32 want = len - total;
    if (want > file_piece) want = file_piece;
    dos_regs r = dos_regs_for(function);
    r.ebx = (u16)handle;
    r.ecx = want;
    r.ds = lin_seg(at + total);
    r.edx = lin_off(at + total);
    int21(r);
    if (carry(r)) return -1;
    u16 moved = lo16(r.eax);
    total += moved;
    if (moved < want) break;
  }
  return (int32_t)total;
}

int32_t far_file_read(int16_t handle, far_block block, uint32_t offset, uint32_t len) {
  return far_file_transfer(0x3F00, handle, block, offset, len);
}

int32_t far_file_write(int16_t handle, far_block block, uint32_t offset, uint32_t len) {
  return far_file_transfer(0x4000, handle, block, offset, len);
}
