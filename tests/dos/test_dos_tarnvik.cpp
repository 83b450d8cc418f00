// TARNVIK.EXE in DOSBox and on FreeDOS under QEMU prints the same text (line ends aside) and exits
// with the same status as the host's tarnvik, for headers of every kind and
// for every failure row.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/area_image.h"
#include "dos_runner.h"
#include "host_run.h"
#include "platform/host/console_writer.h"

namespace fs = std::filesystem;

namespace {

// Starts from an all-zero header, so every field not set here and any padding is zero. It
// describes a first, non-final file of a chain: area type 1, a 0x20000-byte logical area, 0x10000
// bytes of data from address 0, the keyword "FLASH" and a named next file.
area_image base_header() {
  area_image h;
  memset(&h, 0, sizeof h);
  strcpy(h.image_title, "Demo BIOS 1.02");
  h.bios_info_data.logical_area_type = 1;
  h.bios_info_data.logical_area_size = 0x20000;
  h.bios_info_data.file_indicator = 1;
  h.bios_info_data.reboot_required = 1;
  strcpy(h.bios_info_data.log_area_str, "System BIOS");
  strcpy(h.time_stamp, "12/13/26-15:04");
  h.start_addr = 0;
  h.file_data_len = 0x10000;
  h.log_area_type = 1;
  h.last_file_ind = 0;
  strcpy(h.flash_keyword, "FLASH");
  strcpy(h.next_file, "DEMO0001.BIO");
  return h;
}

// Returns the header's raw bytes. By default that is the whole struct; a smaller `n` keeps only
// the first `n` bytes, which is how SHORT.BIO gets its 60-byte header.
std::string bytes_of(const area_image& h, size_t n = sizeof(area_image)) {
  return std::string(reinterpret_cast<const char*>(&h), n);
}

struct tarnvik_case {
  const char* name;       // test name
  std::string args;       // DOS command-line arguments
  std::string host_args;  // the host's, when the DOS line quotes ("" = the same)
};

// `run_on` fills these globals. SetUp then copies the stored run back into them, so after the
// other machine's run they again hold this machine's cases, results and folder.
std::vector<tarnvik_case> g_cases;
dos_run_result g_dos;
fs::path g_dir;

// The suite's run on one machine; g_cases, g_dos and g_dir hold the current test's.
struct machine_run {
  std::vector<tarnvik_case> cases;
  dos_run_result dos;
  fs::path dir;
};
per_machine_run<machine_run> g_runs;

class DosTarnvik : public ::testing::TestWithParam<dos_machine> {
 protected:
  void SetUp() override {
    std::string why;
    // The lambda runs `run_on` to fill the globals, then copies them into the per-machine record
    // that `get` returns.
    const machine_run* r = g_runs.get(
        GetParam(),
        [](dos_machine m, machine_run& out) { run_on(m); out = {g_cases, g_dos, g_dir}; }, &why);
    if (!r) GTEST_SKIP() << dos_machine_name(GetParam()) << ": " << why;
    g_cases = r->cases;
    g_dos = r->dos;
    g_dir = r->dir;
  }

  // Writes one fixture file per header kind, then makes a single DOS run with one TARNVIK command
  // per case. The commands follow `g_cases` order, so `commands[i]` is the result of `g_cases[i]`.
  static void run_on(dos_machine m) {
    g_dir = dos_test_folder(m == dos_machine::qemu ? "tarnvik-qemu" : "tarnvik");
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "TARNVIK.EXE", g_dir / "TARNVIK.EXE");

    area_image full = base_header();
    // The last file of a chain: its flag is 0xFF, it names no next file, it carries a reserved
    // string, and 64 data bytes follow the header.
    full.last_file_ind = 0xFF;
    memset(full.next_file, 0, sizeof full.next_file);
    strcpy(full.bios_res_str, "OVERRIDE");
    write_text_file(g_dir / "FULL.BIO", bytes_of(full) + std::string(64, 'x'));

    area_image chain = base_header();  // a middle file of a chain, every flag off
    chain.bios_info_data.file_indicator = 0;
    chain.bios_info_data.reboot_required = 0;
    chain.bios_info_data.update_load_all = 0;
    chain.start_addr = 0x10000;
    write_text_file(g_dir / "CHAIN.BIO", bytes_of(chain));

    area_image approved = base_header();
    approved.bios_info_data.update_load_all = 1;
    // Stores the factory checksum by indexing `time_stamp` from 64 bytes before
    // `factory_checksum_offset`. The sum is taken after `update_load_all` is set, so it covers the
    // final bytes.
    approved.time_stamp[factory_checksum_offset - 64] = (char)CalcFactoryCheckSum(&approved);
    write_text_file(g_dir / "APPROVED.BIO", bytes_of(approved));

