// FLASHSVC.COM's service functions and flash routine in DOSBox and on
// FreeDOS under QEMU, through the
// DOS platform layer (SVCTEST.COM), and what they leave in the machine
// folder: area files the host would create the same way, contents that stay,
// an override routine made on the host that runs on DOS.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_runner.h"
#include "host_run.h"
#include "platform/flash_routine.h"

namespace fs = std::filesystem;

namespace {

const char* profile =
    "[service]\nsystem_id = AB\nid_kind = 0\n"
    "[area 1]\ntype = 1\nsize = 131072\nfile = 1\nreboot = 1\nname = System BIOS\n"
    "[area 2]\ntype = 2\nsize = 8192\nfile = 0\nname = Boot Block\n"
    "[area 3]\ntype = 3\nsize = 65536\nfile = 1\nload_all = 1\nname = User Binary Area\n"
    "[area 4]\ntype = 4\nsize = 32768\nfile = 1\nname = Language Area\n"
    "[faults]\nread_res_str = FROMSVC\nreserve_kb = 4\nbefore_reset = yes\n";

// Every fault of the service at once.
const char* faulty_profile =
    "[area 1]\ntype = 1\nsize = 131072\n"
    "[area 2]\ntype = 2\nsize = 8192\n"
    "[area 3]\ntype = 4\nsize = 32768\n"
    "[faults]\narea_info_fails = 3\nread_fails = 1\nprepare_status = 5\nroutine_size = 100\n"
    "erase_fails = 1\nprogram_fails = 1\nverify_fails = 2\n";

dos_run_result g_dos;
fs::path g_dir;

// A file of the machine folder, whatever the case of its name.
fs::path machine_file(const std::string& name) {
  for (const auto& e : fs::directory_iterator(g_dir / "FSVC")) {
    std::string n = e.path().filename().string();
    if (n.size() == name.size() && strcasecmp(n.c_str(), name.c_str()) == 0) return e.path();
  }
  return g_dir / "FSVC" / name;
}

// The suite's run on one machine; g_dos and g_dir hold the current test's.
struct machine_run {
  dos_run_result dos;
  fs::path dir;
};
per_machine_run<machine_run> g_runs;

class DosFlashService : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string why;
    const machine_run* r = g_runs.get(
        GetParam(), [](dos_machine m, machine_run& out) { run_on(m); out = {g_dos, g_dir}; }, &why);
    if (!r) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << why;
    g_dos = r->dos;
    g_dir = r->dir;
  }

  static void run_on(dos_machine m) {
    g_dir = dos_test_folder(m == dos_machine::qemu ? "flashsvc-qemu" : "flashsvc");
    const std::string d = dos_drive(m);
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "FLASHSVC.COM", g_dir / "FLASHSVC.COM");
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", g_dir / "SVCTEST.COM");
    fs::create_directories(g_dir / "FSVC");
    write_text_file(g_dir / "FSVC" / "machine.ini", profile);
    fs::create_directories(g_dir / "FAULTY");
    write_text_file(g_dir / "FAULTY" / "machine.ini", faulty_profile);
    // An override routine as the host would write one.
    std::string tbl(2048, '\0');
    flash_routine_build(reinterpret_cast<uint8_t*>(tbl.data()), "override");
    write_text_file(g_dir / "OVR.TBL", tbl);
    g_dos = dos_run(g_dir, {{"FLASHSVC.COM " + d + "\\FSVC"},
                            {"SVCTEST.COM"},
                            {"SVCTEST.COM OVR.TBL"},
                            {"FLASHSVC.COM /U"},
                            {"SVCTEST.COM OVR.TBL"},
                            {"FLASHSVC.COM " + d + "\\FAULTY"},
                            {"SVCTEST.COM OVR.TBL"},
                            {"FLASHSVC.COM /U"}},
                    {.timeout_seconds = 90, .machine = m});
  }

 public:
  static std::string out(size_t i) { return g_dos.commands.at(i).output; }
};

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST_P(DosFlashService, Runs) {
  ASSERT_EQ(g_dos.error, "");
  ASSERT_FALSE(g_dos.timed_out);
  ASSERT_EQ(g_dos.commands.size(), 8u);
  EXPECT_EQ(g_dos.commands[0].status, 0) << out(0);
  EXPECT_EQ(g_dos.commands[1].status, 0) << out(1);
}

