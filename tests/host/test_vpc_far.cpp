// Far blocks on the virtual PC.
#include <gtest/gtest.h>
#include <string.h>

#include "platform/platform.h"
#include "test_vpc_util.h"

namespace {

// memory_kb = 100 sets the limit to 102400 bytes, and each block costs 32 header bytes on top of
// its size. So 65792 + 32 = 65824 bytes are used, 36576 are left, and 36544 is the largest next
// block. A zero size fails, sizes near 4 GB fail instead of wrapping, and a failed resize leaves
// the block's size unchanged.
TEST(VpcFar, AllocationIsZeroFilledAndLimitedByTheProfile) {
  vpc_machine_fixture m("[machine]\nmemory_kb = 100\n");
  ASSERT_EQ(m.error, "");
  EXPECT_EQ(host_far_limit(), 102400u);
  EXPECT_EQ(far_alloc(102400), no_block);  // the block headers do not fit
  far_block a = far_alloc(65792);
  ASSERT_NE(a, no_block);
  EXPECT_EQ(far_size(a), 65792u);
  EXPECT_EQ(host_far_used(), 65792u + 32);  // DOS's header and ours
  uint8_t buf[256];
  memset(buf, 1, sizeof buf);
  ASSERT_EQ(far_copy_out(a, 65792 - 256, buf, 256), 0);
  // The copy ends at the block's last byte, and every byte read is 0.
  for (uint8_t b : buf) ASSERT_EQ(b, 0);
  // What is left: 102400 - 65824 = 36576 bytes, i.e. a block of 36544.
  EXPECT_EQ(far_alloc(36545), no_block);
  far_block b = far_alloc(36544);
  ASSERT_NE(b, no_block);
  EXPECT_EQ(far_alloc(0), no_block);
  far_free(a);
  // Sizes near 4 GB never wrap around the limit.
  EXPECT_EQ(far_alloc(0xFFFFFFFFu), no_block);
  EXPECT_EQ(far_alloc(0xFFFFFFF0u), no_block);
  EXPECT_EQ(far_resize(b, 0xFFFFFFFFu), no_block);
  EXPECT_EQ(far_size(b), 36544u);
  EXPECT_NE(far_alloc(1024), no_block);
  far_free(b);
}

// Growing a block moves it to a new handle, and the old handle then reports size 0; shrinking
// keeps the handle. Contents up to the old size are kept and the new tail reads 0. Freeing the
// last block brings the used count back to 0.
TEST(VpcFar, ResizeMovesGrowingBlocksAndKeepsContents) {
  vpc_machine_fixture m("[machine]\nmemory_kb = 64\n");
  ASSERT_EQ(m.error, "");
  far_block a = far_alloc(100);
  ASSERT_EQ(far_copy_in(a, 0, "routine", 7), 0);
  far_block grown = far_resize(a, 40000);
  ASSERT_NE(grown, no_block);
  EXPECT_NE(grown, a);
  EXPECT_EQ(far_size(a), 0u);  // the old handle is gone
  char out[8] = {};
  ASSERT_EQ(far_copy_out(grown, 0, out, 7), 0);
  EXPECT_STREQ(out, "routine");
  uint8_t z = 1;
  ASSERT_EQ(far_copy_out(grown, 39999, &z, 1), 0);
  EXPECT_EQ(z, 0);
  // Too big: the block stays as it was.
  EXPECT_EQ(far_resize(grown, 70000), no_block);
  EXPECT_EQ(far_size(grown), 40000u);
  EXPECT_EQ(far_resize(grown, 10), grown);
  EXPECT_EQ(far_size(grown), 10u);
  EXPECT_EQ(far_resize(12345, 10), no_block);
  far_free(grown);
  EXPECT_EQ(host_far_used(), 0u);
}

// An access whose offset plus length passes the block's end, or that uses an unknown handle,
// returns -1 instead of wrapping. A zero-length access right at the end succeeds.
TEST(VpcFar, OutOfRangeAccessTouchesNothing) {
  vpc_machine_fixture m("");
  far_block a = far_alloc(32);
  far_block b = far_alloc(32);
  char buf[64] = {};
  EXPECT_EQ(far_copy_in(a, 0, buf, 33), -1);
  EXPECT_EQ(far_copy_in(a, 32, buf, 1), -1);
  EXPECT_EQ(far_copy_in(a, 0xFFFFFFFF, buf, 2), -1);
  EXPECT_EQ(far_copy_out(a, 31, buf, 2), -1);
  EXPECT_EQ(far_copy_in(a, 32, buf, 0), 0);
  EXPECT_EQ(far_copy(a, 0, b, 1, 32), -1);
  EXPECT_EQ(far_copy(a, 0xFFFFFFF0, b, 0, 32), -1);
  EXPECT_EQ(far_fill(a, 16, 7, 17), -1);
  EXPECT_EQ(far_compare(a, 0, b, 0, 33), -1);
  EXPECT_EQ(far_copy_in(no_block, 0, buf, 1), -1);
  EXPECT_EQ(far_copy_in(999, 0, buf, 1), -1);
  EXPECT_EQ(far_size(no_block), 0u);
  far_free(999);  // harmless
  far_free(a);
  far_free(b);
}

// far_copy takes the destination first: far_copy(a, 2, a, 0, 4) moves "abcd" to offset 2.
// far_compare returns the first differing offset, or -1 when the ranges match or are empty.
TEST(VpcFar, CopyFillCompare) {
  vpc_machine_fixture m("");
  far_block a = far_alloc(70000);
  far_block b = far_alloc(70000);
  ASSERT_EQ(far_fill(a, 0, 0x5A, 70000), 0);
  EXPECT_EQ(far_compare(a, 0, b, 0, 70000), 0);
  ASSERT_EQ(far_copy(b, 0, a, 0, 70000), 0);
  EXPECT_EQ(far_compare(a, 0, b, 0, 70000), -1);
  uint8_t x = 1;
  far_copy_in(b, 69999, &x, 1);
  EXPECT_EQ(far_compare(a, 0, b, 0, 70000), 69999);
  EXPECT_EQ(far_compare(a, 100, b, 100, 0), -1);
  // Overlapping copies within one block behave like memmove.
  const char* text = "abcdef";
  far_copy_in(a, 0, text, 6);
  ASSERT_EQ(far_copy(a, 2, a, 0, 4), 0);
  char out[7] = {};
  far_copy_out(a, 0, out, 6);
  EXPECT_STREQ(out, "ababcd");
  far_free(a);
  far_free(b);
}

// The file transfers take a handle, a block, a block offset and a count, and return the bytes
// moved. Any range past the block's 200100 bytes gives -1, and a read at end of file gives 0.
TEST(VpcFar, FileTransfers) {
  vpc_machine_fixture m("");
  std::string data(200000, 0);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (char)(i * 7 + i / 300);
  vpc_write_file(m.c + "/big.bin", data);
  far_block blk = far_alloc(200100);
  int16_t h = dos_open("C:\\BIG.BIN", dos_read_only);
  ASSERT_GE(h, 0);
  EXPECT_EQ(far_file_read(h, blk, 100, 200001), -1);  // beyond the block
  EXPECT_EQ(far_file_read(h, blk, 100, 200000), 200000);
  EXPECT_EQ(far_file_read(h, blk, 0, 16), 0);
  dos_close(h);
  h = dos_create("C:\\COPY.BIN");
  ASSERT_GE(h, 0);
  EXPECT_EQ(far_file_write(h, blk, 100, 200000), 200000);
  EXPECT_EQ(far_file_write(h, blk, 200000, 101), -1);
  EXPECT_EQ(far_file_write(77, blk, 0, 1), -1);
  dos_close(h);
  EXPECT_EQ(vpc_read_file(m.c + "/COPY.BIN"), data);
  far_free(blk);
}

}  // namespace
