// Images saved on one machine verify on the other: the host's korvane saves a
// 3-file chain, KORVANE.EXE in DOSBox (keys from KEYFEED.COM) saves the same
// area into another chain and verifies both, and a copy of the host's chain
// with one byte changed in its second file (FAILED); then the host verifies
// the chain DOS wrote. The two chains differ only in their time stamps.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t area_size = 196608;
const char* const chain[] = {"A.BIO", "A.BI1", "A.BI2"};

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

const std::string ini = "[area 1]\ntype = 1\nsize = 196608\nname = System BIOS\n";

void make_machine(const fs::path& m) {
  fs::create_directories(m / "A");
  write_text_file(m / "machine.ini", ini);
  write_text_file(m / "AREA1.BIN", pattern(area_size, 4));
}

// Keys in KEYFEED's notation; the main menu keeps its focus and goes round.
struct keys {
  std::vector<std::string> k;
  int focus = 0;
  void main(int entry) {
    for (int i = 0; i < (entry - focus + 4) % 4; ++i) k.push_back("{DOWN}");
    k.push_back("{ENTER}");
    focus = entry;
  }
  void path(const std::string& p) {
    k.push_back("{ENTER}");  // the first area
    for (int i = 0; i < 12; ++i) k.push_back("{DEL}");
    k.push_back(p);
    k.push_back("{ENTER}");
  }
  void save(const std::string& p) {
    main(1);
    path(p);
    k.push_back("Chain");
    k.push_back("{ENTER}");
  }
  void verify(const std::string& p, bool snap = true) {
    main(0);
    path(p);
    if (snap) k.push_back("{SNAP}");
    k.push_back("{ENTER}");
  }
  std::vector<std::string> done() {
    main(3);
    return k;
  }
};

// The verdicts of the verify boxes in a snap file, in order.
std::vector<std::string> verdicts(const std::string& snaps) {
  std::vector<std::string> v;
  for (size_t pos = 0;;) {
    size_t p = snaps.find("PASSED.", pos), f = snaps.find("FAILED.", pos);
    if (p == std::string::npos && f == std::string::npos) break;
    if (p < f) {
      v.push_back("PASSED");
      pos = p + 1;
    } else {
      v.push_back("FAILED");
      pos = f + 1;
    }
  }
  return v;
}

fs::path g_dir;
dos_run_result g_dos;
host_run_result g_host_save;
enum { step_korvane = 2, step_save_count = 7, step_verify_count = 11 };

// The host's korvane on its own copy of the machine, C: = the test folder.
host_run_result host_korvane(const std::string& name, const std::vector<std::string>& keys) {
  fs::path m = g_dir / "host" / name;
  fs::remove_all(m);
  make_machine(m);
  write_text_file(m / "keys.txt", host_input_script(keys));
  return host_run(KORVANE_BIN, "KORVANE.EXE", {}, g_dir,
                  {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1",
                   "KORVANE_INPUT=" + (m / "keys.txt").string()});
}

class DosSaveVerify : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    g_dir = dos_test_folder("saveverify");
    for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
      fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, g_dir / p);
    make_machine(g_dir / "SV");
    fs::create_directories(g_dir / "HOSTIMG");
    fs::create_directories(g_dir / "DOSIMG");
    fs::create_directories(g_dir / "BADIMG");

    keys host;
    host.k.push_back("{ENTER}");
    host.save("C:\\HOSTIMG\\A.BIO");
    g_host_save = host_korvane("save", host.done());
    for (const char* f : chain) fs::copy_file(g_dir / "HOSTIMG" / f, g_dir / "BADIMG" / f);
    std::string second = read_text_file(g_dir / "BADIMG" / "A.BI1");
    if (second.size() > 128 + 30000) second[128 + 30000] ^= 0x10;
    write_text_file(g_dir / "BADIMG" / "A.BI1", second);

    keys dos;
    dos.k.push_back("{ENTER}");
    dos.save("C:\\DOSIMG\\A.BIO");
    dos.verify("C:\\HOSTIMG\\A.BIO");
    dos.verify("C:\\DOSIMG\\A.BIO");
    dos.verify("C:\\BADIMG\\A.BIO");
    write_text_file(g_dir / "SV.TXT", keyfeed_script(dos.done()));
    // Counted runs: a save and a verify with nothing else reading or writing
    // files (no snaps), between two readings of DOSIO's counts.
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "DOSIO.COM", g_dir / "DOSIO.COM");
    fs::create_directories(g_dir / "CNTIMG");
    keys counted_save;
    counted_save.k.push_back("{ENTER}");
    counted_save.save("C:\\CNTIMG\\A.BIO");
    write_text_file(g_dir / "CSAVE.TXT", keyfeed_script(counted_save.done()));
    keys counted_verify;
    counted_verify.k.push_back("{ENTER}");
    counted_verify.verify("C:\\CNTIMG\\A.BIO", false);
    write_text_file(g_dir / "CVERIFY.TXT", keyfeed_script(counted_verify.done()));
    std::vector<dos_command> commands = {
        {"FLASHSVC.COM C:\\SV"},
        {"KEYFEED.COM SV.TXT C:\\SNAPSV.TXT"},
        {"KORVANE.EXE"},  // step_korvane
        {"DOSIO.COM"},
        {"KEYFEED.COM CSAVE.TXT C:\\SNAPC1.TXT"},
        {"DOSIO.COM /R"},
        {"KORVANE.EXE"},
        {"DOSIO.COM /R"},  // step_save_count
        {"KEYFEED.COM CVERIFY.TXT C:\\SNAPC2.TXT"},
        {"DOSIO.COM /R"},
        {"KORVANE.EXE"},
        {"DOSIO.COM /R"},  // step_verify_count
        {"FLASHSVC.COM /U"},
    };
    dos_run_options options;
    options.timeout_seconds = 180;
    g_dos = dos_run(g_dir, commands, options);
  }
};

