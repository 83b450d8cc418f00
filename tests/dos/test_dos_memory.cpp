// The far memory KORVANE.EXE really has on each DOS machine, with FLASHSVC
// resident: DOSIO.COM notes the largest block DOS had free when the save
// asked for its buffer, and what the test's own resident helpers (DOSIO,
// KEYFEED) take, which KORVANE.EXE would have without them. On DOSBox it must stay close to the virtual PC's
// default memory_kb, so that "Insufficient Memory" comes at the same sizes
// on Linux as on DOS; on FreeDOS (QEMU) the figure is printed.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>
#include <sstream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Dosbox, DosMemory, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosMemory, ::testing::Values(dos_machine::qemu));

}  // namespace
