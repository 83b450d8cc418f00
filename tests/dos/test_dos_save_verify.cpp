// Images saved on one machine verify on the other: the host's korvane saves a
// 3-file chain, KORVANE.EXE on DOS (keys from KEYFEED.COM) saves the same
// area into another chain and verifies both, and a copy of the host's chain
// with one byte changed in its second file (FAILED); then the host verifies
// the chain DOS wrote. The two chains differ only in their time stamps.
// DOSIO.COM counts the DOS reads and writes of a save and a verify, those of
// KORVANE.EXE and FLASHSVC together.
//
// On DOSBox and on FreeDOS under QEMU. QEMU's diskette holds the whole test
// folder (about 1.3 MB free), so its area is smaller: 132 KB, still a chain
// of 3 files, the last one short (4 KB). The host's machine folders lie
// beside the DOS folder, never in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t piece = 65536;
const char* const chain[] = {"A.BIO", "A.BI1", "A.BI2"};

uint32_t area_size(dos_machine m) { return m == dos_machine::qemu ? 2 * piece + 4096 : 3 * piece; }

// The data bytes the chain's file `i` holds.
uint32_t piece_size(uint32_t size, int i) {
  uint32_t rest = size - (uint32_t)i * piece;
  return rest < piece ? rest : piece;
}

std::string pattern(uint32_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (uint32_t i = 0; i < size; ++i) s[i] = (char)((i * (seed * 2 + 5) + (i >> 8) + seed) & 0xFF);
  return s;
}

void make_machine(const fs::path& m, uint32_t size) {
  fs::create_directories(m / "A");
  write_text_file(m / "machine.ini", "[area 1]\ntype = 1\nsize = " + std::to_string(size) +
                                         "\nname = System BIOS\n");
  write_text_file(m / "AREA1.BIN", pattern(size, 4));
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

enum { step_korvane = 2, step_save_count = 7, step_verify_count = 11 };

// The suite's run on one machine.
struct machine_run {
  uint32_t size = 0;
  fs::path dir;       // the DOS machine's folder
  fs::path host_dir;  // the host's machine folders
  dos_run_result dos;
  host_run_result host_save;
};
per_machine_run<machine_run> g_runs;

// The host's korvane on its own copy of the machine; its C: is the DOS
// machine's folder, so the host's chains are where DOS reads them.
host_run_result host_korvane(const machine_run& r, const std::string& name,
                             const std::vector<std::string>& keys) {
  fs::path m = r.host_dir / name;
  fs::remove_all(m);
  make_machine(m, r.size);
  write_text_file(m / "keys.txt", host_input_script(keys));
  return host_run(KORVANE_BIN, "KORVANE.EXE", {}, r.dir,
                  {"KORVANE_MACHINE=" + m.string(), "KORVANE_FAST_TIME=1",
                   "KORVANE_INPUT=" + (m / "keys.txt").string()});
}

void run_on(dos_machine machine, machine_run& r) {
  const bool qemu = machine == dos_machine::qemu;
  const std::string d = dos_drive(machine);
  r.size = area_size(machine);
  r.dir = dos_test_folder(qemu ? "saveverify-qemu" : "saveverify");
  r.host_dir = dos_test_folder(qemu ? "saveverify-qemu-host" : "saveverify-host");
  const fs::path& dir = r.dir;
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / p);
  make_machine(dir / "SV", r.size);
  fs::create_directories(dir / "HOSTIMG");
  fs::create_directories(dir / "DOSIMG");
  fs::create_directories(dir / "BADIMG");

  keys host;
  host.k.push_back("{ENTER}");
  host.save("C:\\HOSTIMG\\A.BIO");
  r.host_save = host_korvane(r, "save", host.done());
  for (const char* f : chain) fs::copy_file(dir / "HOSTIMG" / f, dir / "BADIMG" / f);
  std::string second = read_text_file(dir / "BADIMG" / "A.BI1");
  if (second.size() > 128 + 30000) second[128 + 30000] ^= 0x10;
  write_text_file(dir / "BADIMG" / "A.BI1", second);

  keys dos;
  dos.k.push_back("{ENTER}");
  dos.save(d + "\\DOSIMG\\A.BIO");
  dos.verify(d + "\\HOSTIMG\\A.BIO");
  dos.verify(d + "\\DOSIMG\\A.BIO");
  dos.verify(d + "\\BADIMG\\A.BIO");
  write_text_file(dir / "SV.TXT", keyfeed_script(dos.done()));
  // Counted runs: a save and a verify with nothing else reading or writing
  // files (no snaps), between two readings of DOSIO's counts.
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "DOSIO.COM", dir / "DOSIO.COM");
  fs::create_directories(dir / "CNTIMG");
  keys counted_save;
  counted_save.k.push_back("{ENTER}");
  counted_save.save(d + "\\CNTIMG\\A.BIO");
  write_text_file(dir / "CSAVE.TXT", keyfeed_script(counted_save.done()));
  keys counted_verify;
  counted_verify.k.push_back("{ENTER}");
  counted_verify.verify(d + "\\CNTIMG\\A.BIO", false);
  write_text_file(dir / "CVERIFY.TXT", keyfeed_script(counted_verify.done()));
  std::vector<dos_command> commands = {
      {"FLASHSVC.COM " + d + "\\SV"},
      {"KEYFEED.COM SV.TXT " + d + "\\SNAPSV.TXT"},
      {"KORVANE.EXE"},  // step_korvane
      {"DOSIO.COM"},
      {"KEYFEED.COM CSAVE.TXT " + d + "\\SNAPC1.TXT"},
      {"DOSIO.COM /R"},
      {"KORVANE.EXE"},
      {"DOSIO.COM /R"},  // step_save_count
      {"KEYFEED.COM CVERIFY.TXT " + d + "\\SNAPC2.TXT"},
      {"DOSIO.COM /R"},
      {"KORVANE.EXE"},
      {"DOSIO.COM /R"},  // step_verify_count
      {"FLASHSVC.COM /U"},
  };
  r.dos = dos_run(dir, commands, {.timeout_seconds = 180, .machine = machine});
}

