// The PCX kit on DOS (PCXTEST.EXE, the kit's object from KORVANE.EXE): after
// the splash's calls, the VGA planes and colours that DOSBox holds equal the
// virtual PC's frame buffer for the same picture, korva30.pcx as our script
// draws it; and a file that is not a picture draws nothing and fails the
// same way on both.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

TEST(DosPcx, VgaPlanesAfterTheDisplayEqualTheHostsFrameBuffer) {
  fs::path dir = dos_test_folder("pcx");
  fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / "test" / "PCXTEST.EXE", dir / "PCXTEST.EXE");
  std::string make = std::string("python3 '") + KORVANE_SOURCE_DIR + "/tools/splash/make_splash.py' '" +
                     (dir / "KORVA30.PCX").string() + "'";
  ASSERT_EQ(system(make.c_str()), 0);
  write_text_file(dir / "BAD.PCX", std::string(128, '\x0A') + "not a picture");
  // The picture cut to 637 x 479 (a last byte of 5 pixels), as 4 planes and
  // as packed 4-bit pixels (netpbm), for the other ways onto the screen.
  bool netpbm = system("command -v ppmtopcx >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick") == 0;
  if (netpbm) {
    std::string cut = "convert '" + (dir / "KORVA30.PCX").string() + "' -crop 637x479+0+0 +repage -depth 8 ppm:- | ppmtopcx ";
    ASSERT_EQ(system((cut + "-planes 4 > '" + (dir / "CUT4.PCX").string() + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(system((cut + "-packed > '" + (dir / "CUTP.PCX").string() + "' 2>/dev/null").c_str()), 0);
  }
  // The picture once for the planes, the cut ones, then 5 times for the
  // clock.
  dos_run_result dos = dos_run(dir, {{"PCXTEST.EXE KORVA30.PCX DOSPIC.BIN"},
                                     {"PCXTEST.EXE BAD.PCX DOSBAD.BIN"},
                                     {"PCXTEST.EXE CUT4.PCX DOSCUT4.BIN"},
                                     {"PCXTEST.EXE CUTP.PCX DOSCUTP.BIN"},
                                     {"PCXTEST.EXE CUTP.PCX DOSTIME.BIN 5 TIMEP.TXT"},
                                     {"PCXTEST.EXE KORVA30.PCX DOSTIME.BIN 5"}},
                               {.timeout_seconds = 120});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  std::string dos_time = read_text_file(dir / "TIME.TXT");
  if (netpbm) EXPECT_EQ(dos.commands.at(5).status, 0);
  host_run_result pic = host_run(PCXTEST_HOST_BIN, "PCXTEST.EXE", {"KORVA30.PCX", "HOSTPIC.BIN"}, dir);
  host_run_result bad = host_run(PCXTEST_HOST_BIN, "PCXTEST.EXE", {"BAD.PCX", "HOSTBAD.BIN"}, dir);

  EXPECT_EQ(dos.commands.at(0).output, "check 0 buffer 0 mode 0 palette 0 colours 16 display 0\n");
  EXPECT_EQ(dos.commands.at(0).status, 0);
  EXPECT_EQ(dos.commands.at(0).output, pic.out);
  EXPECT_EQ(pic.status, 0) << pic.err;
  std::string dos_pic = read_text_file(dir / "DOSPIC.BIN"), host_pic = read_text_file(dir / "HOSTPIC.BIN");
  ASSERT_EQ(dos_pic.size(), 4u * 38400 + 48);
  EXPECT_TRUE(dos_pic == host_pic) << "the VGA planes or colours differ from the host's";

  EXPECT_EQ(dos.commands.at(1).output, "check 0 buffer 0 mode 0 palette -6 colours 0 display -6\n");
  EXPECT_EQ(dos.commands.at(1).status, 1);
  EXPECT_EQ(dos.commands.at(1).output, bad.out);
  EXPECT_TRUE(read_text_file(dir / "DOSBAD.BIN") == read_text_file(dir / "HOSTBAD.BIN"));

  if (netpbm) {
    for (const char* name : {"CUT4", "CUTP"}) {
      SCOPED_TRACE(name);
      host_run_result cut = host_run(PCXTEST_HOST_BIN, "PCXTEST.EXE",
                                     {std::string(name) + ".PCX", std::string("HOST") + name + ".BIN"}, dir);
      EXPECT_EQ(cut.out, "check 0 buffer 0 mode 0 palette 0 colours 16 display 0\n");
      std::string d = read_text_file(dir / (std::string("DOS") + name + ".BIN"));
      ASSERT_EQ(d.size(), 4u * 38400 + 48);
      EXPECT_TRUE(d == read_text_file(dir / (std::string("HOST") + name + ".BIN")));
    }
  }

  // The kit's stack use on DOS (12 KB in KORVANE.EXE), for the record.
  unsigned long heap = 0, stack = 0;
  std::string use = read_text_file(dir / "MEMUSE.TXT");
  ASSERT_EQ(sscanf(use.c_str(), "heap %lu stack %lu", &heap, &stack), 2) << use;
  EXPECT_LT(stack, 8192u);
  printf("PCXTEST on DOS: near heap peak %lu bytes, stack peak %lu bytes\n", heap, stack);

  // The decoder's time in DOSBox (386, fixed 30000 cycles), for the record.
  unsigned long ticks = 0;
  int rounds = 0;
  ASSERT_EQ(sscanf(dos_time.c_str(), "ticks %lu rounds %d", &ticks, &rounds), 2) << dos_time;
  printf("PCX display of korva30.pcx in DOSBox: %lu ticks for %d rounds (%.0f ms each)\n", ticks, rounds,
         ticks * 54.925 / rounds);
  if (netpbm && sscanf(read_text_file(dir / "TIMEP.TXT").c_str(), "ticks %lu rounds %d", &ticks, &rounds) == 2)
    printf("PCX display of a packed 4-bit 637 x 479 picture in DOSBox: %.0f ms each\n", ticks * 54.925 / rounds);
  RecordProperty("dos_pcx_ms", static_cast<int>(ticks * 54.925 / rounds));
}

TEST(DosPcx, KorvaneShowsThePictureUntilOneKeyThenTheMainMenu) {
  fs::path dir = dos_test_folder("pcx-korvane");
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM", "KEYFEED.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / p);
  std::string make = std::string("python3 '") + KORVANE_SOURCE_DIR + "/tools/splash/make_splash.py' '" +
                     (dir / "KORVA30.PCX").string() + "'";
  ASSERT_EQ(system(make.c_str()), 0);
  fs::create_directories(dir / "DEMO");
  write_text_file(dir / "DEMO" / "machine.ini",
                  "[service]\nversion = 2\nsystem_id = DEMO\n[area 1]\ntype = 1\nsize = 65536\nname = System BIOS\n");
  // A cursor key ends the picture; the snap is the main menu's; Exit Program.
  write_text_file(dir / "KEYS.TXT", "{DOWN}{SNAP}{DOWN}{DOWN}{DOWN}{ENTER}");
  dos_run_result dos = dos_run(dir, {{"FLASHSVC.COM C:\\DEMO"},
                                     {"KEYFEED.COM KEYS.TXT C:\\SNAP.TXT"},
                                     {"KORVANE.EXE"},
                                     {"FLASHSVC.COM /U"}},
                               {.timeout_seconds = 60});
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  EXPECT_EQ(dos.commands.at(2).status, 0) << dos.commands.at(2).output;
  std::string snap = read_text_file(dir / "SNAP.TXT");
  EXPECT_NE(snap.find("MAIN MENU"), std::string::npos) << snap;
  EXPECT_EQ(snap.find("to continue"), std::string::npos) << "no title screen:\n" << snap;
}
