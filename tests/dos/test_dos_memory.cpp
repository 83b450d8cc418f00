// The far memory KORVANE.EXE really has on each DOS machine, with FLASHSVC
// resident: DOSIO.COM notes the largest block DOS had free when the save
// asked for its buffer, and what the test's own resident helpers (DOSIO,
// KEYFEED) take, which KORVANE.EXE would have without them. On DOSBox it must stay close to the virtual PC's
// default memory_kb, so that "Insufficient Memory" comes at the same sizes
// on Linux as on DOS; on FreeDOS (QEMU) the figure is printed.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "common/area_image.h"
#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const long virtual_pc_default_memory_kb = 460;
// The save's buffer: a header and a 64 KB piece, in paragraphs, with DOS's.
const unsigned save_buffer_paragraphs = (65536 + 256 + 15) / 16 + 1;

class DosMemory : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(GetParam());
    if (!skip.empty()) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << skip;
  }
};

TEST_P(DosMemory, FarMemoryKorvaneGetsWithTheServiceResident) {
  const dos_machine m = GetParam();
  const std::string d = dos_drive(m);
  fs::path dir = dos_test_folder(m == dos_machine::qemu ? "memory-qemu" : "memory");
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / p);
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "DOSIO.COM", dir / "DOSIO.COM");
  fs::create_directories(dir / "M");
  write_text_file(dir / "M" / "machine.ini", "[area 1]\ntype = 1\nsize = 4096\nname = System BIOS\n");
  std::string keys = "{ENTER}{DOWN}{ENTER}{ENTER}";  // title, Save, the area
  for (int i = 0; i < 12; ++i) keys += "{DEL}";
  keys += d + "\\M.BIO{ENTER}Memory{ENTER}{DOWN}{DOWN}{ENTER}";  // title, save, Exit
  write_text_file(dir / "SAVE.TXT", keys);
  dos_run_result r = dos_run(dir,
                             {{"DOSIO.COM"},
                              {"FLASHSVC.COM " + d + "\\M"},
                              {"KEYFEED.COM SAVE.TXT"},
                              {"DOSIO.COM /M"},
                              {"KORVANE.EXE /m"},
                              {"DOSIO.COM /M"},
                              {"FLASHSVC.COM /U"}},
                             {.timeout_seconds = 90, .machine = m});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.commands.at(4).status, 0) << r.commands.at(4).output;
  EXPECT_TRUE(fs::exists(dir / "M.BIO"));
  std::istringstream lines(r.commands.at(5).output);
  std::string line;
  long largest = -1, helpers = 0;
  while (std::getline(lines, line)) {
    unsigned asked = 0, paragraphs = 0;
    char name[16];
    if (sscanf(line.c_str(), "alloc asked=%u largest=%u", &asked, &paragraphs) == 2 &&
        asked == save_buffer_paragraphs && largest < 0)
      largest = (long)paragraphs * 16;
    if (sscanf(line.c_str(), "resident %15[^=]=%u", name, &paragraphs) == 2 &&
        (std::string(name) == "DOSIO" || std::string(name) == "KEYFEED"))
      helpers += (long)paragraphs * 16;
  }
  ASSERT_GE(largest, 0) << "no allocation of the save's buffer:\n" << r.commands.at(5).output;
  ASSERT_GT(helpers, 0) << r.commands.at(5).output;
  printf("KORVANE.EXE on %s: largest far block %ld bytes; %ld (%ld KB) with FLASHSVC "
         "alone resident\n",
         dos_machine_name(m), largest, largest + helpers, (largest + helpers) / 1024);
  largest += helpers;
  if (m == dos_machine::dosbox) {
    EXPECT_NEAR(largest / 1024, virtual_pc_default_memory_kb, 16)
        << "the virtual PC's default memory_kb no longer matches DOSBox";
  } else {
    EXPECT_GT(largest, 256 * 1024);
  }
}