TEST_P(DosFlashService, SaysWhichAreaFilesItCreates) {
  const std::string d = dos_drive(GetParam());
  for (const char* line : {"\\FSVC\\area1.bin (128 KB)", "\\FSVC\\area2.bin (8 KB)",
                           "\\FSVC\\area4.bin (32 KB)"})
    EXPECT_TRUE(has_line(out(0), "FLASHSVC: creating area file " + d + line)) << out(0);
  EXPECT_EQ(out(3), "FLASHSVC: removed.\n");
}

// Each install with its output redirected to a file: a resident copy that
// kept its inherited handles would hold a DOS file table entry per install
// until DOS had none left.
TEST_P(DosFlashService, ManyInstallsAndRemovalsLeaveDosItsFileTable) {
  const dos_machine m = GetParam();
  fs::path dir = dos_test_folder(m == dos_machine::qemu ? "flashsvc-cycles-qemu" : "flashsvc-cycles");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "FLASHSVC.COM", dir / "FLASHSVC.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", dir / "SVCTEST.COM");
  fs::create_directories(dir / "FSVC");
  write_text_file(dir / "FSVC" / "machine.ini", profile);
  const std::string d = dos_drive(m);
  std::vector<dos_command> commands;
  for (int i = 0; i < 120; ++i) {
    commands.push_back({"FLASHSVC.COM " + d + "\\FSVC > CYCLE.TXT", false});
    commands.push_back({"FLASHSVC.COM /U > CYCLE.TXT", false});
  }
  commands.push_back({"FLASHSVC.COM " + d + "\\FSVC"});
  commands.push_back({"SVCTEST.COM"});
  commands.push_back({"FLASHSVC.COM /U"});
  dos_run_result r = dos_run(dir, commands, {.timeout_seconds = 240, .machine = m});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  printf("120 installs and removals on %s: %.1f s\n", dos_machine_name(m), r.seconds);
  size_t last = commands.size() - 3;
  EXPECT_EQ(r.commands[last].status, 0) << r.commands[last].output;
  EXPECT_EQ(r.commands[last + 1].status, 0);
  EXPECT_TRUE(has_line(r.commands[last + 1].output, "program 0")) << r.commands[last + 1].output;
  EXPECT_EQ(r.commands[last + 2].output, "FLASHSVC: removed.\n");
}

// A critical error inside a service call (the area file is on a write-
// protected diskette): FLASHSVC's own handler fails the DOS call, the erase
// and program report failure and the caller goes on. The caller's handler
// (the shell's "Abort, Retry, Fail?") would wait for a key, or end the
// service's process under the caller. QEMU only: a second diskette drive.
TEST(QemuFlashService, CriticalErrorDuringACallFailsTheCall) {
  std::string skip = dos_machine_missing(dos_machine::qemu);
  if (!skip.empty()) GTEST_SKIP() << "QEMU: " << skip;
  fs::path dir = dos_test_folder("flashsvc-critical-qemu");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "FLASHSVC.COM", dir / "FLASHSVC.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", dir / "SVCTEST.COM");
  fs::create_directories(dir / "FSVC");
  std::string ini = profile;
  ini.insert(ini.find("name = Language Area"), "contents = B:\\AREA4.BIN\n");
  write_text_file(dir / "FSVC" / "machine.ini", ini);
  fs::path b = dir.parent_path() / "flashsvc-critical-qemu-b";
  fs::remove_all(b);
  fs::create_directories(b);
  write_text_file(b / "AREA4.BIN", std::string(32768, '\x5A'));
  dos_run_options options{.timeout_seconds = 60, .machine = dos_machine::qemu};
  options.drive_b_read_only = b.string();
  dos_run_result r =
      dos_run(dir, {{"FLASHSVC.COM A:\\FSVC"}, {"SVCTEST.COM"}, {"FLASHSVC.COM /U"}}, options);
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out) << "a critical error waited for an answer";
  EXPECT_EQ(r.commands[0].status, 0) << r.commands[0].output;
  EXPECT_EQ(r.commands[1].status, 0) << r.commands[1].output;
  EXPECT_TRUE(has_line(r.commands[1].output, "erase 1")) << r.commands[1].output;
  EXPECT_TRUE(has_line(r.commands[1].output, "program 1")) << r.commands[1].output;
  EXPECT_EQ(r.commands[2].output, "FLASHSVC: removed.\n");
}

