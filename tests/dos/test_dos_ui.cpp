// The text UI engine on DOS (UITEST.EXE, the code segments of KORVANE.EXE):
// the screen that the same keys reach is the host's, cell for cell. The
// screen case runs on both machines (on QEMU without KEYFEED); the mouse
// cases are DOSBox's: the FreeDOS diskette loads no mouse driver.
#include <gtest/gtest.h>

#include <stdio.h>

#include <filesystem>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

class DosUiScreen : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(GetParam());
    if (!skip.empty()) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << skip;
  }
};

TEST_P(DosUiScreen, DialogScreenIsTheHostsScreen) {
  const dos_machine m = GetParam();
  fs::path dir = dos_test_folder(m == dos_machine::qemu ? "ui-qemu" : "ui");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "KEYFEED.COM", dir / "KEYFEED.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "UITEST.EXE", dir / "UITEST.EXE");
  write_text_file(dir / "KEYS.TXT", "{SNAP}{ENTER}");
  dos_run_result dos;
  size_t ui = 0;  // UITEST's command
  if (m == dos_machine::dosbox) {
    dos = dos_run(dir, {{"KEYFEED.COM KEYS.TXT C:\\SNAP.TXT"}, {"UITEST.EXE"}},
                  {.timeout_seconds = 60, .machine = m});
    ui = 1;
  } else {
    // On the PC the keys go through the keyboard controller and the screen
    // is read from video memory, written out as KEYFEED writes a snap.
    dos_run_options options{.timeout_seconds = 60, .machine = m};
    options.keys = {{"Hello from DOS.", "ret", true}};
    dos = dos_run(dir, {{"UITEST.EXE"}}, options);
    std::string snap = "=== SNAP 01\r\n", row;
    for (char c : dos.screens.empty() ? std::string() : dos.screens[0]) {
      if (c != '\n') {
        row += c ? c : ' ';
        continue;
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      snap += row + "\r\n";
      row.clear();
    }
    write_text_file(dir / "SNAP.TXT", snap);
  }
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  host_run_result host = host_run(UITEST_HOST_BIN, "UITEST.EXE", {}, dir);
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_EQ(dos.commands.at(ui).output, host.out);
  EXPECT_EQ(dos.commands.at(ui).status, 0);
  std::string snap = read_text_file(dir / "SNAP.TXT");
  EXPECT_NE(snap.find("MESSAGE"), std::string::npos) << snap;
  EXPECT_NE(snap.find("Hello from DOS."), std::string::npos) << snap;
  EXPECT_EQ(snap, read_text_file(dir / "HOSTSNAP.TXT"));
  // The deepest use of the near heap and of the 12 KB stack, for the record.
  std::string use = read_text_file(dir / "MEMUSE.TXT");
  unsigned long heap = 0, stack = 0;
  ASSERT_EQ(sscanf(use.c_str(), "heap %lu stack %lu", &heap, &stack), 2) << use;
  EXPECT_GT(heap, 0u);
  EXPECT_LT(stack, 12288u);
  RecordProperty("dos_heap_peak", (int)heap);
  RecordProperty("dos_stack_peak", (int)stack);
  printf("UITEST on %s: near heap peak %lu bytes, stack peak %lu bytes\n", dos_machine_name(m),
         heap, stack);
}

INSTANTIATE_TEST_SUITE_P(Dosbox, DosUiScreen, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosUiScreen, ::testing::Values(dos_machine::qemu));

TEST(DosUi, MouseClickThroughTheDriverEntryEndsTheDialogAsOnTheHost) {
  fs::path dir = dos_test_folder("ui-click");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "UITEST.EXE", dir / "UITEST.EXE");
  dos_run_result dos = dos_run(dir, {{"UITEST.EXE click"}}, {.timeout_seconds = 60});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "the click did not end the dialog";
  host_run_result host = host_run(UITEST_HOST_BIN, "UITEST.EXE", {"click"}, dir);
  ASSERT_EQ(host.status, 0) << host.err;
  EXPECT_NE(host.out.find(" click at "), std::string::npos) << host.out;
  EXPECT_EQ(dos.commands.at(0).output, host.out);
}

TEST(DosUi, KeyfeedScriptClicksThroughTheProgramsMouseHandler) {
  fs::path dir = dos_test_folder("ui-keyfeed-click");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "KEYFEED.COM", dir / "KEYFEED.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "UITEST.EXE", dir / "UITEST.EXE");
  // The dialog's button is at row 7, column 5 (see the screens above); no key
  // ends the dialog, so only the click can.
  write_text_file(dir / "CLICK.TXT", "{MOVE 1 1}{CLICK 7 5}");
  dos_run_result dos = dos_run(dir, {{"KEYFEED.COM CLICK.TXT"}, {"UITEST.EXE"}},
                               {.timeout_seconds = 30});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out) << "the scripted click did not end the dialog";
  host_run_result host = host_run(UITEST_HOST_BIN, "UITEST.EXE", {}, dir);
  EXPECT_EQ(dos.commands.at(1).output, host.out);
}
