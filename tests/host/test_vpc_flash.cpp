// The simulated flash service and flash routine of the virtual PC.
#include <gtest/gtest.h>
#include <string.h>

#include "common/area_image.h"
#include "platform/platform.h"
#include "test_vpc_util.h"

namespace {

// Three areas of types 1 to 3: 192 KB needing a reboot, 8 KB with file = 0, and 64 KB with
// load_all. system_id AB is shorter than its four-character field.
const char* small_machine =
    "[service]\nsystem_id = AB\nid_kind = 0\n"
    "[area 1]\ntype = 1\nsize = 196608\nreboot = 1\nname = System BIOS\n"
    "[area 2]\ntype = 2\nsize = 8192\nfile = 0\nname = Boot Block\n"
    "[area 3]\ntype = 3\nsize = 65536\nload_all = 1\nname = User Binary Area\n";

// A header for the area of `type`, with the keyword.
area_image header_for(uint8_t type, uint32_t start, uint32_t len) {
  // The header is zeroed so that unset fields are 0. The keyword is copied with its terminator,
  // six bytes.
  area_image h;
  memset(&h, 0, sizeof h);
  memcpy(h.flash_keyword, "FLASH", 6);
  h.log_area_type = type;
  h.start_addr = start;
  h.file_data_len = len;
  h.last_file_ind = 0xFF;
  return h;
}

// An image block: the header, then `len` bytes of `fill` (or a ramp).
far_block image_block(const area_image& h, uint32_t size, int fill = -1) {
  // The block holds the header followed by the data. With no fill, byte i of the data is i*13 +
  // i/256, the ramp the tests compare against.
  far_block b = far_alloc(size);
  far_copy_in(b, 0, &h, sizeof h);
  std::vector<uint8_t> data(size - sizeof h);
  for (size_t i = 0; i < data.size(); ++i) data[i] = fill >= 0 ? (uint8_t)fill : (uint8_t)(i * 13 + i / 256);
  // The data goes in pieces of at most 60000 bytes because the count passed is 16 bits wide.
  for (size_t off = 0; off < data.size(); off += 60000) {
    uint16_t n = (uint16_t)std::min<size_t>(60000, data.size() - off);
    far_copy_in(b, sizeof h + (uint32_t)off, data.data() + off, n);
  }
  return b;
}

bool has_event(const std::string& prefix) {
  for (const std::string& e : host_events())
    if (e.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// With the service present, the version is 2 and the id is padded with blanks to "AB  ". Each new
// fixture's machine answers the calls that follow it. present = no gives status 1 and no areas or
// routine, and a profile without system_id reports "DEMO".
TEST(VpcFlash, ServiceInfo) {
  vpc_machine_fixture m(small_machine);
  ASSERT_EQ(m.error, "");
  flash_service_status s;
  EXPECT_EQ(flash_service_info(&s), 0);
  EXPECT_EQ(s.version, 2);
  EXPECT_EQ(s.recovery, 0);
  EXPECT_EQ(s.id_kind, 0);
  EXPECT_EQ(std::string(s.system_id, 4), "AB  ");

  vpc_machine_fixture absent("[service]\npresent = no\n[area 1]\n");
  EXPECT_EQ(flash_service_info(&s), 1);
  EXPECT_EQ(s.status, 1);
  BIOS_info info;
  EXPECT_NE(flash_area_info(1, &info), 0);
  EXPECT_EQ(flash_routine_size(), 0);

  vpc_machine_fixture other("[service]\nstatus = 7\nversion = 3\nrecovery = 1\n");
  EXPECT_EQ(flash_service_info(&s), 7);
  EXPECT_EQ(s.version, 3);
  EXPECT_EQ(s.recovery, 1);
  EXPECT_EQ(std::string(s.system_id, 4), "DEMO");
}

// Areas are asked for by number from 1; 0 and numbers past the last fail, and each query is logged
// with its result. file_indicator is 1 unless the profile says file = 0.
TEST(VpcFlash, AreasAnswerInOrder) {
  vpc_machine_fixture m(small_machine);
  BIOS_info info;
  ASSERT_EQ(flash_area_info(1, &info), 0);
  EXPECT_EQ(info.logical_area_type, 1);
  uint32_t area_size = info.logical_area_size;
  EXPECT_EQ(area_size, 196608u);
  EXPECT_EQ(info.file_indicator, 1);
  EXPECT_EQ(info.reboot_required, 1);
  EXPECT_EQ(info.update_load_all, 0);
  EXPECT_STREQ(info.log_area_str, "System BIOS");
  ASSERT_EQ(flash_area_info(2, &info), 0);
  EXPECT_EQ(info.file_indicator, 0);
  ASSERT_EQ(flash_area_info(3, &info), 0);
  EXPECT_EQ(info.update_load_all, 1);
  EXPECT_NE(flash_area_info(4, &info), 0);
  EXPECT_NE(flash_area_info(0, &info), 0);
  EXPECT_NE(flash_area_info(20, &info), 0);
  EXPECT_EQ(host_events().back(), "service area n=20 result=1");

  // area_info_fails names an area number: area 1 still answers, and area 2 fails.
  vpc_machine_fixture faulty(std::string(small_machine) + "[faults]\narea_info_fails = 2\n");
  EXPECT_EQ(flash_area_info(1, &info), 0);
  EXPECT_NE(flash_area_info(2, &info), 0);

  // A name of 24 characters fills the field without a terminator.
  vpc_machine_fixture full("[area 1]\nname = ABCDEFGHIJKLMNOPQRSTUVWX\n");
  ASSERT_EQ(flash_area_info(1, &info), 0);
  EXPECT_EQ(std::string(info.log_area_str, 24), "ABCDEFGHIJKLMNOPQRSTUVWX");
}

// The buffer is prefilled with 0xEE, so the bytes at 127 and 65664 show that the read wrote
// exactly the 65536 bytes starting at offset 128.
TEST(VpcFlash, ReadFillsExactlyThePiece) {
  vpc_machine_fixture m(small_machine);
  const std::vector<uint8_t>& area = *host_area_contents(1);
  far_block buf = far_alloc(65536 + 128 + 32);
  far_fill(buf, 0, 0xEE, far_size(buf));
  area_image h = header_for(1, 131072, 65536);
  ASSERT_EQ(flash_read(&h, buf, 128), 0);
  std::vector<uint8_t> got(65536 + 128 + 32);
  for (uint32_t off = 0; off < got.size(); off += 32768)
    far_copy_out(buf, off, got.data() + off, (uint16_t)std::min<size_t>(32768, got.size() - off));
  EXPECT_EQ(got[127], 0xEE);
  EXPECT_EQ(got[128 + 65536], 0xEE);
  EXPECT_TRUE(std::equal(area.begin() + 131072, area.end(), got.begin() + 128));
  EXPECT_EQ(host_events().back(), "service read type=1 start=131072 len=65536 result=0");

  struct {
    uint8_t type;
    uint32_t start, len, offset;
  } bad[] = {
      {1, 131073, 65536, 128},     // beyond the area's end
      {1, 0xFFFFFFF0, 0x20, 0},    // wraps around 32 bits
      {1, 0, 65536 + 128 + 33, 0}, // beyond the buffer
      {1, 0, 65536, 161},          // beyond the buffer by its offset
      {9, 0, 16, 0},               // no area of that type
  };
  // The buffer holds 65696 bytes. A length of 65536+128+33, or an offset of 161 (161 + 65536 =
  // 65697), overruns it by one, and 131073 + 65536 passes the area's 196608 by one.
  for (auto& c : bad) {
    area_image hb = header_for(c.type, c.start, c.len);
    EXPECT_NE(flash_read(&hb, buf, c.offset), 0) << c.start << " " << c.len;
  }
  far_free(buf);
}

TEST(VpcFlash, ReadFaultsAndReservedString) {
  // read_fails counts calls, so only the second read fails. A successful read copies read_res_str
  // into the header's bios_res_str.
  vpc_machine_fixture m(std::string(small_machine) + "[faults]\nread_fails = 2\nread_res_str = BIOS 1.02\n");
  far_block buf = far_alloc(1024);
  area_image h = header_for(2, 0, 1024);
  EXPECT_EQ(flash_read(&h, buf, 0), 0);
  EXPECT_STREQ(h.bios_res_str, "BIOS 1.02");
  EXPECT_NE(flash_read(&h, buf, 0), 0);
  EXPECT_EQ(flash_read(&h, buf, 0), 0);
  far_free(buf);
}

// Each row gives the fault lines, the image header, whether its keyword is intact, and the verdict
// and result fields flash_prepare must give.
struct verdict_case {
  const char* faults;
  uint8_t type;
  uint32_t start, len;
  bool keyword;
  uint8_t verdict;
  uint16_t reserve_kb, before_reset;
};

TEST(VpcFlash, PrepareJudgesTheImage) {
  // The verdicts are 0 for an image that fits, 1 for a broken keyword, 3 for a piece past its area
  // and 4 for an unknown type. prepare_status replaces any of these, even for type 9.
  // prepare_carry gives 1 and leaves both result fields at 0.
  const verdict_case cases[] = {
      {"", 1, 0, 65536, true, 0, 0, 0},
      {"", 1, 131072, 65536, true, 0, 0, 0},
      {"", 1, 131072, 65552, true, 3, 0, 0},  // beyond the area
      {"", 3, 0, 65536, true, 0, 0, 0},
      {"", 9, 0, 65536, true, 4, 0, 0},       // no such area type
      {"", 1, 0, 65536, false, 1, 0, 0},      // no keyword
      {"prepare_status = 2\n", 1, 0, 65536, true, 2, 0, 0},
      {"prepare_status = 5\n", 9, 0, 65536, true, 5, 0, 0},
      {"prepare_status = 7\n", 1, 0, 65536, true, 7, 0, 0},
      {"reserve_kb = 100\nbefore_reset = yes\n", 1, 0, 65536, true, 0, 100, 0xFFFF},
      {"prepare_carry = yes\nreserve_kb = 100\nbefore_reset = yes\n", 1, 0, 65536, true, 1, 0, 0},
  };
  for (const verdict_case& c : cases) {
    vpc_machine_fixture m(std::string(small_machine) + "[faults]\n" + c.faults);
    ASSERT_EQ(m.error, "");
    uint16_t size = flash_routine_size();
    EXPECT_EQ(size, 2048);
    far_block routine = far_alloc(size);
    far_block scratch = far_alloc(1024);
    area_image h = header_for(c.type, c.start, c.len);
    if (!c.keyword) h.flash_keyword[0] = 'f';
    far_block image = image_block(h, 65536 + 256);
    // Starting both fields at 0xAAAA shows that flash_prepare writes them in every case.
    flash_prepare_result r = {0xAAAA, 0xAAAA};
    EXPECT_EQ(flash_prepare(routine, image, scratch, &r), c.verdict) << c.faults << " type " << (int)c.type;
    EXPECT_EQ(r.reserve_kb, c.reserve_kb);
    EXPECT_EQ(r.before_reset, c.before_reset);
    // Checked only without carry: the routine starts with the jump byte 0xEB, then "KVROUTINE" at
    // offset 2 and the routine's name at 12.
    if (!strstr(c.faults, "carry")) {
      char head[34];
      far_copy_out(routine, 0, head, 34);
      EXPECT_EQ((uint8_t)head[0], 0xEB);  // a jump over the header
      EXPECT_STREQ(head + 2, "KVROUTINE");
      EXPECT_STREQ(head + 12, "standard");
    }
    far_free(routine);
    far_free(scratch);
    far_free(image);
  }
}

// A routine block one byte under flash_routine_size (2048), or a scratch block under 1024 bytes,
// makes prepare return 1.
TEST(VpcFlash, PrepareRefusesBlocksTooSmall) {
  vpc_machine_fixture m(small_machine);
  far_block routine = far_alloc(2047), scratch = far_alloc(1024);
  far_block image = image_block(header_for(1, 0, 65536), 65536 + 128);
  flash_prepare_result r;
  EXPECT_EQ(flash_prepare(routine, image, scratch, &r), 1);
  far_block small_scratch = far_alloc(1000), good_routine = far_alloc(2048);
  EXPECT_EQ(flash_prepare(good_routine, image, small_scratch, &r), 1);
  EXPECT_EQ(flash_prepare(good_routine, image, scratch, &r), 0);
  // A routine size from the faults: 0 is the carry answer.
  vpc_machine_fixture z("[faults]\nroutine_size = 0\n");
  EXPECT_EQ(flash_routine_size(), 0);
}

// Owns the three blocks of one update and frees them on destruction. The routine block is sized by
// flash_routine_size, so a routine_size fault changes it. call runs a function attended, with no
// reserve block unless one is given.
struct update_blocks {
  far_block routine, scratch, image;
  explicit update_blocks(const area_image& h, uint32_t image_size, int fill = -1) {
    routine = far_alloc(flash_routine_size());
    scratch = far_alloc(1024);
    image = image_block(h, image_size, fill);
  }
  uint8_t prepare() {
    flash_prepare_result r;
    return flash_prepare(routine, image, scratch, &r);
  }
  uint8_t call(uint16_t fn, far_block reserve = no_block) {
    return flash_routine_call(routine, fn, 0, reserve, image, scratch);
  }
  ~update_blocks() {
    far_free(routine);
    far_free(scratch);
    far_free(image);
  }
};

// Erase sets all of area 1 to 0xFF, and program writes the ramp at 65536. Loading the machine
// again shows both kept, and area1.bin holds the same bytes. The inner scope frees the blocks
// before the reload.
TEST(VpcFlash, EraseAndProgramPersistAcrossBoots) {
  vpc_machine_fixture m(small_machine);
  std::vector<uint8_t> before = *host_area_contents(1);
  {
    update_blocks u(header_for(1, 65536, 65536), 65536 + 256);
    ASSERT_EQ(u.prepare(), 0);
    EXPECT_EQ(u.call(routine_fn_erase), 0);
    EXPECT_EQ(host_events().back(), "routine name=standard fn=erase unattended=0 area=1 result=0");
    for (uint8_t b : *host_area_contents(1)) ASSERT_EQ(b, 0xFF);
    EXPECT_EQ(u.call(routine_fn_program), 0);
    EXPECT_EQ(host_events().back(),
              "routine name=standard fn=program unattended=0 area=1 start=65536 len=65536 result=0");
    EXPECT_EQ(u.call(routine_fn_before_reset), 0);
    EXPECT_EQ(host_events().back(), "routine name=standard fn=before_reset");
  }
  ASSERT_EQ(host_machine_load(m.machine), "");
  const std::vector<uint8_t>& after = *host_area_contents(1);
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(after[i], 0xFF) << i;
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(after[65536 + i], (uint8_t)(i * 13 + i / 256)) << i;
  for (uint32_t i = 131072; i < 196608; ++i) ASSERT_EQ(after[i], 0xFF) << i;
  EXPECT_NE(before, after);
  // The file on disk holds the same.
  std::string file = vpc_read_file(m.machine + "/area1.bin");
  EXPECT_TRUE(std::equal(after.begin(), after.end(), (const uint8_t*)file.data()));
}

// Programming over contents that were not erased reports 4, the verify failure.
TEST(VpcFlash, ProgramWithoutEraseFailsToVerify) {
  vpc_machine_fixture m(small_machine);
  update_blocks u(header_for(1, 0, 65536), 65536 + 256);
  ASSERT_EQ(u.prepare(), 0);
  EXPECT_EQ(u.call(routine_fn_program), 4);
}

// For a load_all area, program writes the whole 65536-byte area, not just the 16384 bytes in the
// first header.
TEST(VpcFlash, LoadAllAreaIsProgrammedWhole) {
  vpc_machine_fixture m(small_machine);
  // A chain's first header counts only its own 16384 bytes; the buffer holds all.
  update_blocks u(header_for(3, 0, 16384), 65536 + 128, 0x3C);
  ASSERT_EQ(u.prepare(), 0);
  ASSERT_EQ(u.call(routine_fn_erase), 0);
  ASSERT_EQ(u.call(routine_fn_program), 0);
  EXPECT_EQ(host_events().back(),
            "routine name=standard fn=program unattended=0 area=3 start=0 len=65536 result=0");
  for (uint8_t b : *host_area_contents(3)) ASSERT_EQ(b, 0x3C);
}

// The piece ends at 196592 + 32 = 196624, past the area's 196608. Prepare says 3 yet still hands
// out the routine, and program then refuses with 1. The second image block, 1024 bytes, cannot
// hold 65536 bytes of data.
TEST(VpcFlash, ProgramOutsideTheAreaOrImageFails) {
  vpc_machine_fixture m(small_machine);
  update_blocks u(header_for(1, 196608 - 16, 32), 256);
  EXPECT_EQ(u.prepare(), 3);  // the routine is handed out all the same
  EXPECT_EQ(u.call(routine_fn_program), 1);
  EXPECT_EQ(host_events().back(),
            "routine name=standard fn=program unattended=0 area=1 start=196592 len=32"
            " result=1 (outside the area or the image)");
  update_blocks v(header_for(1, 0, 65536), 1024);  // image shorter than its length
  EXPECT_EQ(v.prepare(), 3);
  EXPECT_EQ(v.call(routine_fn_program), 1);
  // Area 2's file = 0 stops neither prepare nor erase.
  update_blocks w(header_for(2, 0, 64), 1024);     // area 2 is there, just not offered
  ASSERT_EQ(w.prepare(), 0);
  EXPECT_EQ(w.call(routine_fn_erase), 0);
}

// Each fault counts its own function's calls. The second erase fails, the first program fails
// before writing anything, and the third program writes but reports 4.
TEST(VpcFlash, RoutineFaults) {
  vpc_machine_fixture m(std::string(small_machine) +
                        "[faults]\nerase_fails = 2\nprogram_fails = 1\nverify_fails = 3\n");
  std::vector<uint8_t> before = *host_area_contents(1);
  update_blocks u(header_for(1, 0, 65536), 65536 + 128);
  ASSERT_EQ(u.prepare(), 0);
  EXPECT_EQ(u.call(routine_fn_erase), 0);
  EXPECT_EQ(u.call(routine_fn_erase), 1);   // the second erase
  EXPECT_EQ(u.call(routine_fn_program), 1); // the first program, area untouched
  std::vector<uint8_t> after = *host_area_contents(1);  // read from the file on each call
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(after[i], 0xFF);
  EXPECT_EQ(u.call(routine_fn_program), 0);
  EXPECT_EQ(u.call(routine_fn_program), 4); // the third reports a verify failure
  EXPECT_EQ(host_events().back(),
            "routine name=standard fn=program unattended=0 area=1 start=0 len=65536 result=4");
}

// reserve_kb = 2 makes the routine need a reserve block of at least 2048 bytes; with none, or with
// 2047 bytes, the call gives 1.
TEST(VpcFlash, ReserveBlockIsRequiredWhenAsked) {
  vpc_machine_fixture m(std::string(small_machine) + "[faults]\nreserve_kb = 2\n");
  update_blocks u(header_for(1, 0, 65536), 65536 + 128);
  ASSERT_EQ(u.prepare(), 0);
  EXPECT_EQ(u.call(routine_fn_erase), 1);
  EXPECT_EQ(host_events().back(), "routine name=standard fn=erase unattended=0 result=1 (no reserve block)");
  far_block small = far_alloc(2047);
  EXPECT_EQ(u.call(routine_fn_erase, small), 1);
  far_block reserve = far_alloc(2048);
  EXPECT_EQ(u.call(routine_fn_erase, reserve), 0);
  far_free(small);
  far_free(reserve);
}

TEST(VpcFlash, OverrideRoutineIsRecognisedByItsHeader) {
  vpc_machine_fixture m(small_machine);
  update_blocks u(header_for(1, 0, 65536), 65536 + 128);
  ASSERT_EQ(u.prepare(), 0);
  // What an override file's data carries: the header, then the routine's code.
  uint8_t head[32];
  host_routine_header("override", head);
  // far_resize may move the block, so the new handle replaces u.routine for the destructor to
  // free.
  far_block routine = far_resize(u.routine, 4096);
  ASSERT_NE(routine, no_block);
  u.routine = routine;
  far_copy_in(u.routine, 0, head, 32);
  // Called directly to pass unattended = 1. The log shows the routine is known by the name in its
  // header.
  EXPECT_EQ(flash_routine_call(u.routine, routine_fn_erase, 1, no_block, u.image, u.scratch), 0);
  EXPECT_EQ(host_events().back(), "routine name=override fn=erase unattended=1 area=1 result=0");
  EXPECT_TRUE(has_event("service prepare type=1"));

  // Anything else in the buffer is no routine: the call fails, flash untouched.
  far_copy_in(u.routine, 0, "garbage garbage garbage garbage", 32);
  std::vector<uint8_t> before = *host_area_contents(1);
  EXPECT_EQ(u.call(routine_fn_program), 1);
  EXPECT_EQ(host_events().back(), "routine name=? fn=program result=1 (not a routine)");
  EXPECT_EQ(before, *host_area_contents(1));
  // A missing routine block and the unknown function number 7 also give 1.
  EXPECT_EQ(flash_routine_call(no_block, routine_fn_erase, 0, no_block, u.image, u.scratch), 1);
  host_routine_header("standard", head);
  far_copy_in(u.routine, 0, head, 32);
  EXPECT_EQ(u.call(7), 1);
}

// A 16-byte routine cannot hold the 32-byte header, so the call fails even though prepare returned
// 0.
TEST(VpcFlash, RoutineTooShortForItsHeaderIsNoRoutine) {
  vpc_machine_fixture m(std::string(small_machine) + "[faults]\nroutine_size = 16\n");
  update_blocks u(header_for(1, 0, 65536), 65536 + 128);
  EXPECT_EQ(far_size(u.routine), 16u);
  ASSERT_EQ(u.prepare(), 0);
  EXPECT_EQ(u.call(routine_fn_erase), 1);
}

// The device does the work and knows no fault; the layer around it, which
// the service calls, fails or changes exactly the calls the profile names
// and passes every other answer on.
TEST(VpcFlash, FaultLayerWrapsTheDevice) {
  vpc_machine_fixture m(std::string(small_machine) +
                        "[faults]\narea_info_fails = 2\nread_fails = 2\nread_res_str = OK\n"
                        "routine_size = 4096\nreserve_kb = 12\nbefore_reset = yes\nprepare_status = 6\n"
                        "erase_fails = 1\nprogram_fails = 1\nverify_fails = 2\n");
  ASSERT_EQ(m.error, "");
  // vpc_flash_device is the bare device. vpc_flash_with_faults applies the [faults] lines above
  // and passes every other answer on.
  const vpc_flash_ops& dev = vpc_flash_device;
  const vpc_flash_ops& with = vpc_flash_with_faults;
  const vpc_area& area = vpc_state().areas.at(0);

  EXPECT_TRUE(dev.area_answers(2));
  EXPECT_FALSE(with.area_answers(2));
  EXPECT_TRUE(with.area_answers(1));
  EXPECT_EQ(dev.routine_size(), 2048);
  EXPECT_EQ(with.routine_size(), 4096);
  EXPECT_EQ(dev.reserve_kb(), 0);
  EXPECT_EQ(with.reserve_kb(), 12);

  area_image h = header_for(1, 0, 65536);
  vpc_prepare_answer sound = dev.prepare(h, 65536 + 128), faulty = with.prepare(h, 65536 + 128);
  EXPECT_EQ(sound.verdict, 0);
  EXPECT_FALSE(sound.before_reset);
  EXPECT_EQ(faulty.verdict, 6);
  EXPECT_EQ(faulty.reserve_kb, 12);
  EXPECT_TRUE(faulty.before_reset);

  std::vector<uint8_t> bytes(16);
  char res[16] = {};
  std::string why;
  EXPECT_TRUE(dev.read(&area, 0, 16, bytes.data(), res, &why)) << why;
  EXPECT_EQ(res[0], 0) << "the device leaves the text alone";
  EXPECT_EQ(vpc_state().read_calls, 0u) << "only the fault layer counts calls";
  EXPECT_TRUE(with.read(&area, 0, 16, bytes.data(), res, &why)) << why;
  EXPECT_STREQ(res, "OK");
  EXPECT_FALSE(with.read(&area, 0, 16, bytes.data(), res, &why)) << "the second read";
  EXPECT_FALSE(with.read(nullptr, 0, 16, bytes.data(), res, &why)) << "a malformed call fails";
  // Three calls are counted: two reads and the malformed one.
  EXPECT_EQ(vpc_state().read_calls, 3u) << "and counts";

  std::vector<uint8_t> zeros(65536, 0);
  EXPECT_FALSE(with.erase(area, &why));
  EXPECT_EQ(why, "fault");
  EXPECT_TRUE(with.erase(area, &why)) << why;
  // program_fails = 1 fails the first call without writing. verify_fails = 2 lets the second call
  // write, then return 4.
  EXPECT_EQ(with.program(area, 0, 65536, zeros.data(), 65536, &why), 1);
  EXPECT_EQ(why, "fault");
  EXPECT_EQ((*host_area_contents(1))[0], 0xFF) << "a failed program call leaves the area alone";
  EXPECT_EQ(with.program(area, 0, 65536, zeros.data(), 65536, &why), 4) << "written, reported unverified";
  EXPECT_EQ((*host_area_contents(1))[0], 0x00);
  EXPECT_EQ(dev.program(area, 0, 65536, zeros.data(), 65536, &why), 0);
  // An image length of 100 is shorter than the 65536 bytes asked for, so the device itself refuses
  // with 1.
  EXPECT_EQ(dev.program(area, 0, 65536, zeros.data(), 100, &why), 1);
  EXPECT_EQ(why, "outside the area or the image");
}

}  // namespace