// The least memory KORVANE.EXE works in: the largest free block DOS has
// when it starts (MEMLEFT.COM leaves just that, with FLASHSVC and KEYFEED
// resident below it). At the floor a save, a verify and an update of a
// 3-file chain work; a few KB below it the update stops at once with the
// memory message and nothing is erased.
const long floor_kb = 222;
const long below_floor_kb = 214;
const uint32_t piece = 65536;

uint32_t chain_area_size(dos_machine m) {
  return m == dos_machine::qemu ? 2 * piece + 4096 : 3 * piece;
}

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

// The files of an image chain A.BIO, A.BI1, A.BI2 of `data` (at most three
// 64 KB pieces) into `dir`.
void write_chain(const fs::path& dir, const std::string& data) {
  const char* names[] = {"A.BIO", "A.BI1", "A.BI2"};
  const uint32_t files = ((uint32_t)data.size() + piece - 1) / piece;
  for (uint32_t i = 0; i < files; ++i) {
    uint32_t start = i * piece;
    uint32_t len = (uint32_t)data.size() - start < piece ? (uint32_t)data.size() - start : piece;
    area_image h;
    memset(&h, 0, sizeof h);
    strcpy(h.image_title, "Floor image");
    h.bios_info_data.logical_area_type = 1;
    h.bios_info_data.logical_area_size = (uint32_t)data.size();
    strcpy(h.bios_info_data.log_area_str, "System BIOS");
    strcpy(h.time_stamp, "12/13/26-10:30");
    h.start_addr = start;
    h.file_data_len = len;
    h.log_area_type = 1;
    h.last_file_ind = i + 1 == files ? 0xFF : 0;
    strcpy(h.flash_keyword, "FLASH");
    if (i + 1 < files) strcpy(h.next_file, names[i + 1]);
    write_text_file(dir / names[i],
                    std::string(reinterpret_cast<const char*>(&h), sizeof h) + data.substr(start, len));
  }
}

struct floor_run {
  dos_run_result dos;
  std::string snaps;
  std::string area;
  std::string data;  // the image the update programs
  fs::path dir;
};

// One run of KORVANE.EXE with `kb` KB free: at the floor a save, a verify
// and an update; below it the update alone. `load_all`: a 64 KB area
// programmed in one call, updated alone.
floor_run run_at(dos_machine m, long kb, bool all, bool load_all = false) {
  const std::string d = dos_drive(m);
  floor_run r;
  r.dir = dos_test_folder(std::string(m == dos_machine::qemu ? "floor-qemu-" : "floor-") +
                          (load_all ? "all-" : "") + std::to_string(kb));
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM", "test/MEMLEFT.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, r.dir / fs::path(p).filename());
  const uint32_t size = load_all ? piece : chain_area_size(m);
  fs::create_directories(r.dir / "M");
  write_text_file(r.dir / "M" / "machine.ini", "[area 1]\ntype = 1\nsize = " + std::to_string(size) +
                                                 "\nname = System BIOS\n" +
                                                 (load_all ? "load_all = 1\n" : ""));
  write_text_file(r.dir / "M" / "AREA1.BIN", pattern(size, 1));
  fs::create_directories(r.dir / "UPD");
  fs::create_directories(r.dir / "SAV");
  r.data = pattern(size, 2);
  write_chain(r.dir / "UPD", r.data);
  std::string path_keys;
  for (int i = 0; i < 12; ++i) path_keys += "{DEL}";
  std::string keys = "{ENTER}";  // the title
  if (all) {
    keys += "{DOWN}{ENTER}{ENTER}" + path_keys + d + "\\SAV\\A.BIO{ENTER}Floor{ENTER}";  // save
    keys += "{UP}{ENTER}{ENTER}" + path_keys + d + "\\SAV\\A.BIO{ENTER}{SNAP}{ENTER}";  // verify
  }
  keys += "{DOWN}{DOWN}{ENTER}{ENTER}" + path_keys + d + "\\UPD\\A.BIO{ENTER}";  // update
  if (all || load_all) keys += "{ENTER}";  // VERIFY IMAGE: program
  keys += "{SNAP}{ENTER}{DOWN}{ENTER}";  // the message; Exit Program
  write_text_file(r.dir / "KEYS.TXT", keys);
  r.dos = dos_run(r.dir,
                  {{"FLASHSVC.COM " + d + "\\M"},
                   {"KEYFEED.COM KEYS.TXT " + d + "\\SNAPS.TXT"},
                   {"MEMLEFT.COM " + std::to_string(kb)},
                   {"KORVANE.EXE"},
                   {"ECHO after"}},
                  {.timeout_seconds = 120, .machine = m});
  r.snaps = screen_utf8(read_text_file(r.dir / "SNAPS.TXT"), true);
  r.area = read_text_file(r.dir / "M" / "AREA1.BIN");
  return r;
}

