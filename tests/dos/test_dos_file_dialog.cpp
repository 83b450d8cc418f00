// The file open dialog on DOS (FDLGTEST.EXE, over the main menu, from
// KORVANE.EXE's code segments): the same keys reach the same screens and the
// same result as on the host; and the memory left while the dialog shows a
// folder of a few hundred files, and one beyond the list's limit.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  write_text_file(p, "x");
}

bool read_memory(const fs::path& file, unsigned long* heap, unsigned long* stack,
                 unsigned long* free_bytes) {
  std::string use = read_text_file(file);
  return sscanf(use.c_str(), "heap %lu stack %lu free %lu", heap, stack, free_bytes) == 3;
}

}  // namespace

TEST(DosFileDialog, ScreensAndResultAreTheHostsAndMemoryIsLeft) {
  fs::path dir = dos_test_folder("file-dialog");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "KEYFEED.COM", dir / "KEYFEED.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "FDLGTEST.EXE", dir / "FDLGTEST.EXE");
  // One entry per list, so that DOS's order of a folder does not matter.
  touch(dir / "TREE" / "ONLY.BIO");
  touch(dir / "TREE" / "SUB" / "IN.BIO");
  char name[16];
  for (int i = 0; i < 400; ++i) {
    snprintf(name, sizeof name, "F%04d.BIO", i);
    touch(dir / "MANY" / name);
  }
  for (int i = 0; i < 1500; ++i) {
    snprintf(name, sizeof name, "F%04d.BIO", i);
    touch(dir / "MORE" / name);
  }
  // Into [SUB] (after [.] and [..]), then the file there.
  write_text_file(dir / "KEYS.TXT", "{SNAP}{TAB}{TAB}{DOWN}{DOWN}{ENTER}{SNAP}{STAB}{ENTER}");
  write_text_file(dir / "ESC.TXT", "{ESC}");
  dos_run_result dos = dos_run(dir,
                               {{"KEYFEED.COM KEYS.TXT C:\\SNAP.TXT"},
                                {"FDLGTEST.EXE C:\\TREE"},
                                {"KEYFEED.COM ESC.TXT"},
                                {"FDLGTEST.EXE C:\\MANY C:\\MEMMANY.TXT"},
                                {"KEYFEED.COM ESC.TXT"},
                                {"FDLGTEST.EXE C:\\MORE C:\\MEMMORE.TXT"}},
                               {.timeout_seconds = 120});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  EXPECT_EQ(dos.commands.at(1).output, "result -1 path C:\\TREE\\SUB\\IN.BIO\n");
  EXPECT_EQ(dos.commands.at(3).output, "result 0 path \n");
  EXPECT_EQ(dos.commands.at(5).output, "result 0 path \n");

  // The host, on a machine with one floppy drive (DOSBox has A:, C: and Z:).
  fs::create_directories(dir / "HOSTM");
  write_text_file(dir / "HOSTM" / "machine.ini", "[machine]\nfloppies = 1\n");
  host_run_result host = host_run(FDLGTEST_HOST_BIN, "FDLGTEST.EXE", {"C:\\TREE"}, dir,
                                  {"KORVANE_MACHINE=" + (dir / "HOSTM").string()});
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(dos.commands.at(1).output, host.out);
  std::string snap = read_text_file(dir / "SNAP.TXT");
  EXPECT_NE(snap.find("C:\\TREE\\SUB\\*.BIO"), std::string::npos) << snap;
  EXPECT_NE(snap.find("IN.BIO"), std::string::npos) << snap;
  EXPECT_EQ(snap, read_text_file(dir / "HOSTSNAP.TXT"));

  // Memory while the dialog was open: the deepest use of the near heap and
  // the stack, and the conventional memory DOS still had.
  unsigned long heap = 0, stack = 0, free_bytes = 0;
  ASSERT_TRUE(read_memory(dir / "MEMMANY.TXT", &heap, &stack, &free_bytes));
  EXPECT_LT(stack, 12288u);
  printf("FDLGTEST, 400 files: near heap peak %lu bytes, stack peak %lu bytes, "
         "conventional memory free %lu bytes\n", heap, stack, free_bytes);
  RecordProperty("heap_400_files", (int)heap);
  RecordProperty("free_400_files", (int)free_bytes);
  ASSERT_TRUE(read_memory(dir / "MEMMORE.TXT", &heap, &stack, &free_bytes));
  EXPECT_LT(stack, 12288u);
  printf("FDLGTEST, 1500 files (list at its limit): near heap peak %lu bytes, stack peak %lu "
         "bytes, conventional memory free %lu bytes\n", heap, stack, free_bytes);
  RecordProperty("heap_1500_files", (int)heap);
}
