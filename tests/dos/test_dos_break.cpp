// Ctrl-C and DOS's BREAK state around our DOS programs: a Ctrl-C that DOS
// finds while FLASHSVC does file I/O for a caller goes to FLASHSVC's own
// handler (ignored), never to the caller's or to DOS's default, which would
// end the resident service's process; and a program that turned BREAK off
// puts it back as found even when it ends abnormally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos_runner.h"

namespace fs = std::filesystem;

namespace {

class DosBreak : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string skip = dos_machine_missing(GetParam());
    if (!skip.empty()) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << skip;
  }
  fs::path folder(const std::string& name) {
    return dos_test_folder(name + (GetParam() == dos_machine::qemu ? "-qemu" : ""));
  }
};

TEST_P(DosBreak, CtrlCDuringAServiceCallGoesToTheService) {
  const dos_machine m = GetParam();
  fs::path dir = folder("break-ctrlc");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "FLASHSVC.COM", dir / "FLASHSVC.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", dir / "SVCTEST.COM");
  fs::create_directories(dir / "FSVC");
  write_text_file(dir / "FSVC" / "machine.ini", "[area 1]\ntype = 1\nsize = 131072\n");
  dos_run_result r = dos_run(dir,
                             {{"FLASHSVC.COM " + dos_drive(m) + "\\FSVC"},
                              {"SVCTEST.COM /BREAK"},
                              {"SVCTEST.COM /C"},
                              {"SVCTEST.COM /BREAK"},
                              {"FLASHSVC.COM /U"}},
                             {.timeout_seconds = 60, .machine = m});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  const std::string& o = r.commands.at(2).output;
  EXPECT_EQ(r.commands.at(2).status, 0) << o;
  EXPECT_NE(o.find("ctrl-c queued yes\n"), std::string::npos) << o;
  EXPECT_NE(o.find("read status=0 "), std::string::npos) << o;
  if (o.find("ctrl-c still waiting") != std::string::npos)
    GTEST_SKIP() << dos_machine_name(m) << " does not look for Ctrl-C during file I/O";
  EXPECT_NE(o.find("ctrl-c taken\n"), std::string::npos) << o;
  EXPECT_NE(o.find("our ctrl-c handler ran 0 times\n"), std::string::npos) << o;
  EXPECT_EQ(r.commands.at(3).output, r.commands.at(1).output);  // BREAK as before
  EXPECT_EQ(r.commands.at(4).output, "FLASHSVC: removed.\n");
}

TEST_P(DosBreak, AnAbnormalEndPutsBreakBackAsFound) {
  const dos_machine m = GetParam();
  fs::path dir = folder("break-abort");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", dir / "SVCTEST.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "UITEST.EXE", dir / "UITEST.EXE");
  dos_run_result r = dos_run(dir,
                             {{"SVCTEST.COM /BREAK ON"},
                              {"UITEST.EXE abort"},
                              {"SVCTEST.COM /BREAK"},
                              {"SVCTEST.COM /BREAK OFF"},
                              {"UITEST.EXE abort"},
                              {"SVCTEST.COM /BREAK"}},
                             {.timeout_seconds = 60, .machine = m});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.commands.at(1).status, 3);
  EXPECT_EQ(r.commands.at(2).output, "break on\n");
  EXPECT_EQ(r.commands.at(4).status, 3);
  EXPECT_EQ(r.commands.at(5).output, "break off\n");
}

INSTANTIATE_TEST_SUITE_P(Dosbox, DosBreak, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosBreak, ::testing::Values(dos_machine::qemu));

}  // namespace
