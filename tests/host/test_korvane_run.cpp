// korvane's interactive run as a whole program on the headless console: the
// title screen, the main menu, an area menu, and the way out; keys and clicks
// from an input script, screens from its "snap" commands (screens.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

struct machine {
  kvtest::temp_dir dir;
  explicit machine(const std::string& profile) {
    kvtest::write_file(dir / "machine.ini", profile);
    std::filesystem::create_directories(dir / "start");
  }
  kvtest::run_result run(const std::string& script, std::vector<std::string> args = {}) {
    kvtest::write_file(dir / "keys.txt", script);
    return kvtest::run_program(KORVANE_BIN, args, dir / "start",
                               {"KORVANE_MACHINE=" + dir.path().string(),
                                "KORVANE_INPUT=" + (dir / "keys.txt").string()});
  }
  // The snaps of the run, each without its heading and trailing empty rows.
  std::vector<std::string> snaps() {
    std::vector<std::string> out;
    std::string text = kvtest::read_file(dir / "screens.txt");
    size_t pos = 0;
    while ((pos = text.find("=== SNAP ", pos)) != std::string::npos) {
      size_t start = text.find('\n', pos) + 1;
      size_t end = text.find("=== SNAP ", start);
      std::string s = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      while (s.size() >= 2 && s.compare(s.size() - 2, 2, "\n\n") == 0) s.pop_back();
      out.push_back(s);
      pos = start;
    }
    return out;
  }
};

std::string areas_profile(int count) {
  std::string p;
  for (int i = 1; i <= count; ++i)
    p += "[area " + std::to_string(i) + "]\ntype = " + std::to_string(i) +
         "\nsize = 4096\nname = Area number " + std::to_string(i) + "\n";
  return p;
}

std::string golden(const char* text) { return text[0] == '\n' ? text + 1 : text; }

const char title_screen[] = R"(







                          Korvane

                                 Release 3.0





                     Flash area update utility for PC firmware







                              <Enter> to continue
)";

const char main_menu[] = R"(
                                  Korvane R3.0


  ╔═══════════════════ MAIN MENU ═══════════════════╗
  ║  Verify Flash Memory Area with a File           ║
  ║                                                 ║
  ║  Save FLASH Memory Area to a File               ║
  ║                                                 ║
  ║  Update FLASH Memory Area from a File           ║
  ║                                                 ║
  ║  Exit Program                                   ║
  ╚═════════════════════════════════════════════════╝




                      ╔═══════════════════════ Help ════════════════════════╗
                      ║ <Enter> to verify a FLASH memory area with a data   ║
                      ║ file. The data file must be accessible on a drive   ║
                      ║ (hard disk, floppy, or network).                    ║
                      ║                                                     ║
                      ║                                                     ║
                      ╚═════════════════════════════════════════════════════╝
)";