class DosSaveVerify : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string why;
    run_ = g_runs.get(GetParam(), run_on, &why);
    if (!run_) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << why;
  }
  const machine_run* run_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Dosbox, DosSaveVerify, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosSaveVerify, ::testing::Values(dos_machine::qemu));

TEST_P(DosSaveVerify, EachMachineVerifiesTheOthersChain) {
  const machine_run& r = *run_;
  ASSERT_EQ(r.host_save.status, 0) << r.host_save.err;
  ASSERT_EQ(r.dos.error, "");
  ASSERT_FALSE(r.dos.timed_out);
  ASSERT_EQ(r.dos.commands.size(), 13u);
  EXPECT_EQ(r.dos.commands[step_korvane].status, 0) << r.dos.commands[step_korvane].output;
  // DOS: the host's chain, its own, and the changed copy.
  std::string snaps = read_text_file(r.dir / "SNAPSV.TXT");
  EXPECT_EQ(verdicts(snaps), (std::vector<std::string>{"PASSED", "PASSED", "FAILED"})) << snaps;

  // The host: the chain DOS wrote.
  keys host;
  host.k.push_back("{ENTER}");
  host.verify("C:\\DOSIMG\\A.BIO");
  host_run_result v = host_korvane(r, "verify", host.done());
  EXPECT_EQ(v.status, 0) << v.err;
  EXPECT_EQ(verdicts(read_text_file(r.host_dir / "verify" / "screens.txt")),
            std::vector<std::string>{"PASSED"});
}

TEST_P(DosSaveVerify, BothMachinesWriteTheSameFilesButForTheTimeStamp) {
  const machine_run& r = *run_;
  for (int i = 0; i < 3; ++i) {
    const char* f = chain[i];
    SCOPED_TRACE(f);
    std::string a = read_text_file(r.dir / "HOSTIMG" / f);
    std::string b = read_text_file(r.dir / "DOSIMG" / f);
    ASSERT_EQ(a.size(), 128u + piece_size(r.size, i));
    ASSERT_EQ(b.size(), a.size());
    EXPECT_EQ(a.substr(0, 64), b.substr(0, 64));
    EXPECT_EQ(a.substr(78), b.substr(78));  // the time stamp's 14 characters may differ
    EXPECT_EQ(a[66], '/');
    EXPECT_EQ(b[66], '/');
  }
}

// Reads and writes of KORVANE.EXE and FLASHSVC together for a save and a
// verify of a 3-file chain: at most 8 DOS calls per file, that is per 64 KB
// of data moved (a file holds one 64 KB piece at most).
TEST_P(DosSaveVerify, AtMostEightDosReadsOrWritesPer64KB) {
  const machine_run& r = *run_;
  ASSERT_EQ(r.dos.commands.size(), 13u);
  const unsigned long files = (r.size + piece - 1) / piece;
  for (int step : {(int)step_save_count, (int)step_verify_count}) {
    SCOPED_TRACE(step == step_save_count ? "save" : "verify");
    unsigned long reads = 0, writes = 0;
    ASSERT_EQ(sscanf(r.dos.commands[step].output.c_str(), "reads=%lu writes=%lu", &reads, &writes),
              2)
        << r.dos.commands[step].output;
    std::printf("[ figures  ] %s: %s of %lu files (%lu KB): %lu reads, %lu writes, "
                "%.2f calls per file\n",
                dos_machine_name(GetParam()), step == step_save_count ? "save" : "verify", files,
                (unsigned long)r.size / 1024, reads, writes,
                (double)(reads + writes) / (double)files);
    // Both programs' calls are seen: a save reads each piece of the area
    // (FLASHSVC) and writes each file (KORVANE.EXE); a verify reads each file
    // and each piece of the area.
    if (step == step_save_count) {
      EXPECT_GE(reads, files);
      EXPECT_GE(writes, files);
    } else {
      EXPECT_GE(reads, 2 * files);
    }
    EXPECT_LE(reads + writes, 8 * files);
  }
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(chain[i]);
    EXPECT_EQ(read_text_file(r.dir / "CNTIMG" / chain[i]).size(), 128u + piece_size(r.size, i));
  }
}

}  // namespace