TEST_P(DosMemory, KorvaneWorksAtItsFloorAndRefusesBelowItWithNothingErased) {
  const dos_machine m = GetParam();
  floor_run at = run_at(m, floor_kb, true);
  ASSERT_EQ(at.dos.error, "");
  ASSERT_FALSE(at.dos.timed_out);
  ASSERT_EQ(at.dos.commands.size(), 5u);
  printf("%s: MEMLEFT %ld: %s", dos_machine_name(m), floor_kb, at.dos.commands[2].output.c_str());
  EXPECT_EQ(at.dos.commands[2].output, "largest=" + std::to_string(floor_kb * 1024) + "\n");
  EXPECT_EQ(at.dos.commands[3].status, 0) << at.snaps;
  EXPECT_EQ(at.dos.commands[4].output.rfind("after", 0), 0u) << "the batch went on";
  EXPECT_NE(at.snaps.find("PASSED."), std::string::npos) << at.snaps;
  EXPECT_NE(at.snaps.find("completed successfully"), std::string::npos) << at.snaps;
  EXPECT_EQ(at.snaps.find("Insufficient Memory"), std::string::npos) << at.snaps;
  EXPECT_TRUE(at.area == at.data) << "the update programmed the area";
  EXPECT_TRUE(fs::exists(at.dir / "SAV" / "A.BI2"));

  // A load-all area of 64 KB needs no more: its one buffer holds the header
  // and the whole area, as the file-by-file update's holds one file.
  floor_run load_all = run_at(m, floor_kb, false, true);
  ASSERT_EQ(load_all.dos.error, "");
  ASSERT_FALSE(load_all.dos.timed_out);
  EXPECT_NE(load_all.snaps.find("completed successfully"), std::string::npos) << load_all.snaps;
  EXPECT_TRUE(load_all.area == load_all.data) << "the update programmed the area";

  floor_run below = run_at(m, below_floor_kb, false);
  ASSERT_EQ(below.dos.error, "");
  ASSERT_FALSE(below.dos.timed_out);
  ASSERT_EQ(below.dos.commands.size(), 5u);
  EXPECT_EQ(below.dos.commands[3].status, 0);
  EXPECT_NE(below.snaps.find("Insufficient Memory"), std::string::npos) << below.snaps;
  EXPECT_TRUE(below.area == pattern(chain_area_size(m), 1)) << "nothing was erased";
}

// The far blocks' copies, fills and compares move four bytes a step, and
// their file transfers go in pieces of whole sectors: FARTEST.COM checks
// them against the bytes one by one over lengths and offsets either side of
// a dword and of the steps they are made in.
TEST_P(DosMemory, FarBlocksCopyFillCompareAndTransferEveryByte) {
  const dos_machine m = GetParam();
  fs::path dir = dos_test_folder(m == dos_machine::qemu ? "fartest-qemu" : "fartest");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "FARTEST.COM", dir / "FARTEST.COM");
  dos_run_result r = dos_run(dir, {{"FARTEST.COM " + dos_drive(m) + "\\F.BIN"}},
                             {.timeout_seconds = 120, .machine = m});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.commands.at(0).status, 0) << r.commands.at(0).output;
  EXPECT_NE(r.commands.at(0).output.find("cases, all agree"), std::string::npos)
      << r.commands.at(0).output;
}

INSTANTIATE_TEST_SUITE_P(Dosbox, DosMemory, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosMemory, ::testing::Values(dos_machine::qemu));

}  // namespace
