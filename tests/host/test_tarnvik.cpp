// tarnvik as a whole program: its exact output and exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "test_support.h"

namespace {

using kvtest::run_program;

// Every run, whether it succeeds or fails, starts with this line, so each expected output below is
// built from it.
const char banner[] = "tarnvik (Show FLASH Data Image Header -- Release 1.1)\n";

kvtest::run_result tarnvik(const kvtest::temp_dir& dir, std::vector<std::string> args) {
  return run_program(TARNVIK_BIN, args, dir.path());
}

TEST(Tarnvik, HelpAndMissingArgumentPrintTheSameTwoLines) {
  kvtest::temp_dir dir;
  const std::string help = std::string(banner) + "Usage: tarnvik <image name>\n";
  // The empty list stands for a missing argument, and help, ? and H are help words; each of the
  // four prints the same usage and exits with status 1.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"help"}, {"?"}, {"H"}}) {
    auto r = tarnvik(dir, args);
    EXPECT_EQ(r.out, help);
    EXPECT_EQ(r.status, 1);
  }
}

TEST(Tarnvik, LinuxHelpOptionsShowTheUsageAndOtherDashNamesAreFiles) {
  kvtest::temp_dir dir;
  const std::string help = std::string(banner) + "Usage: tarnvik <image name>\n";
  for (const char* arg : {"--help", "-h", "-?"}) {
    auto r = tarnvik(dir, {arg});
    EXPECT_EQ(r.out, help) << arg;
    EXPECT_EQ(r.status, 1) << arg;
  }
  // Only the whole help words are translated: "--helps" is a file name.
  auto r = tarnvik(dir, {"--helps"});
  EXPECT_EQ(r.out, std::string(banner) + "File not found\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Tarnvik, FailureRows) {
  kvtest::temp_dir dir;
  area_image good = kvtest::make_header("T", 1, 0x10000, 0, 0x10000, true);
  area_image no_keyword = good;
  // The keyword field is cleared first so that only the fifth letter differs from FLASH and
  // nothing else of the old keyword remains.
  std::memset(no_keyword.flash_keyword, 0, sizeof no_keyword.flash_keyword);
  std::memcpy(no_keyword.flash_keyword, "FLASX", 5);
  kvtest::write_file(dir / "nokey.bio", kvtest::header_bytes(no_keyword));
  kvtest::write_file(dir / "short.bio", std::string(50, 'x'));
  // Short, yet with the keyword where a header keeps it: still not an image.
  kvtest::write_file(dir / "cut.bio", kvtest::header_bytes(good).substr(0, 100));
  kvtest::write_file(dir / "empty.bio", "");
  std::filesystem::create_directory(dir / "adir");
  kvtest::write_file(dir / "locked.bio", kvtest::header_bytes(good));
  // Mode 0 removes every permission bit, so opening fails for a user other than root while the
  // file still exists.
  chmod((dir / "locked.bio").c_str(), 0);
  bool can_lock = geteuid() != 0;  // root reads whatever the mode says

  // In these rows, a folder, a missing file and a DOS drive path all report File not found. A file
  // that opens but has no complete header with the keyword reports Invalid FLASH Data Image. Every
  // row exits with status 1.
  struct Case { const char* arg; const char* tail; } cases[] = {
      {"missing.bio", "File not found\n"},
      {"adir", "File not found\n"},
      {"nokey.bio", "Invalid FLASH Data Image\n"},
      {"short.bio", "Invalid FLASH Data Image\n"},
      {"cut.bio", "Invalid FLASH Data Image\n"},
      {"empty.bio", "Invalid FLASH Data Image\n"},
      {"Q:\\X.BIO", "File not found\n"},
  };
  for (const auto& c : cases) {
    auto r = tarnvik(dir, {c.arg});
    EXPECT_EQ(r.out, std::string(banner) + c.tail) << c.arg;
    EXPECT_EQ(r.status, 1) << c.arg;
  }
  // Under root the row is skipped rather than failed, because the read would succeed.
  if (can_lock) {
    auto r = tarnvik(dir, {"locked.bio"});
    EXPECT_EQ(r.out, std::string(banner) + "File not found\n");
    EXPECT_EQ(r.status, 1);
  }
}

// The expected text for make_header's fields: the sizes print as lowercase hex with 0x,
// file_indicator 1 prints TRUE, last false prints FALSE, and the reserved string is empty because
// make_header zeroes it.
const char saved_listing[] =
    "Image Title: Demo BIOS\n"
    "BIOS INFO\n"
    "\tLogical Area Type: 1\n"
    "\tLogical Area Size: 0x30000\n"
    "\tLoad From File --- : TRUE\n"
    "\tReboot Required -- : FALSE\n"
    "\tUpdate All Of Image: FALSE\n"
    "\tLogical Area String: System BIOS\n"
    "Time Stamp --------- : 12/13/26-10:30\n"
    "This File Start Addr : 0x10000\n"
    "This File Data Length: 0x10000\n"
    "Logical Area Type -- : 1\n"
    "Last File in Chain   : FALSE\n"
    "FLASH keyword ------ : FLASH\n"
    "Next File Name ----- : DEMO.BI2\n"
    "BIOS Reserved String : \n";

TEST(Tarnvik, PrintsEveryFieldOfASavedImageWithoutApproval) {
  kvtest::temp_dir dir;
  area_image h = kvtest::make_header("Demo BIOS", 1, 0x30000, 0x10000, 0x10000, false, "DEMO.BI2");
  // The data behind the header is never read.
  kvtest::write_file(dir / "DEMO.BI1", kvtest::header_bytes(h) + std::string(0x10000, '\x5a'));
  // DOS names match whatever the case.
  auto r = tarnvik(dir, {"demo.bi1"});
  EXPECT_EQ(r.out, std::string(banner) + saved_listing);
  EXPECT_EQ(r.status, 0);
}

TEST(Tarnvik, ApprovalLineWhenByte79MatchesTheChecksum) {
  kvtest::temp_dir dir;
  area_image h = kvtest::make_header("Demo BIOS", 1, 0x30000, 0x10000, 0x10000, false, "DEMO.BI2");
  // Byte 79 of the header gets the checksum computed over the header as it stood. The listing is
  // unchanged and only the approval line is appended.
  reinterpret_cast<uint8_t*>(&h)[79] = CalcFactoryCheckSum(&h);
  kvtest::write_file(dir / "approved.bio", kvtest::header_bytes(h));
  auto r = tarnvik(dir, {"APPROVED.BIO"});
  EXPECT_EQ(r.out, std::string(banner) + saved_listing + "\n\n** APPROVED FOR MANUFACTURING **\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Tarnvik, FullWidthStringsAreCutAtTheirFieldAndBytesPrintUnsigned) {
  kvtest::temp_dir dir;
  // Values with the top bit set test unsigned printing. Type 0xC8 prints 200 and 0xFE prints 254,
  // not negative numbers, and 0xFFFFFFF0 prints as full 32-bit hex.
  area_image h = kvtest::make_header("", 0xC8, 0xFFFFFFF0u, 0xFFFF0000u, 0x10, true);
  // Each string field is filled to its full width with no terminator, so the listing must stop at
  // the field's size: 32 T, 24 L, 16 N and 16 R in the expected text.
  std::memset(h.image_title, 'T', sizeof h.image_title);
  std::memset(h.bios_info_data.log_area_str, 'L', sizeof h.bios_info_data.log_area_str);
  std::memset(h.next_file, 'N', sizeof h.next_file);
  std::memset(h.bios_res_str, 'R', sizeof h.bios_res_str);
  h.bios_info_data.reboot_required = 1;
  // A value of 2 still prints TRUE, as the expected text shows for Update All Of Image.
  h.bios_info_data.update_load_all = 2;
  h.log_area_type = 0xFE;
  kvtest::write_file(dir / "wide.bio", kvtest::header_bytes(h));
  std::string path = (dir / "wide.bio").string();  // a host path works as well
  auto r = tarnvik(dir, {path});
  std::string expected = std::string(banner) +
      "Image Title: " + std::string(32, 'T') + "\n"
      "BIOS INFO\n\tLogical Area Type: 200\n\tLogical Area Size: 0xfffffff0\n"
      "\tLoad From File --- : TRUE\n\tReboot Required -- : TRUE\n\tUpdate All Of Image: TRUE\n"
      "\tLogical Area String: " + std::string(24, 'L') + "\n"
      "Time Stamp --------- : 12/13/26-10:30\n"
      "This File Start Addr : 0xffff0000\nThis File Data Length: 0x10\n"
      "Logical Area Type -- : 254\nLast File in Chain   : TRUE\n"
      "FLASH keyword ------ : FLASH\n"
      "Next File Name ----- : " + std::string(16, 'N') + "\n"
      "BIOS Reserved String : " + std::string(16, 'R') + "\n";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
}

// A header's strings are outside input: escape sequences, bells and line
// ends in them show as the PC's characters and never reach the terminal as
// controls; in a locale without UTF-8 each byte has a plain ASCII stand-in.
TEST(Tarnvik, ControlBytesInHeaderStringsShowAsCodePageSymbols) {
  kvtest::temp_dir dir;
  area_image h = kvtest::make_header("", 1, 0x10000, 0, 0x10000, true);
  // The title mixes terminal escape sequences, a bell, a carriage return and bytes above 7Fh.
  // Copying sizeof title - 1 bytes leaves out the terminator, and the zeroed rest of the field
  // ends the string.
  const char title[] = "\x1b]0;owned\x07\x1b[2J\r\x82t\xe9";
  std::memcpy(h.image_title, title, sizeof title - 1);
  kvtest::write_file(dir / "ctl.bio", kvtest::header_bytes(h));
  struct Case { const char* locale; std::string title; } cases[] = {
      // <- ] 0 ; owned bullet <- [ 2 J musical-note e-acute t Theta
      {"LC_ALL=C.UTF-8", "\u2190]0;owned\u2022\u2190[2J\u266a\u00e9t\u0398"},
      {"LC_ALL=C", "<]0;owned.<[2J??t?"},
  };
  for (const auto& c : cases) {
    // The locale goes in as an extra environment entry, so the same file is listed once with UTF-8
    // output and once with ASCII output.
    auto r = run_program(TARNVIK_BIN, {"ctl.bio"}, dir.path(), {c.locale});
    EXPECT_EQ(r.status, 0) << c.locale;
    auto line = r.out.find("Image Title: ");
    ASSERT_NE(line, std::string::npos) << c.locale;
    // 13 is the length of "Image Title: ", so the compared text is the title up to the end of its
    // line.
    EXPECT_EQ(r.out.substr(line + 13, r.out.find('\n', line) - line - 13), c.title) << c.locale;
    // No bell, escape or carriage return may appear anywhere in the output, not only in the title
    // line.
    EXPECT_EQ(r.out.find_first_of("\x07\x1b\r"), std::string::npos) << c.locale;
  }
}

}  // namespace
