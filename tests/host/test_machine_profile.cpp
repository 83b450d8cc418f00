// The machine profile parser that the virtual PC and FLASHSVC.COM share:
// values, errors, the form DOS opens, area names in UTF-8.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "common/cp437.h"
#include "common/machine_profile.h"

namespace {

// "" or the error; `text` is copied, as the parser works in place.
std::string parse(const std::string& text, machine_profile* p, machine_contents_rule rule = nullptr) {
  // machine_profile_parse writes into the buffer it is given, so each call parses a private copy;
  // "m.ini" is the file name that opens every error message.
  std::string work = text;
  char error[512] = "";
  int r = machine_profile_parse(&work[0], work.size(), "m.ini", rule, p, error, sizeof error);
  // Checks that the return value and the message agree: zero exactly when the error buffer is
  // still empty, nonzero exactly when it holds text.
  EXPECT_EQ(r == 0, error[0] == 0) << error;
  return error;
}

// Fails the test on any error but still returns whatever the parser filled in.
machine_profile parse_ok(const std::string& text) {
  machine_profile p;
  EXPECT_EQ(parse(text, &p), "") << text;
  return p;
}

std::string area_name(const profile_area& a) {
  // log_area_str is a fixed array that a full-length name fills without a NUL, so strnlen is
  // bounded by its size; a 24-character name therefore reads as exactly 24 bytes.
  return std::string(a.info.log_area_str, strnlen(a.info.log_area_str, sizeof a.info.log_area_str));
}

TEST(MachineProfile, DefaultsWhenEmpty) {
  machine_profile p = parse_ok("");
  EXPECT_EQ(p.present, 1);
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.version, 2);
  EXPECT_EQ(std::string(p.system_id, 4), "DEMO");
  EXPECT_EQ(p.id_kind, 1);
  EXPECT_EQ(p.display, display_vga);
  EXPECT_EQ(p.floppies, 1);
  EXPECT_EQ(p.memory_kb, 460);
  EXPECT_EQ(p.area_count, 0);
  // These four fault fields default to -1 rather than 0, and 0 is itself a value a key can set
  // (routine_size = 0 below).
  EXPECT_EQ(p.faults.prepare_status, -1);
  EXPECT_EQ(p.faults.routine_size, -1);
  EXPECT_EQ(p.faults.disk_free_bytes, -1);
  EXPECT_EQ(p.faults.disk_write_limit, -1);
}