// The lines of a folder's files, "name size", in name order.
std::string folder_listing(const fs::path& folder) {
  std::vector<std::string> lines;
  for (const auto& e : fs::directory_iterator(folder))
    lines.push_back(e.path().filename().string() + " " + std::to_string(fs::file_size(e.path())));
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// What follows "machine.ini:" on the first line that has it.
std::string after_ini(const std::string& text) {
  size_t at = text.find("machine.ini:");
  if (at == std::string::npos) return "";
  at += 12;
  return text.substr(at, text.find('\n', at) - at);
}

// One machine folder, read by both machines through the forms of `contents`
// DOS knows: a sub folder named with either separator and in another case
// than on disk, and an 80-character name that DOS cuts to 8.3. The host's
// virtual PC makes the area files; FLASHSVC must find those very files (it
// creates none), read what the host wrote and program into them. A value of
// 81 characters is refused in the host's words; a full path longer than DOS
// can open is refused, never cut.
TEST_P(DosFlashService, ContentsPathsNameTheHostsFiles) {
  const dos_machine m = GetParam();
  fs::path dir = dos_test_folder(m == dos_machine::qemu ? "flashsvc-names-qemu" : "flashsvc-names");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "FLASHSVC.COM", dir / "FLASHSVC.COM");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", dir / "SVCTEST.COM");
  const std::string long80 = "sub/" + std::string(72, 'f') + ".bin";  // DOS: SUB\FFFFFFFF.BIN
  ASSERT_EQ(long80.size(), 80u);
  fs::create_directories(dir / "NAMES" / "SUB");
  write_text_file(dir / "NAMES" / "machine.ini",
                  "[area 1]\ntype = 1\nsize = 131072\ncontents = " + long80 +
                      "\n[area 2]\ntype = 4\nsize = 32768\ncontents = Sub\\Lang.Bin\n");
  fs::create_directories(dir / "LONG");
  write_text_file(dir / "LONG" / "machine.ini", "[area 1]\ncontents = " + long80 + "x\n");
  fs::create_directories(dir / "DEEP");
  std::string deep;
  for (int i = 0; i < 8; ++i) deep += "abcdefgh\\";
  write_text_file(dir / "DEEP" / "machine.ini", "[area 1]\ncontents = " + deep + "area.bin\n");
  // Forms of DOS alone: the root of the machine folder's drive, a drive letter.
  fs::create_directories(dir / "ROOTED");
  write_text_file(dir / "ROOTED" / "machine.ini", "[area 1]\nsize = 64\ncontents = \\rooted/r.bin\n");
  fs::create_directories(dir / "NODRIVE");
  write_text_file(dir / "NODRIVE" / "machine.ini", "[area 1]\ncontents = Q:\\X.BIN\n");

  auto host_boot = [&](const char* folder) {
    return host_run(KORVANE_BIN, "KORVANE.EXE", {"/x"}, dir,
                    {"KORVANE_MACHINE=" + (dir / folder).string()});
  };
  host_run_result host = host_boot("NAMES");
  ASSERT_EQ(after_ini(host.err), "") << host.err;
  const std::string made = folder_listing(dir / "NAMES" / "SUB");
  ASSERT_EQ(made, "Lang.Bin 32768\nffffffff.bin 131072\n");
  const std::string area1 = read_text_file(dir / "NAMES" / "SUB" / "ffffffff.bin");
  host_run_result host_long = host_boot("LONG");

  const std::string d = dos_drive(m);
  dos_run_result r = dos_run(dir, {{"FLASHSVC.COM " + d + "\\NAMES"},
                                   {"SVCTEST.COM"},
                                   {"FLASHSVC.COM /U"},
                                   {"FLASHSVC.COM " + d + "\\LONG"},
                                   {"FLASHSVC.COM " + d + "\\DEEP"},
                                   {"FLASHSVC.COM " + d + "\\ROOTED"},
                                   {"FLASHSVC.COM /U"},
                                   {"FLASHSVC.COM " + d + "\\NODRIVE"}},
                             {.timeout_seconds = 90, .machine = m});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.commands.size(), 8u);
  EXPECT_EQ(r.commands[0].status, 0) << r.commands[0].output;
  EXPECT_EQ(r.commands[0].output.find("creating"), std::string::npos) << r.commands[0].output;
  const std::string& svc = r.commands[1].output;
  char line[64];
  snprintf(line, sizeof line, "read status=0 first=%02x %02x %02x %02x", (uint8_t)area1[0x10000],
           (uint8_t)area1[0x10001], (uint8_t)area1[0x10002], (uint8_t)area1[0x10003]);
  EXPECT_NE(svc.find(line), std::string::npos) << svc;
  EXPECT_TRUE(has_line(svc, "program 0")) << svc;
  // Still the host's two files, the one programmed now holding the image.
  EXPECT_EQ(folder_listing(dir / "NAMES" / "SUB"), made);
  std::string lang = read_text_file(dir / "NAMES" / "SUB" / "Lang.Bin");
  bool programmed = lang.size() == 32768;
  for (uint32_t i = 0; programmed && i < lang.size(); ++i) programmed = (uint8_t)lang[i] == (uint8_t)(i * 7 + 3);
  EXPECT_TRUE(programmed);

  EXPECT_EQ(r.commands[3].status, 2) << r.commands[3].output;
  EXPECT_EQ(after_ini(r.commands[3].output), "2: bad value \"" + long80 + "x\" for contents (a shorter file name)")
      << r.commands[3].output;
  EXPECT_EQ(after_ini(r.commands[3].output), after_ini(host_long.err)) << host_long.err;
  EXPECT_EQ(r.commands[4].status, 2) << r.commands[4].output;
  EXPECT_EQ(r.commands[4].output, "FLASHSVC: " + d + "\\DEEP\\machine.ini:1: area file " + d + "\\DEEP\\" +
                                      deep + "area.bin is longer than DOS can open (88 characters, "
                                      "at most 79)\nFLASHSVC: not installed.\n");

  EXPECT_EQ(r.commands[5].status, 0) << r.commands[5].output;
  EXPECT_EQ(read_text_file(dir / "ROOTED" / "R.BIN").size(), 64u) << r.commands[5].output;
  EXPECT_EQ(after_ini(host_boot("ROOTED").err),
            "3: bad value \"\\rooted/r.bin\" for contents (on Linux a path in the machine folder, "
            "on A:\\ or B:\\)");
  EXPECT_EQ(r.commands[7].status, 2) << r.commands[7].output;
  EXPECT_EQ(after_ini(r.commands[7].output), "1: area file Q:\\X.BIN is on a drive DOS does not have")
      << r.commands[7].output;
}

