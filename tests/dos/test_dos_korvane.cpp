// KORVANE.EXE's start-up in DOSBox with FLASHSVC.COM serving machine
// folders: the same output and exit status as the host's korvane on the same
// profiles; FLASHSVC's installation, second run, removal and bad profiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const char* demo_areas =
    "[area 1]\ntype = 1\nsize = 131072\nfile = 1\nreboot = 1\nname = System BIOS\n"
    "[area 2]\ntype = 2\nsize = 8192\nfile = 0\nname = Boot Block\n"
    "[area 3]\ntype = 3\nsize = 65536\nfile = 1\nload_all = 1\nname = User Binary Area\n"
    "[area 4]\ntype = 4\nsize = 32768\nfile = 1\nname = Language Area\n";

// Machine folders (drive C: subfolders) and their profiles.
const std::map<std::string, std::string> machines = {
    {"DEMO", std::string("[service]\nversion = 2\nsystem_id = DEMO\n") + demo_areas},
    {"WRONGVER", std::string("[service]\nversion = 3\n") + demo_areas},
    {"RECOVER", std::string("[service]\nrecovery = 1\n") + demo_areas},
    {"NOAREAS", std::string("[faults]\narea_info_fails = 1\n") + demo_areas},
    {"NOSVC", std::string("[service]\npresent = no\n") + demo_areas},
    {"BADPROF", "[service]\nversion = 2\n\n[machine]\ncolour = vga\n"},
};

struct step {
  std::string line;
  std::string machine;  // the profile korvane runs on ("" = no service), for the host run
};

const std::vector<step> steps = {
    {"FLASHSVC.COM C:\\DEMO", ""},   // 0
    {"FLASHSVC.COM C:\\DEMO", ""},   // 1 already resident
    {"KORVANE.EXE", "DEMO"},         // 2 the area table
    {"KORVANE.EXE /x", "DEMO"},      // 3 usage
    {"KORVANE.EXE ?", "DEMO"},       // 4
    {"KORVANE.EXE hello", "DEMO"},   // 5
    {"KORVANE.EXE /mono /T /p /b /f /$ extra", "DEMO"},  // 6
    {"KORVANE.EXE /m /h", "DEMO"},   // 7 usage after a good option
    {"FLASHSVC.COM /U", ""},         // 8
    {"FLASHSVC.COM C:\\WRONGVER", ""},
    {"KORVANE.EXE", "WRONGVER"},     // 10 wrong version
    {"FLASHSVC.COM /U", ""},
    {"FLASHSVC.COM C:\\RECOVER", ""},
    {"KORVANE.EXE /m", "RECOVER"},   // 13 recovery road
    {"FLASHSVC.COM /U", ""},
    {"FLASHSVC.COM C:\\NOAREAS", ""},
    {"KORVANE.EXE", "NOAREAS"},      // 16 empty area table
    {"FLASHSVC.COM /U", ""},
    {"FLASHSVC.COM C:\\BADPROF", ""},  // 18 bad profile: status 2
    {"FLASHSVC.COM /U", ""},           // 19 nothing was left resident
    {"FLASHSVC.COM C:\\NOSVC", ""},    // 20 a service that answers with carry
    {"KORVANE.EXE", "NOSVC"},          // 21 the endless alarm: last
};
const size_t alarm_step = 21;

dos_run_result g_dos;
fs::path g_dir;

class DosKorvane : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    g_dir = dos_test_folder("korvane");
    for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM"})
      fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, g_dir / p);
    for (const auto& [name, text] : machines) {
      fs::create_directories(g_dir / name);
      write_text_file(g_dir / name / "machine.ini", text);
    }
    std::vector<dos_command> commands;
    for (const auto& s : steps) commands.push_back({s.line});
    dos_run_options options;
    options.timeout_seconds = 120;
    options.stop_file = "OUT" + std::to_string(alarm_step) + ".TXT";
    options.stop_text = "does not support";
    g_dos = dos_run(g_dir, commands, options);
  }
  static const dos_command_result& at(size_t i) { return g_dos.commands.at(i); }
};