    area_image wrong = approved;  // checksum off by one: no approval line
    wrong.time_stamp[15] = (char)(wrong.time_stamp[15] + 1);
    write_text_file(g_dir / "WRONGSUM.BIO", bytes_of(wrong));

    area_image zero = base_header();  // sum 0 over the other bytes: the substitute
    // Clears the checksum byte, then makes the 128 bytes sum to 0 mod 256. It does this by
    // lowering the last byte by the running sum. Example: with a sum of 0x37 and a last byte of 0,
    // the byte becomes 0xC9 and the total becomes 0. The checksum of that image is then written.
    uint8_t* b = reinterpret_cast<uint8_t*>(&zero);
    b[factory_checksum_offset] = 0;
    uint8_t sum = 0;
    for (int i = 0; i < 128; ++i) sum = (uint8_t)(sum + b[i]);
    b[127] = (uint8_t)(b[127] - sum);  // last byte of bios_res_str, after its zero
    b[factory_checksum_offset] = CalcFactoryCheckSum(&zero);
    write_text_file(g_dir / "SUBST.BIO", bytes_of(zero));

    area_image wide = base_header();  // strings filling their fields, high characters, big values
    // Fills the fields with no terminating zero. The 0xB1 bytes lie outside printable ASCII, so
    // `as_host_prints` turns them into code page 437 glyphs before the comparison.
    memset(wide.image_title, 0xB1, sizeof wide.image_title);
    memset(wide.bios_info_data.log_area_str, 'N', sizeof wide.bios_info_data.log_area_str);
    wide.bios_info_data.logical_area_type = 255;
    wide.bios_info_data.logical_area_size = 0xFFFFFFFFu;
    wide.start_addr = 0xFFFF0000u;
    wide.file_data_len = 0x80000000u;
    wide.log_area_type = 200;
    memset(wide.next_file, 'Z', sizeof wide.next_file);
    memset(wide.bios_res_str, 'R', sizeof wide.bios_res_str);
    write_text_file(g_dir / "WIDE.USR", bytes_of(wide));

    area_image nokey = base_header();
    strcpy(nokey.flash_keyword, "FLAS");
    write_text_file(g_dir / "NOKEY.BIO", bytes_of(nokey));
    // SHORT.BIO holds only part of a header and EMPTY.BIO holds no bytes at all. Both go down
    // failure paths.
    write_text_file(g_dir / "SHORT.BIO", bytes_of(base_header(), 60));
    write_text_file(g_dir / "EMPTY.BIO", "");
    area_image lower = base_header();  // the keyword compares the first five characters
    strcpy(lower.flash_keyword, "flash");
    write_text_file(g_dir / "LOWER.BIO", bytes_of(lower));
    fs::create_directories(g_dir / "SUBDIR");
    write_text_file(g_dir / "SUBDIR" / "INNER.BIO", bytes_of(full));

    // Only DrivePath and Quoted give separate host arguments. The host reaches the test folder as
    // C:, and `split_args` passes quote marks through unchanged.
    g_cases = {{"Full", "FULL.BIO"},          {"Chain", "CHAIN.BIO"},
               {"Approved", "APPROVED.BIO"},  {"WrongSum", "WRONGSUM.BIO"},
               {"Substitute", "SUBST.BIO"},   {"WideFields", "WIDE.USR"},
               {"NoKeyword", "NOKEY.BIO"},    {"ShortFile", "SHORT.BIO"},
               {"EmptyFile", "EMPTY.BIO"},    {"LowerKeyword", "LOWER.BIO"},
               {"Missing", "MISSING.BIO"},    {"Directory", "SUBDIR"},
               {"NoArgument", ""},            {"HelpWord", "help"},
               {"Question", "?"},             {"UpperH", "Hx FULL.BIO"},
               {"ExtraArguments", "FULL.BIO more args"},
               {"InFolder", "SUBDIR\\INNER.BIO"},
               {"DrivePath", dos_drive(m) + "\\SUBDIR\\INNER.BIO", "C:\\SUBDIR\\INNER.BIO"},
               {"Quoted", "\"FULL.BIO\" x", "FULL.BIO x"}};
    std::vector<dos_command> commands;
    // With empty args, the NoArgument case sends "TARNVIK.EXE " with a trailing space.
    for (const auto& c : g_cases) commands.push_back({"TARNVIK.EXE " + c.args});
    g_dos = dos_run(g_dir, commands, {.timeout_seconds = 90, .machine = m});
  }
};