TEST(MachineProfile, EveryKeyReachesItsField) {
  // The values show the forms the parser accepts: off, true and on as yes/no words, 0xff as hex,
  // and several numbers at the top of the ranges that the error cases below give (size 33554432,
  // memory_kb 16384, area_info_fails 19, read_fails 4294967295, disk_free_kb 4194303).
  machine_profile p = parse_ok(
      "[service]\npresent = off\nstatus = 0xff\nversion = 7\nrecovery = 1\nid_kind = 3\nsystem_id = ABCD\n"
      "[machine]\ndisplay = EGA\nfloppies = 0\nvirtual86 = true\nmemory_kb = 16384\n"
      "[area 1]\ntype = 9\nsize = 33554432\nfile = 0\nreboot = 2\nload_all = 1\nname = Big\n"
      "contents = B:\\big.bin\n"
      "[faults]\narea_info_fails = 19\nread_fails = 4294967295\nprepare_status = 255\n"
      "prepare_carry = 1\nreserve_kb = 65535\nbefore_reset = on\nroutine_size = 0\nerase_fails = 1\n"
      "program_fails = 2\nverify_fails = 3\ndisk_free_kb = 4194303\nkbc_busy_reads = 5\n"
      "disk_write_limit = 4294967295\nnot_ready = c:, a, C\nread_res_str = 1234567890123456\n");
  EXPECT_EQ(p.present, 0);
  EXPECT_EQ(p.status, 255);
  EXPECT_EQ(p.version, 7);
  EXPECT_EQ(p.recovery, 1);
  EXPECT_EQ(p.id_kind, 3);
  EXPECT_EQ(std::string(p.system_id, 4), "ABCD");
  EXPECT_EQ(p.display, display_ega);
  EXPECT_EQ(p.floppies, 0);
  EXPECT_EQ(p.virtual86, 1);
  EXPECT_EQ(p.memory_kb, 16384);
  ASSERT_EQ(p.area_count, 1);
  const profile_area& a = p.areas[0];
  EXPECT_EQ(a.info.logical_area_type, 9);
  EXPECT_EQ((uint32_t)a.info.logical_area_size, 33554432u);
  EXPECT_EQ(a.info.file_indicator, 0);
  EXPECT_EQ(a.info.reboot_required, 2);
  EXPECT_EQ(a.info.update_load_all, 1);
  EXPECT_EQ(area_name(a), "Big");
  EXPECT_STREQ(a.contents, "B:\\big.bin");
  EXPECT_EQ(a.line, 13);
  EXPECT_EQ(a.contents_line, 20);
  const profile_faults& f = p.faults;
  EXPECT_EQ(f.area_info_fails, 19);
  EXPECT_EQ(f.read_fails, 4294967295u);
  EXPECT_EQ(f.prepare_status, 255);
  EXPECT_EQ(f.prepare_carry, 1);
  EXPECT_EQ(f.reserve_kb, 65535);
  EXPECT_EQ(f.before_reset, 1);
  EXPECT_EQ(f.routine_size, 0);
  EXPECT_EQ(f.erase_fails, 1u);
  EXPECT_EQ(f.program_fails, 2u);
  EXPECT_EQ(f.verify_fails, 3u);
  // disk_free_kb is stored in bytes: 4194303 KB times 1024 is 4294966272.
  EXPECT_EQ(f.disk_free_bytes, 4194303ll * 1024);
  EXPECT_EQ(f.kbc_busy_reads, 5u);
  EXPECT_EQ(f.disk_write_limit, 4294967295ll);
  // "c:, a, C" becomes "CA": letters are upper-cased, the colon and the separators are dropped,
  // and the second C is not stored again.
  EXPECT_STREQ(f.not_ready, "CA");
  EXPECT_STREQ(f.read_res_str, "1234567890123456");
}

TEST(MachineProfile, AreaDefaultsAndTheFirstMissingNumber) {
  // Areas are counted up to the first missing number: 1 and 2 are present and 3 is not, so
  // area_count is 2 even though [area 4] is given.
  machine_profile p = parse_ok("[area 2]\n[area 1]\nname = One\n[area 4]\ntype = 9\n");
  ASSERT_EQ(p.area_count, 2);
  EXPECT_EQ(area_name(p.areas[0]), "One");
  // [area 2] has no keys and takes the defaults: name System BIOS, type 1, size 131072, file
  // indicator 1, and contents area2.bin built from its number.
  EXPECT_EQ(area_name(p.areas[1]), "System BIOS");
  EXPECT_EQ(p.areas[1].info.logical_area_type, 1);
  EXPECT_EQ((uint32_t)p.areas[1].info.logical_area_size, 131072u);
  EXPECT_EQ(p.areas[1].info.file_indicator, 1);
  EXPECT_STREQ(p.areas[1].contents, "area2.bin");
  // contents_line stays 0 because no contents key was read, while line is 1 because [area 2] is
  // the first line of the text.
  EXPECT_EQ(p.areas[1].contents_line, 0);
  EXPECT_EQ(p.areas[1].line, 1);
  // [area 4] was checked and is kept, but not counted.
  EXPECT_EQ(p.areas[3].info.logical_area_type, 9);
}

struct bad_case {
  const char* text;
  const char* error;  // expected error, after "m.ini:"
};