host_run_result host_korvane(const step& s) {
  std::vector<std::string> args;
  std::string rest = s.line.substr(s.line.find(".EXE") + 4);
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    size_t j = rest.find(' ', i);
    if (j == std::string::npos) j = rest.size();
    if (j > i) args.push_back(rest.substr(i, j - i));
    i = j;
  }
  fs::path machine = g_dir / "host" / s.machine;  // the host's own copy of the machine
  if (!fs::exists(machine / "machine.ini")) {
    fs::create_directories(machine);
    fs::copy_file(g_dir / s.machine / "machine.ini", machine / "machine.ini");
  }
  return host_run(KORVANE_BIN, "KORVANE.EXE", args, g_dir,
                  {"KORVANE_MACHINE=" + machine.string(), "KORVANE_FAST_TIME=1"});
}

TEST_F(DosKorvane, RunsToTheEnd) {
  ASSERT_EQ(g_dos.error, "");
  EXPECT_TRUE(g_dos.stopped) << "the last run should end in the alarm";
  ASSERT_EQ(g_dos.commands.size(), steps.size());
}

TEST_F(DosKorvane, SameOutputAndStatusAsTheHost) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].machine.empty() || i == alarm_step) continue;
    SCOPED_TRACE(steps[i].line + " on " + steps[i].machine);
    host_run_result host = host_korvane(steps[i]);
    EXPECT_EQ(at(i).output, host.out);
    EXPECT_EQ(at(i).status, host.status);
  }
}

TEST_F(DosKorvane, UsageText) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  for (size_t i : {3, 4, 5, 7}) {
    SCOPED_TRACE(steps[i].line);
    EXPECT_EQ(at(i).output.rfind("KORVANE (Korvane  R3.0)\n", 0), 0u) << at(i).output;
    EXPECT_EQ(at(i).status, 1);
  }
}

TEST_F(DosKorvane, WrongVersionText) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  EXPECT_EQ(at(10).output,
            "Korvane R3.0\n\nThis system requires a different version of the Korvane.\n"
            "Refer to your User's Guide for the Korvane version required for this system.\n");
  EXPECT_EQ(at(10).status, 1);
}

TEST_F(DosKorvane, ReachesTheAreaTable) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  EXPECT_NE(at(2).output.find("3 flash areas"), std::string::npos) << at(2).output;
  EXPECT_EQ(at(2).status, 0);
  EXPECT_EQ(at(6).output, at(2).output);
  EXPECT_NE(at(16).output.find("0 flash areas"), std::string::npos) << at(16).output;
}

TEST_F(DosKorvane, NoServiceLineThenTheAlarm) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  EXPECT_EQ(at(alarm_step).output,
            "This system does not support FLASH memory updating. Please consult your user's guide "
            "or your customer service specialist.\n");
  EXPECT_EQ(at(alarm_step).status, -1) << "the alarm never ends";
  host_run_result host = host_korvane(steps[alarm_step]);
  EXPECT_EQ(host.out, at(alarm_step).output);
}

TEST_F(DosKorvane, FlashServiceInstallsOnce) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  EXPECT_NE(at(0).output.find("resident"), std::string::npos) << at(0).output;
  EXPECT_EQ(at(0).status, 0);
  EXPECT_NE(at(1).output.find("already resident"), std::string::npos) << at(1).output;
  EXPECT_EQ(at(1).status, 1);
  EXPECT_EQ(at(8).output, "FLASHSVC: removed.\n");
  EXPECT_EQ(at(8).status, 0);
}

TEST_F(DosKorvane, BadProfileIsNotInstalled) {
  ASSERT_EQ(g_dos.commands.size(), steps.size());
  EXPECT_EQ(at(18).status, 2);
  EXPECT_NE(at(18).output.find("C:\\BADPROF\\machine.ini:5: unknown key \"colour\" in [machine]"),
            std::string::npos)
      << at(18).output;
  EXPECT_NE(at(18).output.find("not installed"), std::string::npos);
  EXPECT_EQ(at(19).status, 1) << "nothing may stay resident";
  EXPECT_NE(at(19).output.find("not resident"), std::string::npos);
}

}  // namespace
