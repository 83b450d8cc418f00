// Far blocks: memory that may exceed 64 KB or must be handed to the flash
// service. The core never dereferences one; it copies pieces in and out by
// 32-bit offset. On DOS a handle is the block's segment; on the host it names a
// block of the virtual PC's memory, which the machine profile limits.
#pragma once

#include "platform/types.h"

typedef uint16_t far_block;  // 0 = no block
enum { no_block = 0 };

// Zero-filled block of `size` bytes, or no_block when memory is short.
far_block far_alloc(uint32_t size);
// Grows or shrinks a block; the handle may change. Returns no_block (and
// leaves the old block alive) when memory is short.
far_block far_resize(far_block block, uint32_t size);
void far_free(far_block block);
uint32_t far_size(far_block block);

// Copies between a block and ordinary memory. Out-of-range pieces are a
// programming error: they copy nothing and return -1 (0 on success).
int16_t far_copy_in(far_block block, uint32_t offset, const void* src, uint16_t len);
int16_t far_copy_out(far_block block, uint32_t offset, void* dst, uint16_t len);
int16_t far_copy(far_block dst, uint32_t dst_offset, far_block src, uint32_t src_offset, uint32_t len);
int16_t far_fill(far_block block, uint32_t offset, uint8_t value, uint32_t len);
// Offset of the first differing byte, or -1 when the pieces are equal.
int32_t far_compare(far_block a, uint32_t a_offset, far_block b, uint32_t b_offset, uint32_t len);

// File transfers straight into and out of a block (len may exceed 64 KB).
// Return the number of bytes moved, or -1 on a DOS error.
int32_t far_file_read(int16_t handle, far_block block, uint32_t offset, uint32_t len);
int32_t far_file_write(int16_t handle, far_block block, uint32_t offset, uint32_t len);
