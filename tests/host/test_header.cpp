// The image header layout, the factory checksum and the program base name.
#include <gtest/gtest.h>

#include <cstring>

#include "common/area_image.h"
#include "common/pgname.h"
#include "test_support.h"

namespace {

TEST(AreaImage, FieldsSitAtTheirFileOffsets) {
  area_image h = kvtest::make_header("T", 1, 0x20000, 0x10000, 0x8000, true, "A.BI1");
  // Reading the struct as raw bytes checks the layout in the file itself, so a reordered or padded
  // field fails here even when every field still reads back right.
  const auto* b = reinterpret_cast<const uint8_t*>(&h);
  EXPECT_EQ(b[32], 1);                                   // logical_area_type
  // logical_area_size 0x20000 is stored low byte first as 00 00 02 00 from offset 33, so the 0x02
  // lands on byte 35.
  EXPECT_EQ(b[33 + 2], 0x02);                            // logical_area_size, little-endian
  EXPECT_EQ(b[37], 1);                                   // file_indicator
  // The "System BIOS" text here and the time stamp below come from make_header itself, not from
  // its arguments.
  EXPECT_EQ(0, std::memcmp(b + 40, "System BIOS", 11));  // log_area_str
  EXPECT_EQ(0, std::memcmp(b + 64, "12/13/26-10:30", 14));
  EXPECT_EQ(b[80 + 2], 0x01);                            // start_addr 0x10000
  EXPECT_EQ(b[84 + 1], 0x80);                            // file_data_len 0x8000
  EXPECT_EQ(b[88], 1);
  EXPECT_EQ(b[89], 0xFF);
  // Six bytes are compared for the five-letter keyword, so the byte after it, byte 95, must be
  // zero too.
  EXPECT_EQ(0, std::memcmp(b + 90, "FLASH", 6));
  EXPECT_EQ(0, std::memcmp(b + 96, "A.BI1", 6));
}

// Builds a header whose bytes other than 79 sum to `sum`, with byte 79 = `b79`.
area_image header_with_sum(uint8_t sum, uint8_t b79) {
  area_image h;
  // Zeroing first leaves only bytes 10 and 79 set, so all the bytes but 79 sum to exactly `sum`;
  // byte 10 is simply some byte other than the checksum's.
  std::memset(&h, 0, sizeof h);
  auto* b = reinterpret_cast<uint8_t*>(&h);
  b[10] = sum;
  b[79] = b79;
  return h;
}

TEST(FactoryChecksum, SumsAllBytesButTheChecksumByte) {
  // Sums of 0, 1 and 0xFF come back as the substitute, and the other sums listed come back
  // unchanged. Each case runs with four different values in byte 79, which shows that byte is left
  // out of the sum.
  struct Case { uint8_t sum; uint8_t expected; } cases[] = {
      {0x00, factory_checksum_substitute}, {0x01, factory_checksum_substitute},
      {0xFF, factory_checksum_substitute}, {0x02, 0x02}, {0xFE, 0xFE}, {0x80, 0x80}};
  for (const auto& c : cases) {
    for (uint8_t b79 : {0x00, 0x01, 0x5A, 0xFF}) {
      area_image h = header_with_sum(c.sum, b79);
      EXPECT_EQ(CalcFactoryCheckSum(&h), c.expected) << "sum " << int(c.sum) << " b79 " << int(b79);
      EXPECT_EQ(reinterpret_cast<uint8_t*>(&h)[79], b79) << "byte 79 is put back";
    }
  }
}

TEST(FactoryChecksum, SubstituteIsNoneOfTheReservedValues) {
  // If the substitute were itself 0, 1 or 0xFF, a header that sums to a reserved value would still
  // end up with one.
  EXPECT_NE(factory_checksum_substitute, 0);
  EXPECT_NE(factory_checksum_substitute, 1);
  EXPECT_NE(factory_checksum_substitute, 0xFF);
}

TEST(FactoryChecksum, WrapsModulo256OverARealHeader) {
  area_image h = kvtest::make_header("Demo BIOS", 1, 0x20000, 0, 0x10000, false, "DEMO.BI1");
  unsigned total = 0;
  const auto* b = reinterpret_cast<const uint8_t*>(&h);
  // The sum runs over all 128 header bytes but byte 79, in an unsigned int. The cast below keeps
  // only the low byte: a total of 0x3A5 gives 0xA5.
  for (int i = 0; i < 128; ++i) if (i != 79) total += b[i];
  uint8_t expected = static_cast<uint8_t>(total);
  if (expected == 0 || expected == 1 || expected == 0xFF) expected = factory_checksum_substitute;
  EXPECT_EQ(CalcFactoryCheckSum(&h), expected);
}

// What both flash services answer a prepare with, at the area's edges and
// where start plus length would wrap in 32 bits.
TEST(PrepareVerdict, KeywordThenAreaThenRange) {
  // The rows fix the order of the checks. "FLASX" without an area answers 1, not 4, so the keyword
  // comes before the area. Start 65535 with length 2 ends at 65537, past a 65536-byte area. Start
  // 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits, yet it still answers 3, so the range test does
  // not rely on a wrapped sum. A zero-length start in a zero-size area is accepted.
  struct row {
    const char* keyword;
    bool has_area;
    uint32_t area_size, start, len;
    uint8_t verdict;
  } rows[] = {
      {"FLASH", true, 65536, 0, 65536, 0},
      {"FLASH", true, 65536, 65535, 1, 0},
      {"FLASH", true, 65536, 65535, 2, 3},
      {"FLASH", true, 65536, 0xFFFFFFFFu, 2, 3},
      {"FLASH", false, 65536, 0, 16, 4},
      {"FLASX", false, 65536, 0, 16, 1},
      {"FLASH", true, 0, 0, 0, 0},
  };
  for (const row& r : rows) {
    area_image h;
    memset(&h, 0, sizeof h);
    // Six bytes copy the keyword together with its terminating zero, as the header holds it.
    memcpy(h.flash_keyword, r.keyword, 6);
    h.start_addr = r.start;
    h.file_data_len = r.len;
    EXPECT_EQ(flash_prepare_verdict(&h, r.has_area, r.area_size), r.verdict)
        << r.keyword << " " << r.has_area << " " << r.start << "+" << r.len;
  }
}

TEST(Pgname, TakesTheBaseNameUpToTheFirstDot) {
  // The name is what follows the last backslash or slash, up to the first dot. "Z.1.2" gives "Z",
  // a path that ends in a separator gives an empty name, and a longer name is cut to its first 13
  // characters.
  struct Case { const char* path; const char* name; } cases[] = {
      {"C:\\TOOLS\\KORVANE.EXE", "KORVANE"},
      {"/usr/local/bin/korvane", "korvane"},
      {"build/tarnvik", "tarnvik"},
      {"KORVANE.EXE", "KORVANE"},
      {"A:\\x/y\\Z.1.2", "Z"},
      {"dir\\", ""},
      {"", ""},
      {"C:\\VERYLONGPROGRAMNAMEXYZ.EXE", "VERYLONGPROGR"},  // cut to fit 13 characters
  };
  for (const auto& c : cases) {
    // Each call overwrites the global Pgmnm, so each case is checked straight after its own call.
    set_pgname(c.path);
    EXPECT_STREQ(Pgmnm, c.name) << c.path;
  }
}

}  // namespace