TEST_P(DosFlashService, InformationFunctions) {
  std::string o = out(1);
  EXPECT_TRUE(has_line(o, "info status=0 version=2 recovery=0 kind=0 id=AB  ")) << o;
  EXPECT_TRUE(has_line(o, "area 1 type=1 size=131072 file=1 reboot=1 all=0 name=System BIOS")) << o;
  EXPECT_TRUE(has_line(o, "area 2 type=2 size=8192 file=0 reboot=0 all=0 name=Boot Block")) << o;
  EXPECT_TRUE(has_line(o, "area 3 type=3 size=65536 file=1 reboot=0 all=1 name=User Binary Area")) << o;
  EXPECT_TRUE(has_line(o, "areas 4")) << o;
  EXPECT_TRUE(has_line(o, "size 2048")) << o;
}

TEST_P(DosFlashService, ReadFillsThePieceNamed) {
  std::string area1 = read_text_file(machine_file("area1.bin"));
  ASSERT_EQ(area1.size(), 131072u);
  char line[96];
  snprintf(line, sizeof line, "read status=0 first=%02x %02x %02x %02x res=FROMSVC",
           (uint8_t)area1[0x10000], (uint8_t)area1[0x10001], (uint8_t)area1[0x10002],
           (uint8_t)area1[0x10003]);
  EXPECT_TRUE(has_line(out(1), line)) << out(1);
  EXPECT_TRUE(has_line(out(1), "read around the piece untouched")) << out(1);
  EXPECT_TRUE(has_line(out(1), "read past the end status=1")) << out(1);
  snprintf(line, sizeof line, "read whole status=0 last=%02x %02x %02x %02x",
           (uint8_t)area1[0x1FFFC], (uint8_t)area1[0x1FFFD], (uint8_t)area1[0x1FFFE],
           (uint8_t)area1[0x1FFFF]);
  EXPECT_TRUE(has_line(out(1), line)) << out(1);
}

