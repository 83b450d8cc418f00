// korvane's start-up paths as a whole program, each on a machine profile made
// for it.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Runs the korvane binary once per test with a machine.ini written into a fresh temporary folder,
// then checks its standard output, standard error and exit status for one start-up path. No input
// script is given and no terminal is attached, so each run must end before any screen would wait
// for a key. The statuses that appear are 1 for usage and refusals, 2 for a bad profile, 3 for the
// alarm and 5 for a missing terminal. The expected texts are compared byte for byte, tabs and the
// double space in the heading included.
const char usage_text[] =
    "korvane (Korvane  R3.0)\n"
    "Options:\t/m - Monochrome Display\n"
    "\t\t/t - Use EGA/VGA line count (43 or 50 line mode)\n"
    "\t\t/p - Do not use pointer device\n"
    "\t\t/b - Use BIOS INT 10 Display routines\n";

const char no_support_line[] =
    "This system does not support FLASH memory updating. Please consult your user's guide "
    "or your customer service specialist.\n";
const char alarm_line[] = "korvane: failure alarm sounding; the machine must be reset\n";

struct machine {
  kvtest::temp_dir dir;
  explicit machine(const std::string& profile) { kvtest::write_file(dir / "machine.ini", profile); }
  // No KORVANE_INPUT variable is set here, so a run that reaches an interactive screen has no
  // source of keys.
  kvtest::run_result run(std::vector<std::string> args) {
    return kvtest::run_program(KORVANE_BIN, args, dir.path(),
                               {"KORVANE_MACHINE=" + dir.path().string()});
  }
};

TEST(KorvaneStartup, UsageForHelpOrAnUnknownOption) {
  machine m("");
  // The four argument lists are a plain word, the question mark, an unknown slash option, and an
  // unknown option after a valid /m; each prints the usage on standard output and ends with status
  // 1.
  for (std::vector<std::string> args : {std::vector<std::string>{"hello"}, {"?"}, {"/x"}, {"/m", "/h"}}) {
    auto r = m.run(args);
    EXPECT_EQ(r.out, usage_text) << args[0];
    EXPECT_EQ(r.status, 1);
  }
}

TEST(KorvaneStartup, WithoutATerminalSaysOneIsNeeded) {
  machine m("");
  // No arguments are given, so start-up goes on past the options; the harness attaches no
  // terminal, which gives status 5 and the message on standard error.
  auto r = m.run({});
  EXPECT_EQ(r.status, 5);
  EXPECT_EQ(r.err, "korvane: needs a terminal: standard input and output must both be one\n");
}

TEST(KorvaneStartup, LinuxHelpOptionsShowTheUsageAsTheQuestionMarkDoes) {
  machine m("");
  for (const char* arg : {"--help", "-h", "-?"}) {
    // /m follows each help option, and the output is still only the usage, with status 1.
    auto r = m.run({arg, "/m"});
    EXPECT_EQ(r.out, usage_text) << arg;
    EXPECT_EQ(r.status, 1) << arg;
  }
}

TEST(KorvaneStartup, MissingOrFailingServiceSoundsTheAlarm) {
  // One profile has no service and the other has a service that answers with status 1; both print
  // the no-support line on standard output and the alarm line on standard error, and both end with
  // status 3.
  for (const char* profile : {"[service]\npresent = no\n", "[service]\nstatus = 1\n"}) {
    machine m(profile);
    auto r = m.run({});
    EXPECT_EQ(r.out, no_support_line) << profile;
    EXPECT_EQ(r.err, alarm_line);
    EXPECT_EQ(r.status, 3);
  }
}

TEST(KorvaneStartup, WrongVersionWithoutRecoveryPrintsTheVersionText) {
  // Version 3 with no recovery request prints the name and release, a blank line and the version
  // text, then ends with status 1.
  machine m("[service]\nversion = 3\n");
  auto r = m.run({"/m"});
  EXPECT_EQ(r.out,
            "Korvane R3.0\n\n"
            "This system requires a different version of the Korvane.\n"
            "Refer to your User's Guide for the Korvane version required for this system.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(KorvaneStartup, WrongVersionWithRecoverySoundsTheAlarmSilently) {
  // Here the version mismatch comes with a recovery request, so standard output stays empty and
  // the alarm line is the only output.
  machine m("[service]\nversion = 1\nrecovery = 1\n");
  auto r = m.run({});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, alarm_line);
  EXPECT_EQ(r.status, 3);
}

TEST(KorvaneStartup, VirtualEightySixModeRefusesToRun) {
  machine m("[machine]\nvirtual86 = yes\n");
  auto r = m.run({});
  EXPECT_EQ(r.out,
            "This machine is in virtual-86 mode.\n"
            "Programming the FLASH memory part in this mode is unsafe.\n"
            "Please remove any memory manager or exit Windows before updating\n"
            "FLASH memory.\n");
  EXPECT_EQ(r.status, 1);
}

TEST(KorvaneStartup, BadProfileStopsTheMachine) {
  // The unknown key is on the third line, so the error names machine.ini:3; nothing reaches
  // standard output and the status is 2.
  machine m("[service]\nversion = 2\nbogus = 1\n");
  auto r = m.run({});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("machine.ini:3"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace

namespace {

TEST(KorvaneStartup, RecoveryRequestSkipsTheVirtual86TestAndTheScreens) {
  machine m("[service]\nrecovery = 1\n[machine]\nvirtual86 = yes\n");
  auto r = m.run({"/m", "/t"});
  EXPECT_EQ(r.out.find("virtual-86"), std::string::npos) << r.out;
  // The title screen would wait for Enter, which this run (no terminal, no
  // input script) cannot give: it would end with status 5. The recovery
  // instead ends on its own, programmed (0) or in the alarm (3: there is no
  // recovery image on A: here).
  EXPECT_EQ(r.err.find("waits for input"), std::string::npos) << r.err;
  EXPECT_TRUE(r.status == 0 || r.status == 3) << r.status;
}

}  // namespace