// The title screen reads a console line as DOS gives one: what is typed is
// echoed at the cursor (the top left corner), Backspace rubs out, Esc starts
// the line again on the next row; only Enter leaves the screen.
TEST(KorvaneRun, TitleScreenWaitsForEnterThenTheMainMenuExits) {
  machine m(areas_profile(2));
  kvtest::run_result r = m.run(
      "snap\ntext xy\nkey 0E08\nkey 011B\ntext ab\nsnap\nkey 1C0D\nsnap\n"
      "key 5000\nkey 5000\nkey 5000\nkey 1C0D\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::vector<std::string> s = m.snaps();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0], golden(title_screen));
  std::string typed = s[0];  // rows without their trailing blanks; the first two are empty
  ASSERT_EQ(typed.compare(0, 2, "\n\n"), 0);
  typed = "x\\\nab" + typed.substr(1);
  EXPECT_EQ(s[1], typed) << "still the title screen, with the echo of the typing";
  EXPECT_EQ(s[2], golden(main_menu));
}

TEST(KorvaneRun, CtrlCOnTheTitleScreenEndsTheProgramAsDosWould) {
  machine m(areas_profile(1));
  kvtest::run_result r = m.run("text a\nkey 2E03\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(KorvaneRun, MonochromeOptionShowsTheSameTitleScreen) {
  machine m(areas_profile(1));
  kvtest::run_result r = m.run("snap\nkey 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n", {"/m"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = m.snaps();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0], golden(title_screen));
}

TEST(KorvaneRun, ExitProgramByADoubleClick) {
  machine m(areas_profile(1));
  // "Exit Program" stands on row 10 from column 5.
  kvtest::run_result r = m.run("key 1C0D\nclick 10 8\nclick 10 8\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(KorvaneRun, MenusDoNotEndOnEscape) {
  machine m(areas_profile(1));
  kvtest::run_result r = m.run("key 1C0D\nkey 011B\nkey 011B\nsnap\nkey 7500\nkey 1C0D\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = m.snaps();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(s[0].find("MAIN MENU"), std::string::npos);
  size_t beeps = 0;
  std::string log = kvtest::read_file(m.dir / "events.log");
  for (size_t p = 0; (p = log.find("tone hz=50 ", p)) != std::string::npos; ++p) ++beeps;
  EXPECT_EQ(beeps, 2u);
}

TEST(KorvaneRun, UpdateOpensTheAreaMenuOfNineteenAreas) {
  machine m(areas_profile(19));
  // Update, the area menu, its last entry by Ctrl-End: back to the main
  // menu, where the focus is still on Update; then Exit Program.
  kvtest::run_result r = m.run(
      "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nsnap\nkey 7500\nsnap\nkey 1C0D\nsnap\n"
      "key 5000\nkey 1C0D\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = m.snaps();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NE(s[0].find(" Update FLASH Area "), std::string::npos) << s[0];
  EXPECT_NE(s[0].find("║  Update Area number 1 "), std::string::npos) << s[0];
  EXPECT_NE(s[0].find("║  Update Area number 6 "), std::string::npos) << s[0];
  EXPECT_NE(s[1].find("║  Update Area number 17 "), std::string::npos) << "scrolled: " << s[1];
  EXPECT_EQ(s[1].find("║  Update Area number 1 "), std::string::npos) << "scrolled: " << s[1];
  EXPECT_EQ(s[2].find("Update FLASH Area"), std::string::npos) << "the area menu is gone";
  EXPECT_NE(s[2].find("<Enter> to Update a FLASH memory area"), std::string::npos) << s[2];
}

TEST(KorvaneRun, AreaMenuWithoutAreasOffersOnlyTheWayBack) {
  // The service's first area call fails: the table is empty.
  machine m("[faults]\narea_info_fails = 1\n" + areas_profile(2));
  kvtest::run_result r = m.run(
      "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nsnap\nkey 1C0D\nkey 5000\nkey 1C0D\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = m.snaps();
  ASSERT_EQ(s.size(), 1u);
  size_t top = s[0].find("╔═══════════════ Update FLASH Area");
  ASSERT_NE(top, std::string::npos) << s[0];
  EXPECT_NE(s[0].find("║  Return to Main Menu"), std::string::npos);
  EXPECT_EQ(s[0].find("Update Area number"), std::string::npos);
}

TEST(KorvaneRun, MenusByMouse) {
  machine m(areas_profile(3));
  // Double clicks: Update (row 8), then "Return to Main Menu" of the area
  // menu (row 12, below the main menu's frame), then Exit (row 10).
  kvtest::run_result r = m.run(
      "key 1C0D\nclick 8 8\nclick 8 8\nsnap\nclick 12 10\nclick 12 10\nsnap\n"
      "click 10 8\nclick 10 8\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = m.snaps();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NE(s[0].find("Update FLASH Area"), std::string::npos) << s[0];
  EXPECT_EQ(s[1].find("Update FLASH Area"), std::string::npos) << s[1];
}

}  // namespace