TEST(MachineProfile, BadLinesNameFileAndLine) {
  const std::string long_key(300, 'k');
  // The cases also show that section names are lower-cased in messages ([NoPe]), that area numbers
  // are read as numbers so [AREA 0x1] duplicates [area 1], that duplicate keys are found
  // regardless of case, that a repeated section is found even after other sections, and that the
  // control-character check comes before the unknown-key check (bogus).
  const bad_case cases[] = {
      {"status = 1\n", "1: key \"status\" outside any section"},
      {"[service]\nbogus = 1\n", "2: unknown key \"bogus\" in [service]"},
      {"[area 3]\nstatus = 1\n", "2: unknown key \"status\" in [area 3]"},
      {"[faults]\nsize = 1\n", "2: unknown key \"size\" in [faults]"},
      {"[nope]\n", "1: unknown section [nope]"},
      {"[NoPe]\n", "1: unknown section [nope]"},
      {"[service]\nstatus = 256\n", "2: bad value \"256\" for status (0 to 255)"},
      {"[service]\nstatus = -1\n", "2: bad value \"-1\" for status (0 to 255)"},
      {"[service]\nstatus = 1x\n", "2: bad value \"1x\" for status (0 to 255)"},
      {"[service]\nstatus = 0x\n", "2: bad value \"0x\" for status (0 to 255)"},
      {"[service]\nstatus =\n", "2: bad value \"\" for status (0 to 255)"},
      {"[service]\nstatus\n", "2: malformed line (expected key = value)"},
      {"[service]\n= 1\n", "2: malformed line (no key before \"=\")"},
      {"[service\n", "1: malformed section line"},
      {"[area 0]\n", "1: area number must be 1 to 19: [area 0]"},
      {"[area 20]\n", "1: area number must be 1 to 19: [area 20]"},
      {"[area x]\n", "1: area number must be 1 to 19: [area x]"},
      {"[area]\n", "1: unknown section [area]"},
      {"[area 1]\n\n[area 1]\n", "3: duplicate section [area 1]"},
      {"[area 1]\n[AREA 0x1]\n", "2: duplicate section [area 1]"},
      {"[machine]\n[machine]\n", "2: duplicate section [machine]"},
      {"[service]\nstatus = 1\nStatus = 2\n", "3: duplicate key \"status\""},
      {"[service]\nstatus = 1\n[area 1]\n[service]\n", "4: duplicate section [service]"},
      {"[service]\nbogus = \x01\n", "2: control character in the value of bogus"},
      {"[service]\nsystem_id = A\tB\n", "2: control character in the value of system_id"},
      {"[service]\npresent = maybe\n", "2: bad value \"maybe\" for present (yes or no)"},
      {"[service]\nsystem_id = ABCDE\n", "2: bad value \"ABCDE\" for system_id (up to four characters)"},
      {"[machine]\ndisplay = hercules\n", "2: bad value \"hercules\" for display (vga, ega, cga or mono)"},
      {"[machine]\nfloppies = 3\n", "2: bad value \"3\" for floppies (0 to 2)"},
      {"[machine]\nmemory_kb = 99999\n", "2: bad value \"99999\" for memory_kb (0 to 16384)"},
      {"[area 1]\nsize = 0\n", "2: bad value \"0\" for size (1 to 33554432)"},
      {"[area 1]\nsize = 33554433\n", "2: bad value \"33554433\" for size (1 to 33554432)"},
      {"[area 1]\nname = 1234567890123456789012345\n",
       "2: bad value \"1234567890123456789012345\" for name (up to 24 characters)"},
      {"[faults]\nnot_ready = 1\n", "2: bad value \"1\" for not_ready (drive letters)"},
      {"[faults]\narea_info_fails = 20\n", "2: bad value \"20\" for area_info_fails (an area number, 1 to 19)"},
      {"[faults]\nprepare_carry = 2\n", "2: bad value \"2\" for prepare_carry (yes or no)"},
      {"[faults]\nread_fails = 99999999999999999999\n",
       "2: bad value \"99999999999999999999\" for read_fails (a call number)"},
      {"[faults]\nread_fails = 4294967296\n", "2: bad value \"4294967296\" for read_fails (a call number)"},
      {"[faults]\ndisk_free_kb = 4194304\n", "2: bad value \"4194304\" for disk_free_kb (0 to 4194303)"},
      {"[faults]\nread_res_str = 12345678901234567\n",
       "2: bad value \"12345678901234567\" for read_res_str (up to 16 characters)"},
  };
  for (const bad_case& c : cases) {
    machine_profile p;
    EXPECT_EQ(parse(c.text, &p), std::string("m.ini:") + c.error) << c.text;
  }
  // A long key is named whole, as any other.
  machine_profile p;
  // A 300-character key plus the rest of the message still fits parse's 512-byte buffer, so the
  // key appears whole.
  EXPECT_EQ(parse("[machine]\n" + long_key + " = 1\n", &p), "m.ini:2: unknown key \"" + long_key + "\" in [machine]");
}