TEST_P(DosFlashService, NewAreaFilesHoldTheHostsPattern) {
  // The host's virtual PC creates the same contents for the same profile.
  fs::path host = g_dir / "host";
  fs::create_directories(host);
  fs::copy_file(g_dir / "FSVC" / "machine.ini", host / "machine.ini");
  host_run(KORVANE_BIN, "KORVANE.EXE", {"/x"}, g_dir, {"KORVANE_MACHINE=" + host.string()});
  for (const char* name : {"area1.bin", "area2.bin", "area3.bin"}) {
    SCOPED_TRACE(name);
    std::string h = read_text_file(host / name);
    ASSERT_FALSE(h.empty());
    EXPECT_TRUE(h == read_text_file(machine_file(name)));
  }
}

TEST_P(DosFlashService, PrepareHandsOutTheSharedRoutine) {
  EXPECT_TRUE(has_line(out(1), "prepare status=0 reserve=4 before_reset=ffff")) << out(1);
  EXPECT_TRUE(has_line(out(1), "routine eb 20 KVROUTIN standard")) << out(1);
}

TEST_P(DosFlashService, EraseAndProgramWriteTheAreaFile) {
  std::string o = out(1);
  EXPECT_TRUE(has_line(o, "erase 0")) << o;
  EXPECT_TRUE(has_line(o, "program 0")) << o;
  EXPECT_TRUE(has_line(o, "before_reset 0")) << o;
  EXPECT_TRUE(has_line(o, "readback status=0 differs at -1")) << o;
  EXPECT_TRUE(has_line(o, "program again 0")) << o;
  std::string area4 = read_text_file(machine_file("area4.bin"));
  ASSERT_EQ(area4.size(), 32768u);
  bool same = true;
  for (uint32_t i = 0; i < area4.size(); ++i) same &= (uint8_t)area4[i] == (uint8_t)(i * 7 + 3);
  EXPECT_TRUE(same);
}

TEST_P(DosFlashService, OverrideRoutineMadeOnTheHostRunsOnDos) {
  std::string o = out(2);
  EXPECT_TRUE(has_line(o, "override OVR.TBL bytes=2048")) << o;
  EXPECT_TRUE(has_line(o, "program 0")) << o;
  std::string events = read_text_file(machine_file("events.log"));
  EXPECT_NE(events.find("routine name=standard fn=erase unattended=0 area=4 result=0"),
            std::string::npos) << events;
  EXPECT_NE(events.find("routine name=override fn=program unattended=0 area=4 start=0 len=32768 "
                        "result=0"),
            std::string::npos) << events;
  EXPECT_NE(events.find("routine name=standard fn=program unattended=1"), std::string::npos);
}

TEST_P(DosFlashService, WithoutTheServiceEverythingFails) {
  std::string o = out(4);
  EXPECT_EQ(g_dos.commands[3].status, 0) << out(3);
  EXPECT_TRUE(has_line(o, "info status=1 version=0 recovery=0 kind=0 id=")) << o;
  EXPECT_TRUE(has_line(o, "read status=134 first=00 00 00 00 res=")) << o;  // AH=86h, carry
  EXPECT_TRUE(has_line(o, "areas 0")) << o;
  EXPECT_TRUE(has_line(o, "size 0")) << o;
  EXPECT_TRUE(has_line(o, "prepare status=134 reserve=0 before_reset=0000")) << o;
  EXPECT_TRUE(has_line(o, "erase 1")) << o;  // the routine finds no service to call
  EXPECT_TRUE(has_line(o, "program 1")) << o;
}

TEST_P(DosFlashService, FaultsOfTheProfile) {
  std::string o = out(6);
  EXPECT_EQ(g_dos.commands.at(5).status, 0) << out(5);
  EXPECT_TRUE(has_line(o, "areas 2")) << o;  // area 3 fails, and with it the rest
  EXPECT_TRUE(has_line(o, "size 100")) << o;
  EXPECT_NE(o.find("read status=1 "), std::string::npos) << o;  // the first read fails
  EXPECT_NE(o.find("read whole status=0 "), std::string::npos) << o;
  EXPECT_TRUE(has_line(o, "prepare status=5 reserve=0 before_reset=0000")) << o;
  EXPECT_TRUE(has_line(o, "routine eb 20 KVROUTIN standard")) << o;
  EXPECT_TRUE(has_line(o, "erase 1")) << o;
  EXPECT_TRUE(has_line(o, "program 1")) << o;
  EXPECT_TRUE(has_line(o, "program again 4")) << o;  // written, then reported as not verified
  EXPECT_EQ(g_dos.commands.at(7).status, 0) << out(7);
}

