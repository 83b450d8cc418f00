// KEYFEED.COM in DOSBox and on FreeDOS under QEMU: scripted keys reach a program that reads the BIOS
// keyboard, {SNAP} writes the text screen, a second run hands a new script to
// the resident copy, and a bad script is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dos_runner.h"

namespace fs = std::filesystem;

namespace {

// run_on leaves its results in these two globals, and the lambda in SetUp copies them into the
// machine's machine_run.
dos_run_result g_dos;
fs::path g_dir;

// The suite's run on one machine; g_dos and g_dir hold the current test's.
struct machine_run {
  dos_run_result dos;
  fs::path dir;
};
per_machine_run<machine_run> g_runs;

class DosKeyfeed : public ::testing::TestWithParam<dos_machine> {
 protected:
  // Both instantiations share g_dos and g_dir, so each test overwrites them with the run for its
  // own machine. If get returns null, the test is skipped with the reason it wrote to why.
  void SetUp() override {
    std::string why;
    const machine_run* r = g_runs.get(
        GetParam(), [](dos_machine m, machine_run& out) { run_on(m); out = {g_dos, g_dir}; }, &why);
    if (!r) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << why;
    g_dos = r->dos;
    g_dir = r->dir;
  }

  // The six commands run in order in one session, and tests read them by index. The third command
  // finds KEYFEED already resident and hands TWO.TXT to it. d is the machine's drive, so the snap
  // paths name this folder as the machine sees it.
  static void run_on(dos_machine m) {
    g_dir = dos_test_folder(m == dos_machine::qemu ? "keyfeed-qemu" : "keyfeed");
    const std::string d = dos_drive(m);
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "KEYFEED.COM", g_dir / "KEYFEED.COM");
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "KEYTEST.COM", g_dir / "KEYTEST.COM");
    write_text_file(g_dir / "ONE.TXT",
                    "aZ {ENTER}{TAB}{STAB}\r\n{UP}{DOWN}{LEFT}{RIGHT}{HOME}{END}{PGUP}{PGDN}"
                    "{INS}{DEL}{BKSP}{F1}{f10}{SNAP}{2100}{SPACE}!{ESC}");
    write_text_file(g_dir / "TWO.TXT", "q{SNAP}{ESC}");
    // {NOSUCH} begins at character 3, after a and b, which is the position the refusal message
    // must give.
    write_text_file(g_dir / "BAD.TXT", "ab{NOSUCH}");
    g_dos = dos_run(g_dir, {{"KEYFEED.COM ONE.TXT " + d + "\\SNAP1.TXT"},
                            {"KEYTEST.COM"},
                            {"KEYFEED.COM TWO.TXT " + d + "\\SNAP2.TXT"},
                            {"KEYTEST.COM"},
                            {"KEYFEED.COM BAD.TXT"},
                            {"KEYFEED.COM"}},
                    {.timeout_seconds = 60, .machine = m});
  }
};

INSTANTIATE_TEST_SUITE_P(Dosbox, DosKeyfeed, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosKeyfeed, ::testing::Values(dos_machine::qemu));

TEST_P(DosKeyfeed, ScriptKeysArriveInOrder) {
  ASSERT_EQ(g_dos.error, "");
  ASSERT_FALSE(g_dos.timed_out);
  EXPECT_EQ(g_dos.commands.at(0).status, 0);
  // Each word has the scan code in its high byte and the character in its low byte, e.g. 1E61 for
  // a. The script's line break and {SNAP} give no key. {f10} matches F10 in either case, and
  // {2100} arrives as the word 2100.
  EXPECT_EQ(g_dos.commands.at(1).output,
            "key 1E61\nkey 2C5A\nkey 3920\nkey 1C0D\nkey 0F09\nkey 0F00\n"
            "key 4800\nkey 5000\nkey 4B00\nkey 4D00\nkey 4700\nkey 4F00\nkey 4900\nkey 5100\n"
            "key 5200\nkey 5300\nkey 0E08\nkey 3B00\nkey 4400\nkey 2100\nkey 3920\nkey 0221\n"
            "key 011B\n");
}

TEST_P(DosKeyfeed, SnapWritesTheTextScreen) {
  std::string snap = unix_lines(read_text_file(g_dir / "SNAP1.TXT"));
  EXPECT_EQ(snap.rfind("=== SNAP 01\n", 0), 0u) << snap;
  EXPECT_NE(snap.find("KEYTEST SCREEN"), std::string::npos) << snap;
  size_t lines = 0;
  for (char c : snap) lines += c == '\n';
  EXPECT_EQ(lines, 26u);  // the heading and 25 rows
}

TEST_P(DosKeyfeed, SecondRunHandsOverANewScript) {
  EXPECT_NE(g_dos.commands.at(2).output.find("handed to the resident"), std::string::npos)
      << g_dos.commands.at(2).output;
  // Only q (1071) and ESC arrive, not the rest of ONE.TXT, so the resident copy played the new
  // script.
  EXPECT_EQ(g_dos.commands.at(3).output, "key 1071\nkey 011B\n");
  EXPECT_NE(read_text_file(g_dir / "SNAP2.TXT").find("=== SNAP 01"), std::string::npos);
}

TEST_P(DosKeyfeed, BadScriptAndUsageAreRefused) {
  EXPECT_EQ(g_dos.commands.at(4).status, 2);
  EXPECT_NE(g_dos.commands.at(4).output.find("unknown key name at character 3"), std::string::npos)
      << g_dos.commands.at(4).output;
  // KEYFEED with no arguments exits with the same status 2 as a bad script.
  EXPECT_EQ(g_dos.commands.at(5).status, 2);
  EXPECT_NE(g_dos.commands.at(5).output.find("Usage: KEYFEED"), std::string::npos);
}

}  // namespace
