// Ctrl-C and DOS's BREAK state around our DOS programs: a Ctrl-C that DOS
// finds while FLASHSVC does file I/O for a caller goes to FLASHSVC's own
// handler (ignored), never to the caller's or to DOS's default, which would
// end the resident service's process; and a program that turned BREAK off
// puts it back as found even when it ends abnormally.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Every road by which DOS itself ends a program that has the UI's vectors in
// place (INT 1Bh, INT 23h, INT 24h, the mouse driver's handler) and BREAK off:
// afterwards VECSTATE finds everything as before the program, BREAK ON again,
// no break note left, and the batch goes on.
TEST_P(DosBreak, EveryRoadOutPutsTheVectorsAndBreakBack) {
  const dos_machine m = GetParam();
  fs::path dir = folder("break-roads");
  for (const char* p : {"test/VECSTATE.COM", "test/UITEST.EXE", "test/SVCTEST.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / fs::path(p).filename());
  struct road {
    const char* line;
    bool dosbox;  // DOSBox offers it: it neither looks for Ctrl-C during a
                  // DOS call nor raises critical errors
  };
  const std::vector<road> roads = {{"UITEST.EXE abort", true},
                                   {"UITEST.EXE end exit4c", true},
                                   {"UITEST.EXE end ctrlc", false},
                                   {"UITEST.EXE end critabort", false}};
  std::vector<dos_command> commands = {{"SVCTEST.COM /BREAK ON"}, {"VECSTATE.COM"}};
  std::vector<const road*> ran;
  for (const road& r : roads) {
    if (m == dos_machine::dosbox && !r.dosbox) continue;
    commands.push_back({r.line});
    commands.push_back({"VECSTATE.COM"});
    ran.push_back(&r);
  }
  dos_run_options options{.timeout_seconds = 90, .machine = m};
  if (m == dos_machine::qemu) {
    options.drive_b_read_only = dos_test_folder("break-roads-b").string();
    // FreeCOM's INT 23h ends the program and asks whether the batch ends too.
    options.keys = {{"Terminate batch file", "n"}};
  }
  dos_run_result r = dos_run(dir, commands, options);
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out) << "the batch stopped";
  ASSERT_EQ(r.commands.size(), commands.size());
  const std::string before = r.commands[1].output;
  EXPECT_NE(before.find("break=on note=0 "), std::string::npos) << before;
  for (size_t i = 0; i < ran.size(); ++i) {
    SCOPED_TRACE(ran[i]->line);
    const dos_command_result& ended = r.commands[2 + 2 * i];
    EXPECT_EQ(ended.output.find("still running"), std::string::npos) << ended.output;
    EXPECT_NE(ended.status, 4);
    EXPECT_EQ(r.commands[3 + 2 * i].output, before);
  }
}

INSTANTIATE_TEST_SUITE_P(Dosbox, DosBreak, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosBreak, ::testing::Values(dos_machine::qemu));

}  // namespace