INSTANTIATE_TEST_SUITE_P(Dosbox, DosFlashService, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosFlashService, ::testing::Values(dos_machine::qemu));

}  // namespace

// The largest area a profile allows, 32 MiB, on DOS: FLASHSVC takes the
// profile and the area file the host made, and KORVANE.EXE saves the area
// as 512 files and verifies it against them (about 5 s in DOSBox).
TEST(DosboxFlashService, TheLargestAreaIsSavedAndVerified) {
  std::string skip = dos_machine_missing(dos_machine::dosbox);
  if (!skip.empty()) GTEST_SKIP() << "DOSBox: " << skip;
  fs::path dir = dos_test_folder("flashsvc-largest");
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / p);
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "SVCTEST.COM", dir / "SVCTEST.COM");
  fs::create_directories(dir / "BIG");
  fs::create_directories(dir / "IMG");
  const uint32_t size = 33554432;
  write_text_file(dir / "BIG" / "machine.ini", "[area 1]\ntype = 1\nsize = " + std::to_string(size) + "\nname = Big\n");
  std::string data(size, '\0');
  for (uint32_t i = 0; i < size; ++i) data[i] = (char)(i * 7 + (i >> 16));
  write_text_file(dir / "BIG" / "AREA1.BIN", data);
  // The save with its information dialog snapped, then the verify.
  std::vector<std::string> keys = {"{ENTER}", "{DOWN}", "{ENTER}", "{ENTER}"};
  for (int i = 0; i < 12; ++i) keys.push_back("{DEL}");
  for (const char* k : {"C:\\IMG\\BIG.BIO", "{ENTER}", "Big", "{SNAP}", "{ENTER}", "{UP}", "{ENTER}", "{ENTER}"})
    keys.push_back(k);
  for (int i = 0; i < 12; ++i) keys.push_back("{DEL}");
  for (const char* k : {"C:\\IMG\\BIG.BIO", "{ENTER}", "{SNAP}", "{ENTER}", "{UP}", "{ENTER}"})
    keys.push_back(k);
  write_text_file(dir / "BIG.TXT", keyfeed_script(keys));
  dos_run_result r = dos_run(dir,
                             {{"FLASHSVC.COM C:\\BIG"},
                              {"SVCTEST.COM"},
                              {"KEYFEED.COM BIG.TXT C:\\SNAPBIG.TXT"},
                              {"KORVANE.EXE"},
                              {"FLASHSVC.COM /U"}},
                             {.timeout_seconds = 180, .machine = dos_machine::dosbox});
  ASSERT_EQ(r.error, "");
  ASSERT_FALSE(r.timed_out);
  ASSERT_EQ(r.commands.size(), 5u);
  EXPECT_EQ(r.commands[0].status, 0) << r.commands[0].output;
  EXPECT_NE(r.commands[1].output.find("area 1 type=1 size=33554432 file=1 reboot=0 all=0 name=Big\n"),
            std::string::npos)
      << r.commands[1].output;
  EXPECT_EQ(r.commands[3].status, 0) << r.commands[3].output;
  std::string snaps = read_text_file(dir / "SNAPBIG.TXT");
  EXPECT_NE(snaps.find("Area Size:      33554432 "), std::string::npos) << snaps;
  EXPECT_NE(snaps.find("Number of Files:      512 "), std::string::npos) << snaps;
  EXPECT_NE(snaps.find("PASSED."), std::string::npos) << snaps;
  int files = 0;
  uint64_t bytes = 0;
  for (const auto& e : fs::directory_iterator(dir / "IMG")) {
    ++files;
    bytes += fs::file_size(e.path());
  }
  EXPECT_EQ(files, 512);
  EXPECT_EQ(bytes, size + 512u * 128u);
  // The 512th name: BIG.BJI, as the name BIG.BIO is the chain's first.
  std::string last = read_text_file(dir / "IMG" / "BIG.BJI");
  ASSERT_EQ(last.size(), 128u + 65536u);
  EXPECT_TRUE(last.substr(128) == data.substr(size - 65536));
}