TEST_F(DosSaveVerify, EachMachineVerifiesTheOthersChain) {
  ASSERT_EQ(g_host_save.status, 0) << g_host_save.err;
  ASSERT_EQ(g_dos.error, "");
  ASSERT_FALSE(g_dos.timed_out);
  ASSERT_EQ(g_dos.commands.size(), 13u);
  EXPECT_EQ(g_dos.commands[step_korvane].status, 0) << g_dos.commands[step_korvane].output;
  // DOS: the host's chain, its own, and the changed copy.
  std::string snaps = read_text_file(g_dir / "SNAPSV.TXT");
  EXPECT_EQ(verdicts(snaps), (std::vector<std::string>{"PASSED", "PASSED", "FAILED"})) << snaps;

  // The host: the chain DOS wrote.
  keys host;
  host.k.push_back("{ENTER}");
  host.verify("C:\\DOSIMG\\A.BIO");
  host_run_result r = host_korvane("verify", host.done());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(verdicts(read_text_file(g_dir / "host" / "verify" / "screens.txt")),
            std::vector<std::string>{"PASSED"});
}

TEST_F(DosSaveVerify, BothMachinesWriteTheSameFilesButForTheTimeStamp) {
  for (const char* f : chain) {
    SCOPED_TRACE(f);
    std::string a = read_text_file(g_dir / "HOSTIMG" / f);
    std::string b = read_text_file(g_dir / "DOSIMG" / f);
    ASSERT_EQ(a.size(), 128u + 65536u);
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(a.substr(0, 64), b.substr(0, 64));
    EXPECT_EQ(a.substr(78), b.substr(78));  // the time stamp's 14 characters may differ
    EXPECT_EQ(a[66], '/');
    EXPECT_EQ(b[66], '/');
  }
}

// Reads and writes of KORVANE.EXE and FLASHSVC together for a save and a
// verify of 3 x 64 KB: at most 8 DOS calls per 64 KB of data moved.
TEST_F(DosSaveVerify, AtMostEightDosReadsOrWritesPer64KB) {
  ASSERT_EQ(g_dos.commands.size(), 13u);
  for (int step : {(int)step_save_count, (int)step_verify_count}) {
    SCOPED_TRACE(step == step_save_count ? "save" : "verify");
    unsigned long reads = 0, writes = 0;
    ASSERT_EQ(sscanf(g_dos.commands[step].output.c_str(), "reads=%lu writes=%lu", &reads, &writes),
              2)
        << g_dos.commands[step].output;
    const unsigned long pieces = area_size / 65536;
    std::printf("[ figures  ] %s of %lu x 64 KB: %lu reads, %lu writes, %.2f calls per 64 KB\n",
                step == step_save_count ? "save" : "verify", pieces, reads, writes,
                (double)(reads + writes) / (double)pieces);
    EXPECT_GT(reads + writes, 0u);
    EXPECT_LE(reads + writes, 8 * pieces);
  }
  for (const char* f : chain) {
    SCOPED_TRACE(f);
    EXPECT_EQ(read_text_file(g_dir / "CNTIMG" / f).size(), 128u + 65536u);
  }
}

}  // namespace
