// Which file an area's `contents` names on the virtual PC: the forms DOS
// knows (either separator, any case, names cut to 8.3, a floppy drive) lead
// to the file FLASHSVC opens on DOS; what Linux cannot read the same way is
// refused with the file and line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_vpc_util.h"

namespace {

struct contents_case {
  const char* value;
  int floppies;
  std::vector<std::string> existing;  // files made before the boot (64 bytes of 5Ah)
  const char* file;                   // the area file, relative to the machine folder
  const char* error;                  // else the error, after "machine.ini:"
};

const std::string name72(72, 'n');  // with "sub/" and ".bin", 80 characters

TEST(VpcContents, FormsNameTheFileDosOpens) {
  const std::string long80 = "sub/" + name72 + ".bin";
  const std::string long81 = "sub/" + name72 + "x.bin";
  const contents_case cases[] = {
      {"sub\\lang.bin", 1, {"SUB/LANG.BIN"}, "SUB/LANG.BIN", nullptr},
      {"sub/lang.bin", 1, {"SUB/LANG.BIN"}, "SUB/LANG.BIN", nullptr},
      {"Sub\\Lang.Bin", 1, {"sub/other.bin"}, "sub/Lang.Bin", nullptr},  // new: as typed
      {"sub\\\\.\\x\\..\\lang.bin", 1, {"SUB/LANG.BIN"}, "SUB/LANG.BIN", nullptr},
      {"LanguageArea.binary", 1, {}, "Language.bin", nullptr},  // cut as DOS cuts it
      {"LanguageArea.binary", 1, {"LANGUAGE.BIN"}, "LANGUAGE.BIN", nullptr},
      {"B:\\AREA4.BIN", 2, {}, "B/AREA4.BIN", nullptr},
      {"a:/x/y.bin", 1, {"A/X/Y.BIN"}, "A/X/Y.BIN", nullptr},
      {"a:\\..\\y.bin", 1, {}, "A/y.bin", nullptr},  // a drive's root has no parent
      {long80.c_str(), 1, {"SUB/NNNNNNNN.BIN"}, "SUB/NNNNNNNN.BIN", nullptr},
      {long81.c_str(), 1, {}, nullptr, "5: bad value \"@\" for contents (a shorter file name)"},
      {"sub\\", 1, {}, nullptr, "5: bad value \"@\" for contents (a file name)"},
      {"sub/", 1, {}, nullptr, "5: bad value \"@\" for contents (a file name)"},
      {"B:", 2, {}, nullptr, "5: bad value \"@\" for contents (a file name)"},
      {"sub\\..", 1, {}, nullptr, "5: bad value \"@\" for contents (a file name)"},
      {"B:AREA4.BIN", 2, {}, nullptr,
       "5: bad value \"@\" for contents (\"\\\" after the drive letter)"},
      {"my area.bin", 1, {}, nullptr, "5: bad value \"@\" for contents (DOS file names)"},
      {"B:\\AREA4.BIN", 1, {}, nullptr,
       "5: bad value \"@\" for contents (the machine has no drive B: with floppies = 1)"},
      {"a:\\x.bin", 0, {}, nullptr,
       "5: bad value \"@\" for contents (the machine has no drive A: with floppies = 0)"},
      {"C:\\AREA.BIN", 1, {}, nullptr,
       "5: bad value \"@\" for contents (A: or B:; the virtual PC has no fixed folder for C:)"},
      {"\\AREAS\\A.BIN", 1, {}, nullptr,
       "5: bad value \"@\" for contents (on Linux a path in the machine folder, on A:\\ or B:\\)"},
      // A machine's files are in its folder: no host path, no way up, no device.
      {"/tmp/x.bin", 1, {}, nullptr,
       "5: bad value \"@\" for contents (on Linux a path in the machine folder, on A:\\ or B:\\)"},
      {"..\\..\\..\\..\\tmp\\x.bin", 1, {}, nullptr,
       "5: bad value \"@\" for contents (a path that stays in the machine folder)"},
      {"sub\\..\\..\\x.bin", 1, {}, nullptr,
       "5: bad value \"@\" for contents (a path that stays in the machine folder)"},
      {"sub\\..\\x.bin", 1, {}, "x.bin", nullptr},
      {"CON", 1, {}, nullptr, "5: bad value \"@\" for contents (a file name, not a device)"},
      {"sub\\nul.bin", 1, {}, nullptr, "5: bad value \"@\" for contents (a file name, not a device)"},
      {"a:\\lpt1\\x.bin", 1, {}, nullptr,
       "5: bad value \"@\" for contents (a file name, not a device)"},
      // A file only Linux could have made: DOS would open (and make) another.
      {"LanguageArea.binary", 1, {"languagearea.binary"}, nullptr,
       "3: area file @M/languagearea.binary is Language.bin on DOS; rename it so that both "
       "machines use one file"},
  };
  for (const contents_case& c : cases) {
    SCOPED_TRACE(c.value);
    vpc_temp_dir dir;
    std::string m = dir / "m";
    for (const std::string& f : c.existing) vpc_write_file(m + "/" + f, std::string(64, '\x5A'));
    vpc_write_file(m + "/machine.ini", "[machine]\nfloppies = " + std::to_string(c.floppies) +
                                           "\n[area 1]\nsize = 64\ncontents = " + c.value + "\n");
    std::string e = host_machine_load(m);
    if (c.error) {
      std::string want = c.error;  // "@M" is the machine folder, "@" the value
      size_t at = want.find("@M");
      if (at != std::string::npos) want.replace(at, 2, m);
      else want.replace(want.find('@'), 1, c.value);
      EXPECT_EQ(e, m + "/machine.ini:" + want);
      continue;
    }
    ASSERT_EQ(e, "");
    EXPECT_EQ(vpc_state().areas.at(0).path, m + "/" + c.file);
    std::string bytes = vpc_read_file(m + "/" + c.file);
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes, std::string(host_area_contents(1)->begin(), host_area_contents(1)->end()));
    host_machine_unload();
  }
}

}  // namespace