INSTANTIATE_TEST_SUITE_P(Dosbox, DosTarnvik, ::testing::Values(dos_machine::dosbox));
INSTANTIATE_TEST_SUITE_P(Qemu, DosTarnvik, ::testing::Values(dos_machine::qemu));

// Splits on runs of spaces and handles no quotes. For example, " FULL.BIO  more" gives
// {"FULL.BIO", "more"}, and an empty or all-space string gives no arguments.
std::vector<std::string> split_args(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// What the host's tarnvik prints for the bytes the DOS one wrote: on Linux
// the program's file has no ".exe", and the header's own bytes outside
// printable ASCII show as their code page 437 glyphs in UTF-8 (the fixtures
// hold no tab or line end inside a field).
std::string as_host_prints(std::string dos) {
  const std::string exe = "Usage: tarnvik.exe";
  // Only the first "Usage: tarnvik.exe" is rewritten. Other text keeps its ".exe".
  if (size_t at = dos.find(exe); at != std::string::npos) dos.replace(at, exe.size(), "Usage: tarnvik");
  std::string out;
  for (unsigned char c : dos) {
    // Newline, tab and printable ASCII pass through unchanged. Every other byte, control
    // characters included, is replaced by the UTF-8 bytes that `cp437_utf8` writes into `glyph`,
    // using the count it returns.
    if (c == '\n' || c == '\t' || (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
      continue;
    }
    char glyph[4];
    out.append(glyph, static_cast<size_t>(cp437_utf8(c, glyph)));
  }
  return out;
}

TEST_P(DosTarnvik, SameOutputAndStatusAsTheHost) {
  ASSERT_EQ(g_dos.error, "");
  ASSERT_FALSE(g_dos.timed_out) << dos_machine_name(GetParam()) << " did not finish";
  ASSERT_EQ(g_dos.commands.size(), g_cases.size());
  for (size_t i = 0; i < g_cases.size(); ++i) {
    SCOPED_TRACE(g_cases[i].name);
    // An empty `host_args` means the host gets the same arguments as DOS.
    const std::string& args = g_cases[i].host_args.empty() ? g_cases[i].args : g_cases[i].host_args;
    host_run_result host =
        host_run(TARNVIK_BIN, "TARNVIK.EXE", split_args(args), g_dir, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(as_host_prints(g_dos.commands[i].output), host.out);
    EXPECT_EQ(g_dos.commands[i].status, host.status);
    // Guards against both sides printing nothing, which would make the output comparison pass
    // vacuously.
    EXPECT_FALSE(host.out.empty());
  }
}

TEST_P(DosTarnvik, TheFailureRowsSayWhatTheyShould) {
  // Looks a case up by name. An unknown name returns an empty result, so the expectations below
  // fail instead of indexing out of range.
  auto out = [](const char* name) {
    for (size_t i = 0; i < g_cases.size(); ++i)
      if (!strcmp(g_cases[i].name, name)) return g_dos.commands[i];
    return dos_command_result{};
  };
  const std::string banner = "TARNVIK (Show FLASH Data Image Header -- Release 1.1)\n";
  EXPECT_EQ(out("NoArgument").output, banner + "Usage: tarnvik.exe <image name>\n");
  EXPECT_EQ(out("NoArgument").status, 1);
  // The word "help" must produce exactly the usage text of the no-argument case.
  EXPECT_EQ(out("HelpWord").output, out("NoArgument").output);
  EXPECT_EQ(out("Missing").output, banner + "File not found\n");
  EXPECT_EQ(out("Missing").status, 1);
  EXPECT_EQ(out("NoKeyword").output, banner + "Invalid FLASH Data Image\n");
  EXPECT_EQ(out("ShortFile").output, banner + "Invalid FLASH Data Image\n");
  EXPECT_EQ(out("ShortFile").status, 1);
  // The approval line must come after two blank lines, not merely appear somewhere in the output.
  EXPECT_NE(out("Approved").output.find("\n\n\n** APPROVED FOR MANUFACTURING **\n"), std::string::npos);
  EXPECT_NE(out("Substitute").output.find("** APPROVED FOR MANUFACTURING **"), std::string::npos);
  // A one-byte change to the checksummed header must drop the approval line entirely.
  EXPECT_EQ(out("WrongSum").output.find("APPROVED"), std::string::npos);
  // Checks that the largest 32-bit size prints as lowercase hexadecimal without truncation.
  EXPECT_NE(out("WideFields").output.find("\tLogical Area Size: 0xffffffff\n"), std::string::npos);
  EXPECT_EQ(out("Full").status, 0);
}

}  // namespace