// Every form of `contents` the README's table names, as both machines read it.
TEST(MachineProfile, ContentsValues) {
  // "sub/" plus 72 characters plus ".bin" makes 80 characters, which is accepted; one more
  // character is rejected as needing "a shorter file name".
  const std::string a80 = "sub/" + std::string(72, 'f') + ".bin";
  struct contents_case {
    std::string value;
    const char* problem;  // null: accepted
    // Empty for rejected values, which never reach the conversion.
    const char* dos_form;
  } cases[] = {
      {"sub\\lang.bin", nullptr, "sub\\lang.bin"},
      {"sub/LanguageArea.binary", nullptr, "sub\\Language.bin"},
      {"a:/x.bin", nullptr, "A:\\x.bin"},
      {"C:\\x.bin", nullptr, "C:\\x.bin"},
      {"\\areas/x.bin", nullptr, "\\areas\\x.bin"},
      {"sub//.\\x.bin", nullptr, "sub\\.\\x.bin"},
      {"sub\\..\\x.bin", nullptr, "sub\\..\\x.bin"},
      {"A:\\..\\x.bin", nullptr, "A:\\..\\x.bin"},
      {a80, nullptr, "sub\\ffffffff.bin"},
      {a80 + "x", "a shorter file name", ""},
      {"B:x.bin", "\"\\\" after the drive letter", ""},
      {"sub\\", "a file name", ""},
      {"x:", "a file name", ""},
      {"sub\\..", "a file name", ""},
      {"my file.bin", "DOS file names", ""},
      {"...", "DOS file names", ""},
      {"sub\\Syst\xC3\xA8me.bin", "DOS file names", ""},
      {"..\\x.bin", "a path that stays in the machine folder", ""},
      {"sub\\..\\..\\x.bin", "a path that stays in the machine folder", ""},
      {"CON", "a file name, not a device", ""},
      {"sub\\nul.bin", "a file name, not a device", ""},
      {"A:\\LPT1\\x.bin", "a file name, not a device", ""},
  };
  for (const contents_case& c : cases) {
    SCOPED_TRACE(c.value);
    machine_profile p;
    std::string e = parse("[area 1]\ncontents = " + c.value + "\n", &p);
    if (c.problem) {
      EXPECT_EQ(e, "m.ini:2: bad value \"" + c.value + "\" for contents (" + c.problem + ")");
      continue;
    }
    ASSERT_EQ(e, "");
    // The stored value is kept exactly as written; only the DOS form turns slashes into
    // backslashes, upper-cases the drive letter, folds doubled separators and cuts names to 8.3
    // (LanguageArea.binary becomes Language.bin).
    EXPECT_EQ(p.areas[0].contents, c.value);
    // The extra byte holds the terminating NUL of a path up to profile_path_max characters.
    char form[profile_path_max + 1];
    machine_contents_dos_form(p.areas[0].contents, form);
    EXPECT_STREQ(form, c.dos_form);
  }
}

// A machine rule returns null to accept a value, or a message written into the scratch buffer the
// parser provides; this one rejects any value that starts with C.
const char* no_drive_c(const char* value, char* scratch, size_t size) {
  if (value[0] != 'C') return nullptr;
  snprintf(scratch, size, "not %c:", value[0]);
  return scratch;
}

TEST(MachineProfile, AMachinesOwnRuleComesAfterTheCommonOnes) {
  machine_profile p;
  EXPECT_EQ(parse("[area 1]\ncontents = C:\\x.bin\n", &p, no_drive_c),
            "m.ini:2: bad value \"C:\\x.bin\" for contents (not C:)");
  // C:x.bin already fails the common rule for a missing "\", so that message is the one reported
  // and the machine rule's "not C:" does not appear.
  EXPECT_EQ(parse("[area 1]\ncontents = C:x.bin\n", &p, no_drive_c),
            "m.ini:2: bad value \"C:x.bin\" for contents (\"\\\" after the drive letter)");
  // Drive B passes both the common rules and the machine's rule.
  EXPECT_EQ(parse("[area 1]\ncontents = B:\\x.bin\n", &p, no_drive_c), "");
}

TEST(MachineProfile, NulByteIsAMalformedLine) {
  machine_profile p;
  // The length 22 keeps the NUL inside the string: 10 bytes for "[service]\n", 10 for "status =
  // 1", then the NUL and the newline; the message for this line carries no detail.
  EXPECT_EQ(parse(std::string("[service]\nstatus = 1\0\n", 22), &p), "m.ini:2: malformed line");
}

TEST(MachineProfile, LineEndsCommentsAndAByteOrderMark) {
  // A leading byte order mark is skipped, CR LF endings are accepted, whole-line comments may
  // start with # or with ; after spaces, a ; after a value ends it (version=3;z reads as 3), and
  // the last line needs no newline.
  machine_profile p = parse_ok("\xEF\xBB\xBF[service]\r\nstatus = 1\r\n# x\n  ; y\nversion=3;z\r\nid_kind = 4");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.version, 3);
  EXPECT_EQ(p.id_kind, 4);
  // Only at the very start: a mark on a later line is still a bad line.
  EXPECT_EQ(parse("[service]\n\xEF\xBB\xBFstatus = 1\n", &p).rfind("m.ini:2: ", 0), 0u);
}

TEST(MachineProfile, AnErrorIsCutToItsRoom) {
  std::string text = "[area 1]\nname = " + std::string(200, 'n') + "\n";
  machine_profile p;
  char error[32];
  // With 32 bytes the message is cut to 31 characters and a NUL; "m.ini:2: bad value \"" takes 20
  // of them, which leaves 11 n, and the call still returns -1.
  EXPECT_EQ(machine_profile_parse(&text[0], text.size(), "m.ini", nullptr, &p, error, sizeof error), -1);
  EXPECT_EQ(std::string(error), "m.ini:2: bad value \"" + std::string(11, 'n'));
}

// Area names: UTF-8 letters become code page 437, one character each; what
// the code page lacks shows as "?"; bytes that are no UTF-8 are taken as code
// page 437 already (a profile written on DOS).
TEST(MachineProfile, AreaNamesInUtf8) {
  struct name_case {
    std::string value;
    std::string cp437;
  } cases[] = {
      {"Syst\xC3\xA8me BIOS", "Syst\x8Ame BIOS"},
      {"\xC3\x84\xC3\x96\xC3\x9C \xC3\xA4\xC3\xB6\xC3\xBC \xC3\x9F", "\x8E\x99\x9A \x84\x94\x81 \xE1"},
      {"\xC2\xB5P \xCE\xA9 \xE2\x96\x91", "\xE6P \xEA \xB0"},
      {"\xE2\x82\xAC 5 \xF0\x9F\x98\x80", "? 5 ?"},
      {"caf\xE9 \x82t\xE9", "caf\xE9 \x82t\xE9"},       // code page 437 (or Latin-1) bytes kept
      {"\xC0\xAF \xED\xA0\x80 ab\xC3", "\xC0\xAF \xED\xA0\x80 ab\xC3"},  // overlong, surrogate, cut
      {std::string(24, 'x'), std::string(24, 'x')},
  };
  // Each name is stored converted, one code page 437 byte per character; a character the code page
  // lacks becomes "?", and bytes that are not valid UTF-8 are kept as they are.
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.value);
    machine_profile p = parse_ok("[area 1]\nname = " + c.value + "\n");
    EXPECT_EQ(area_name(p.areas[0]), c.cp437);
  }
  // The limit counts characters, not bytes.
  std::string e_grave = "\xC3\xA8";
  std::string name24, name25;
  for (int i = 0; i < 24; ++i) name24 += e_grave;
  name25 = name24 + "x";
  machine_profile p = parse_ok("[area 1]\nname = " + name24 + "\n");
  EXPECT_EQ(area_name(p.areas[0]), std::string(24, '\x8A'));
  EXPECT_EQ(parse("[area 1]\nname = " + name25 + "\n", &p),
            "m.ini:2: bad value \"" + name25 + "\" for name (up to 24 characters)");
}

TEST(MachineProfile, Cp437FromUnicode) {
  // The result is the code page 437 byte for a code point, or -1 when the code page has no such
  // character.
  EXPECT_EQ(cp437_from_unicode('A'), 'A');
  EXPECT_EQ(cp437_from_unicode(0xE8), 0x8A);
  EXPECT_EQ(cp437_from_unicode(0x03B2), 0xE1);  // beta, drawn as sharp s
  // The no-break space maps to 0xFF.
  EXPECT_EQ(cp437_from_unicode(0x00A0), 0xFF);
  EXPECT_EQ(cp437_from_unicode(0x20AC), -1);
}

}  // namespace
