// The file selection dialogs on the headless console, over real folders: C:
// is a temporary folder, A: and B: the machine's floppy folders.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvane/screens/file_dialog.h"
#include "korvane/ui/input/ui_input.h"
#include "platform/host/term_input_host.h"
#include "platform/platform.h"
#include "tests/host/test_support.h"
#include "tests/host/test_ui_support.h"
#include "tests/host/test_vpc_util.h"

namespace {

std::vector<std::string> snaps;
void snap_hook(const std::string& s) { snaps.push_back(s); }

// Checks made while the dialog waits: when the script runs out, the next
// checkpoint looks at the screen and scripts what comes next.
std::vector<std::function<void()>> checkpoints;
void next_checkpoint() {
  if (checkpoints.empty()) {
    ADD_FAILURE() << "the dialog waits for input after its last checkpoint";
    abort();
  }
  auto f = checkpoints.front();
  checkpoints.erase(checkpoints.begin());
  f();
}

void script(const std::string& text) {
  std::string error;
  ASSERT_TRUE(host_script_load(text, &error)) << error;
}

// Script lines that empty the path field (the cursor starts at its first
// column) and type `text` into it.
std::string type_path(const std::string& text) {
  std::string s;
  for (int i = 0; i < 100; ++i) s += "key 5300\n";
  s += "text ";
  for (char c : text) s += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return s + "\n";
}

size_t beeps() {
  size_t n = 0;
  for (const host_tone& t : host_tones())
    if (t.frequency_hz == 50) n++;
  return n;
}

// Rows 3 to 19 of a snap (the dialog window), trailing blanks cut.
std::string window_rows(const std::string& snap) {
  std::vector<std::string> rows;
  size_t start = snap.find('\n') + 1;  // after the "=== SNAP" line
  while (start < snap.size()) {
    size_t end = snap.find('\n', start);
    if (end == std::string::npos) end = snap.size();
    rows.push_back(snap.substr(start, end - start));
    start = end + 1;
  }
  std::string out;
  for (size_t r = 3; r < 20 && r < rows.size(); ++r) out += rows[r] + "\n";
  return out;
}

std::string screen_text() {
  std::string out;
  for (int r = 0; r < 25; ++r) out += console_text(r, 0, 80) + "\n";
  return out;
}

class FileDialog : public ::testing::Test {
 protected:
  void boot(const std::string& machine_ini, int flags = 0) {
    m.reset();
    m = std::make_unique<vpc_machine_fixture>(machine_ini);
    ASSERT_EQ("", m->error);
    host_input_reset();
    host_script_on_exhausted(next_checkpoint);
    ui_test_reset(host_display::vga);
    ASSERT_EQ(0, ui_start((int16_t)flags));
    host_events_clear();
    snaps.clear();
    checkpoints.clear();
    host_snap_hook = snap_hook;
    // The tree every test starts from.
    file("A.BIO");
    file("B.BIO");
    file("NOTES.TXT");
    file("IMAGES/SYS.BIO");
    file("IMAGES/OTHER.BIO");
    file("IMAGES/README.TXT");
    file("DOS/UTIL/X.BIO");
    vpc_write_file(m->machine + "/A/FLOPPY.BIO", "x");
  }
  void SetUp() override { boot("[machine]\nfloppies = 1\n", dflag_no_pointer); }
  void TearDown() override {
    host_snap_hook = nullptr;
    ui_test_reset(host_display::vga);
    host_input_reset();
    m.reset();
  }
  void file(const std::string& rel) { vpc_write_file(m->c + "/" + rel, "x"); }
  void dir(const std::string& rel) { std::filesystem::create_directories(m->c + "/" + rel); }
  // The current drive and directory.
  void cd(const char* dos_dir) {
    dos_set_drive((uint8_t)(dos_dir[0] - 'A'));
    ASSERT_EQ(0, dos_chdir(dos_dir));
  }
  // Runs a dialog on `initial` with the script; the path it returns.
  int16_t run(bool open, const char* initial, const std::string& keys, std::string* out) {
    script(keys);
    char name[file_dialog_path_size + 16];
    memset(name, '#', sizeof name);
    strcpy(name, initial);
    int16_t r = open ? file_open_dialog(name) : file_save_dialog(name);
    EXPECT_EQ(0u, host_script_left()) << "the dialog ended before its script";
    for (size_t i = file_dialog_path_size; i < sizeof name; ++i)
      EXPECT_EQ('#', name[i]) << "written past the caller's buffer";
    *out = name;
    return r;
  }
  std::unique_ptr<vpc_machine_fixture> m;
};

// ---------------------------------------------------------------- screens

TEST_F(FileDialog, OpenInRootAndInSubdirectory) {
  std::string out;
  EXPECT_EQ(0, run(true, "*.bio", "snap\nkey 011B\n", &out));
  EXPECT_EQ("", out);
  cd("C:\\IMAGES");
  EXPECT_EQ(0, run(true, "*.bio", "snap\nkey 011B\n", &out));
  EXPECT_EQ("", out);
  ASSERT_EQ(2u, snaps.size());
  EXPECT_EQ(
      "  ╔══════════════════════ Enter Path\\Filename ═══════════════════════╗\n"
      "  ║Enter the path and name of the data image file.                   ║\n"
      "  ║Path\\file:    C:\\*.bio                                            ║\n"
      "  ║                                                                  ║\n"
      "  ║                                                                  ║\n"
      "  ║Files:                                  Directories:              ║\n"
      "  ║┌──────────────────────┐                ┌──────────────────────┐  ║\n"
      "  ║│►A.BIO                │                │►[DOS]                │  ║\n"
      "  ║│ B.BIO                │                │ [IMAGES]             │  ║\n"
      "  ║│                      │                │ [-A-]                │  ║\n"
      "  ║│                      │                │ [-Z-]                │  ║\n"
      "  ║│                      │                │                      │  ║\n"
      "  ║│                      │                │                      │  ║\n"
      "  ║│                      │                │                      │  ║\n"
      "  ║└──────────────────────┘                └──────────────────────┘  ║\n"
      "  ║──────────────────────────────────────────────────────────────────║\n"
      "  ║ ►OK=Enter◄  <Cancel=ESC>                                         ║\n",
      window_rows(snaps[0]));
  EXPECT_EQ(
      "  ╔══════════════════════ Enter Path\\Filename ═══════════════════════╗\n"
      "  ║Enter the path and name of the data image file.                   ║\n"
      "  ║Path\\file:    C:\\IMAGES\\*.bio                                     ║\n"
      "  ║                                                                  ║\n"
      "  ║                                                                  ║\n"
      "  ║Files:                                  Directories:              ║\n"
      "  ║┌──────────────────────┐                ┌──────────────────────┐  ║\n"
      "  ║│►OTHER.BIO            │                │►[.]                  │  ║\n"
      "  ║│ SYS.BIO              │                │ [..]                 │  ║\n"
      "  ║│                      │                │ [-A-]                │  ║\n"
      "  ║│                      │                │ [-Z-]                │  ║\n"
      "  ║│                      │                │                      │  ║\n"
      "  ║│                      │                │                      │  ║\n"
      "  ║│                      │                │                      │  ║\n"
      "  ║└──────────────────────┘                └──────────────────────┘  ║\n"
      "  ║──────────────────────────────────────────────────────────────────║\n"
      "  ║ ►OK=Enter◄  <Cancel=ESC>                                         ║\n",
      window_rows(snaps[1]));
  // The dialogs never change the current directory.
  char cwd[70];
  ASSERT_EQ(0, dos_get_cwd(0, cwd));
  EXPECT_STREQ("IMAGES", cwd);
}

TEST_F(FileDialog, SaveInRootAndInSubdirectory) {
  std::string out;
  EXPECT_EQ(0, run(false, "*.bio", "snap\nkey 011B\n", &out));
  cd("C:\\DOS");
  EXPECT_EQ(0, run(false, "SAVED.BIO", "snap\nkey 011B\n", &out));
  EXPECT_EQ("", out);
  ASSERT_EQ(2u, snaps.size());
  EXPECT_EQ(
      "  ╔══════════════════════ Enter Path\\Filename ═══════════════════════╗\n"
      "  ║Enter the path and name of the file to receive saved FLASH data.  ║\n"
      "  ║Path\\file:                                                        ║\n"
      "  ║              C:\\*.bio                                            ║\n"
      "  ║                                                                  ║\n"
      "  ║Directories:                                                      ║\n"
      "  ║┌──────────────────────┐                                          ║\n"
      "  ║│►[DOS]                │                                          ║\n"
      "  ║│ [IMAGES]             │                                          ║\n"
      "  ║│ [-A-]                │                                          ║\n"
      "  ║│ [-Z-]                │                                          ║\n"
      "  ║│                      │                                          ║\n"
      "  ║│                      │                                          ║\n"
      "  ║│                      │                                          ║\n"
      "  ║└──────────────────────┘                                          ║\n"
      "  ║──────────────────────────────────────────────────────────────────║\n"
      "  ║ ►OK=Enter◄  <Cancel=ESC>                                         ║\n",
      window_rows(snaps[0]));
  EXPECT_EQ(
      "  ╔══════════════════════ Enter Path\\Filename ═══════════════════════╗\n"
      "  ║Enter the path and name of the file to receive saved FLASH data.  ║\n"
      "  ║Path\\file:                                                        ║\n"
      "  ║              C:\\DOS\\SAVED.BIO                                    ║\n"
      "  ║                                                                  ║\n"
      "  ║Directories:                                                      ║\n"
      "  ║┌──────────────────────┐                                          ║\n"
      "  ║│►[.]                  │                                          ║\n"
      "  ║│ [..]                 │                                          ║\n"
      "  ║│ [UTIL]               │                                          ║\n"
      "  ║│ [-A-]                │                                          ║\n"
      "  ║│ [-Z-]                │                                          ║\n"
      "  ║│                      │                                          ║\n"
      "  ║│                      │                                          ║\n"
      "  ║└──────────────────────┘                                          ║\n"
      "  ║──────────────────────────────────────────────────────────────────║\n"
      "  ║ ►OK=Enter◄  <Cancel=ESC>                                         ║\n",
      window_rows(snaps[1]));
}

// ---------------------------------------------------------------- outcomes

struct outcome_case {
  const char* what;
  bool open;
  const char* start;    // DOS current directory
  const char* initial;  // the caller's initial name
  std::string keys;
  int16_t result;
  const char* path;
};

TEST_F(FileDialog, Outcomes) {
  const std::string tab = "key 0F09\n", stab = "key 0F00\n", enter = "key 1C0D\n",
                    down = "key 5000\n", esc = "key 011B\n";
  const outcome_case cases[] = {
      {"Escape", true, "C:\\", "*.bio", esc, 0, ""},
      {"OK with a pattern", true, "C:\\IMAGES", "*.bio", tab + tab + tab + enter, -1,
       "C:\\IMAGES\\*.bio"},
      {"OK in the save dialog", false, "C:\\IMAGES", "NEW.BIO", tab + tab + enter, -1,
       "C:\\IMAGES\\NEW.BIO"},
      {"Enter on a path without a star", true, "C:\\", "*.bio",
       type_path("C:\\IMAGES\\SYS.BIO") + enter, -1, "C:\\IMAGES\\SYS.BIO"},
      {"... whether the file exists or not", false, "C:\\", "*.bio",
       type_path("C:\\IMAGES\\NEW.BIO") + enter, -1, "C:\\IMAGES\\NEW.BIO"},
      {"a path without a drive letter", true, "C:\\", "*.bio", type_path("TEST.BIO") + enter, -1,
       "TEST.BIO"},
      {"choosing a file", true, "C:\\IMAGES", "*.bio", tab + down + enter, -1,
       "C:\\IMAGES\\SYS.BIO"},
      {"a typed pattern lists, then a file", true, "C:\\", "*.bio",
       type_path("C:\\*.TXT") + enter + tab + enter, -1, "C:\\NOTES.TXT"},
      {"a drive without a directory keeps its drive", true, "C:\\", "*.bio",
       type_path("A:*.BIO") + enter + tab + enter, -1, "A:FLOPPY.BIO"},
      {"[.] changes nothing", true, "C:\\IMAGES", "*.bio", tab + tab + enter + tab + enter, -1,
       "C:\\IMAGES\\*.bio"},
      {"[..] goes up", true, "C:\\IMAGES", "*.bio", tab + tab + down + enter + tab + enter, -1,
       "C:\\*.bio"},
      {"down two levels and choose a file", true, "C:\\", "*.bio",
       tab + tab + enter + down + down + enter + stab + enter, -1, "C:\\DOS\\UTIL\\X.BIO"},
      // The selection keeps its index when the list is refilled: [UTIL] is
      // the third line in C:\DOS, [-A-] the third in C:\DOS\UTIL.
      {"down and up again", false, "C:\\", "X.BIO",
       tab + enter + down + down + enter + "key 4800\n" + enter + tab + enter, -1,
       "C:\\DOS\\X.BIO"},
      {"a drive line", true, "C:\\", "*.bio", tab + tab + down + down + enter + stab + enter, -1,
       "A:\\FLOPPY.BIO"},
      {"a drive line in the save dialog", false, "C:\\DOS", "SAVED.BIO",
       tab + down + down + down + enter + tab + enter, -1, "A:\\SAVED.BIO"},
  };
  for (const outcome_case& c : cases) {
    SCOPED_TRACE(c.what);
    cd(c.start);
    std::string out;
    EXPECT_EQ(c.result, run(c.open, c.initial, c.keys, &out));
    EXPECT_EQ(c.path, out);
    host_script_on_exhausted(next_checkpoint);
  }
  EXPECT_EQ(0u, beeps());
}

TEST_F(FileDialog, TypedDriveListsItsFilesAndTheDriveLineChosenIsTheDriveShown) {
  // Typing A:\*.* lists A:'s files; the directories stay those of C:\ and
  // the drive lines leave out A:. The line [-C-] then goes to C:.
  std::string out;
  std::string keys = type_path("A:\\*.*") + "key 1C0D\nsnap\n" +
                     "key 0F09\nkey 0F09\nkey 5000\nkey 5000\nkey 1C0D\nsnap\nkey 011B\n";
  EXPECT_EQ(0, run(true, "*.bio", keys, &out));
  ASSERT_EQ(2u, snaps.size());
  std::string s = window_rows(snaps[0]);
  EXPECT_NE(std::string::npos, s.find("A:\\*.*")) << s;
  EXPECT_NE(std::string::npos, s.find("│►FLOPPY.BIO           │                │►[DOS]")) << s;
  EXPECT_NE(std::string::npos, s.find("[-C-]")) << s;
  EXPECT_NE(std::string::npos, s.find("[-Z-]")) << s;
  EXPECT_EQ(std::string::npos, s.find("[-A-]")) << s;
  s = window_rows(snaps[1]);
  EXPECT_NE(std::string::npos, s.find("Path\\file:    C:\\*.*  ")) << s;
  EXPECT_NE(std::string::npos, s.find("│►A.BIO")) << s;
  EXPECT_NE(std::string::npos, s.find("│ NOTES.TXT")) << s;
  EXPECT_NE(std::string::npos, s.find("[-A-]")) << s;
  // The drive test leaves the path's drive current.
  EXPECT_EQ(2, dos_get_drive());
}

TEST_F(FileDialog, PathWithoutDriveLetterIsOnTheCurrentDrive) {
  file("TEST1.BIO");
  std::string out;
  EXPECT_EQ(0, run(true, "*.bio", type_path("TEST*.BIO") + "key 1C0D\nsnap\nkey 011B\n", &out));
  ASSERT_EQ(1u, snaps.size());
  std::string s = window_rows(snaps[0]);
  EXPECT_EQ(std::string::npos, s.find("not ready")) << s;
  EXPECT_NE(std::string::npos, s.find("│►TEST1.BIO")) << s;
  EXPECT_NE(std::string::npos, s.find("[-A-]")) << s;
  EXPECT_EQ(std::string::npos, s.find("[-C-]")) << s;
  EXPECT_EQ('C', path_drive_letter("TEST.BIO"));
  EXPECT_EQ('A', path_drive_letter("a:\\X.BIO"));
}

// ---------------------------------------------------------------- drives

TEST_F(FileDialog, DriveLinesFollowTheFloppyCount) {
  struct drive_case {
    int floppies;
    const char* lines;
  };
  const drive_case cases[] = {
      {0, "[DOS]\n[IMAGES]\n[-Z-]"},
      {1, "[DOS]\n[IMAGES]\n[-A-]\n[-Z-]"},
      {2, "[DOS]\n[IMAGES]\n[-A-]\n[-B-]\n[-Z-]"},
  };
  for (const drive_case& c : cases) {
    SCOPED_TRACE(c.floppies);
    boot("[machine]\nfloppies = " + std::to_string(c.floppies) + "\n", dflag_no_pointer);
    list_text files, dirs;
    ASSERT_TRUE(list_text_open(&files, list_text_first, file_list_limit));
    ASSERT_TRUE(list_text_open(&dirs, list_text_first, dir_list_limit));
    EXPECT_EQ(2, disk_lists_fill("C:\\*.bio", "C:\\*.*", &files, &dirs));
    drive_entries_add('C', &dirs);
    EXPECT_STREQ("A.BIO\nB.BIO", files.text);
    EXPECT_STREQ(c.lines, dirs.text);
    EXPECT_EQ(2, dos_get_drive());
    EXPECT_EQ('Z', drive_line_letter(&dirs, dirs.lines - 1));
    EXPECT_EQ(0, drive_line_letter(&dirs, 0));
    list_text_close(&files);
    list_text_close(&dirs);
  }
  // With two floppies the line [-B-] takes the dialog to B:.
  vpc_write_file(m->machine + "/B/ON_B.BIO", "x");
  std::string out;
  EXPECT_EQ(-1, run(true, "*.bio", "key 0F09\nkey 0F09\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n"
                    "key 0F00\nkey 1C0D\n", &out));
  EXPECT_EQ("B:\\ON_B.BIO", out);
}

TEST_F(FileDialog, DriveNotReady) {
  boot("[machine]\nfloppies = 1\n[faults]\nnot_ready = A\n", dflag_no_pointer);
  size_t beeps_before = beeps();
  int boxes = 0;
  std::string out;
  // [-A-]: the ERROR box, with the critical-error handler already removed.
  script("key 0F09\nkey 0F09\nkey 5000\nkey 5000\nkey 1C0D\n");
  checkpoints = {
      [&] {
        std::string s = screen_text();
        EXPECT_NE(std::string::npos, s.find("The specified disk is not ready. Either")) << s;
        EXPECT_NE(std::string::npos, s.find("close door or insert disk")) << s;
        EXPECT_FALSE(host_critical_handler_installed());
        ++boxes;
        script("key 1C0D\nsnap\n"
               // Enter on the empty file list: a beep, nothing else.
               "key 0F00\nkey 1C0D\nsnap\n"
               // [-C-] (the first line: no directories) goes back to C:.
               "key 0F09\nkey 1C0D\nsnap\nkey 011B\n");
      },
  };
  char name[file_dialog_path_size] = "*.bio";
  EXPECT_EQ(0, file_open_dialog(name));
  EXPECT_EQ(0u, host_script_left());
  EXPECT_TRUE(checkpoints.empty());
  EXPECT_EQ(1, boxes);
  ASSERT_EQ(3u, snaps.size());
  std::string s = window_rows(snaps[0]);
  EXPECT_NE(std::string::npos, s.find("Path\\file:    A:\\*.bio  ")) << s;
  EXPECT_NE(std::string::npos, s.find("│►                     │                │►[-C-]")) << s;
  EXPECT_NE(std::string::npos, s.find("│                      │                │ [-Z-]")) << s;
  EXPECT_EQ(window_rows(snaps[0]), window_rows(snaps[1]));
  EXPECT_EQ(beeps_before + 1, beeps());
  s = window_rows(snaps[2]);
  EXPECT_NE(std::string::npos, s.find("Path\\file:    C:\\*.bio  ")) << s;
  EXPECT_NE(std::string::npos, s.find("│►A.BIO")) << s;
  EXPECT_FALSE(host_critical_handler_installed());
}

TEST_F(FileDialog, DriveThatDoesNotExist) {
  // Q: answers the disk test like a drive that is not ready: both lists are
  // empty but for the drive lines, which show every drive; the current drive
  // stays C:.
  std::string out;
  script(type_path("Q:\\*.*") + "key 1C0D\n");
  int boxes = 0;
  checkpoints = {
      [&] {
        EXPECT_NE(std::string::npos, screen_text().find("The specified disk is not ready. Either"));
        ++boxes;
        script("key 1C0D\nsnap\nkey 011B\n");
      },
  };
  char name[file_dialog_path_size] = "*.bio";
  EXPECT_EQ(0, file_open_dialog(name));
  EXPECT_EQ(1, boxes);
  ASSERT_EQ(1u, snaps.size());
  std::string s = window_rows(snaps[0]);
  EXPECT_NE(std::string::npos, s.find("│►                     │                │►[-A-]")) << s;
  EXPECT_NE(std::string::npos, s.find("[-C-]")) << s;
  EXPECT_NE(std::string::npos, s.find("[-Z-]")) << s;
  EXPECT_EQ(2, dos_get_drive());
}

TEST_F(FileDialog, ADriveFoundNotReadyIsNotLeftCurrent) {
  // The next dialog starts on the current drive and reads it: one that did
  // not answer is not left current; the drive the dialog opened on comes
  // back. A drive that answered stays current.
  struct row {
    const char* typed;
    uint8_t drive_after;  // 0 = A:
  };
  for (const row& r : {row{"A:\\*.bio", 2}, row{"Z:\\*.bio", 25}}) {
    SCOPED_TRACE(r.typed);
    boot("[machine]\nfloppies = 1\n[faults]\nnot_ready = A\n", dflag_no_pointer);
    int boxes = 0;
    if (r.drive_after == 2) {
      script(type_path(r.typed) + "key 1C0D\n");
      checkpoints = {
          [&] {
            ++boxes;
            script("key 1C0D\nkey 011B\n");
          },
      };
    } else {
      script(type_path(r.typed) + "key 1C0D\nkey 011B\n");
    }
    char name[file_dialog_path_size] = "*.bio";
    EXPECT_EQ(0, file_open_dialog(name));
    EXPECT_EQ(boxes, r.drive_after == 2 ? 1 : 0);
    EXPECT_EQ(r.drive_after, dos_get_drive());
    checkpoints.clear();
  }
}

TEST_F(FileDialog, DotLineRereadsTheDisk) {
  // [.] changes neither string, but the lists are read again: a file made
  // while the dialog is up shows after it, and the path field is unchanged.
  cd("C:\\IMAGES");
  script("key 0F09\nkey 0F09\n");
  checkpoints = {
      [&] {
        file("IMAGES/NEW.BIO");
        dir("IMAGES/SUB");
        script("key 1C0D\nsnap\nkey 011B\n");
      },
  };
  char name[file_dialog_path_size] = "*.bio";
  EXPECT_EQ(0, file_open_dialog(name));
  EXPECT_TRUE(checkpoints.empty());
  EXPECT_EQ(0u, host_script_left());
  ASSERT_EQ(1u, snaps.size());
  std::string s = window_rows(snaps[0]);
  EXPECT_NE(std::string::npos, s.find("Path\\file:    C:\\IMAGES\\*.bio  ")) << s;
  EXPECT_NE(std::string::npos, s.find("NEW.BIO ")) << s;
  EXPECT_NE(std::string::npos, s.find("[SUB]")) << s;
  EXPECT_NE(std::string::npos, s.find("│►[.]")) << s;
}

TEST_F(FileDialog, EmptyFileListChoiceIsIgnored) {
  size_t before = beeps();
  std::string out;
  EXPECT_EQ(0, run(true, "*.xyz", "key 0F09\nkey 1C0D\nkey 1C0D\nkey 011B\n", &out));
  EXPECT_EQ("", out);
  EXPECT_EQ(before + 2, beeps());
}

// ---------------------------------------------------------------- long lists

TEST_F(FileDialog, FewHundredFilesAreAllListed) {
  char n[16];
  for (int i = 0; i < 400; ++i) {
    snprintf(n, sizeof n, "MANY/F%04d.BIO", i);
    file(n);
  }
  for (int i = 0; i < 300; ++i) {
    snprintf(n, sizeof n, "MANY/D%04d", i);
    dir(n);
  }
  list_text files, dirs;
  ASSERT_TRUE(list_text_open(&files, list_text_first, file_list_limit));
  ASSERT_TRUE(list_text_open(&dirs, list_text_first, dir_list_limit));
  EXPECT_EQ(302, disk_lists_fill("C:\\MANY\\*.BIO", "C:\\MANY\\*.*", &files, &dirs));
  drive_entries_add('C', &dirs);
  EXPECT_EQ(400, files.lines);
  EXPECT_FALSE(files.cut);
  EXPECT_EQ(400u * 10 - 1, files.length);
  EXPECT_EQ(0, strncmp(files.text, "F0000.BIO\nF0001.BIO", 19));
  EXPECT_STREQ("F0399.BIO", strrchr(files.text, '\n') + 1);
  EXPECT_EQ(302 + 2, dirs.lines);
  EXPECT_FALSE(dirs.cut);
  EXPECT_NE(nullptr, strstr(dirs.text, "[D0299]\n[-A-]\n[-Z-]"));
  list_text_close(&files);
  list_text_close(&dirs);
  // In the dialog: End and Enter choose the last file.
  cd("C:\\MANY");
  std::string out;
  EXPECT_EQ(-1, run(true, "*.BIO", "key 0F09\nkey 4F00\nkey 1C0D\n", &out));
  EXPECT_EQ("C:\\MANY\\F0399.BIO", out);
}

TEST_F(FileDialog, ListsBeyondTheirLimitEndWithAVisibleLine) {
  char n[16];
  for (int i = 0; i < 1500; ++i) {
    snprintf(n, sizeof n, "MANY/F%04d.BIO", i);
    file(n);
  }
  for (int i = 0; i < 800; ++i) {
    snprintf(n, sizeof n, "MANY/D%04d", i);
    dir(n);
  }
  list_text files, dirs;
  ASSERT_TRUE(list_text_open(&files, list_text_first, file_list_limit));
  ASSERT_TRUE(list_text_open(&dirs, list_text_first, dir_list_limit));
  int16_t dir_lines = disk_lists_fill("C:\\MANY\\*.BIO", "C:\\MANY\\*.*", &files, &dirs);
  drive_entries_add('C', &dirs);
  EXPECT_TRUE(files.cut);
  EXPECT_LE(files.size, (uint16_t)file_list_limit);
  EXPECT_GT(files.lines, 700);
  EXPECT_STREQ("(more files...)", strrchr(files.text, '\n') + 1);
  EXPECT_EQ(files.length, strlen(files.text));
  EXPECT_TRUE(dirs.cut);
  EXPECT_LE(dirs.size, (uint16_t)dir_list_limit);
  EXPECT_GT(dir_lines, 400);
  // The drive lines follow the marker line.
  EXPECT_NE(nullptr, strstr(dirs.text, "\n(more dirs...)\n[-A-]\n[-Z-]"));
  EXPECT_EQ(dir_lines + 3, dirs.lines);
  EXPECT_EQ('A', drive_line_letter(&dirs, (int16_t)(dir_lines + 1)));
  int16_t files_listed = (int16_t)(files.lines - 1);
  list_text_close(&files);
  list_text_close(&dirs);

  // Choosing either "(more ...)" line beeps and changes nothing; the file
  // before it is chosen by name.
  cd("C:\\MANY");
  size_t before = beeps();
  std::string keys = "key 0F09\nkey 4F00\nkey 1C0D\n"              // (more files...)
                     "key 0F09\nkey 4F00\nkey 4800\nkey 4800\nkey 1C0D\n"  // (more dirs...)
                     "snap\nkey 0F00\nkey 4F00\nkey 4800\nkey 1C0D\n";
  std::string out;
  EXPECT_EQ(-1, run(true, "*.BIO", keys, &out));
  EXPECT_EQ(before + 2, beeps());
  char last[32];
  snprintf(last, sizeof last, "C:\\MANY\\F%04d.BIO", files_listed - 1);
  EXPECT_EQ(last, out);
  ASSERT_EQ(1u, snaps.size());
  EXPECT_NE(std::string::npos, snaps[0].find("Path\\file:    C:\\MANY\\*.BIO  ")) << snaps[0];
  EXPECT_NE(std::string::npos, snaps[0].find("►(more dirs...)")) << snaps[0];
}

// ---------------------------------------------------------------- paths

TEST_F(FileDialog, PathChangeDir) {
  struct dir_case {
    const char* path;
    const char* entry;
    const char* result;
  };
  const dir_case cases[] = {
      {"C:\\DOS\\*.*", "UTIL", "C:\\DOS\\UTIL\\*.*"},
      {"C:\\DOS\\*.bio", "UTIL", "C:\\DOS\\UTIL\\*.bio"},
      {"C:\\DOS\\UTIL\\*.*", "..", "C:\\DOS\\*.*"},
      {"C:\\DOS\\UTIL\\*.bio", "..", "C:\\DOS\\*.bio"},
      {"C:\\*.bio", "..", "C:\\*.bio"},
      {"C:\\IMAGES\\*.bio", ".", "C:\\IMAGES\\*.bio"},
      {"*.bio", "SUB", "SUB\\*.bio"},
      {"A:*.bio", "SUB", "A:SUB\\*.bio"},
      {"C:\\X\\NAME", "SUB", "C:\\X\\SUB\\NAME"},
  };
  for (const dir_case& c : cases) {
    char path[file_dialog_path_size];
    strcpy(path, c.path);
    EXPECT_TRUE(path_change_dir(path, c.entry)) << c.path << " " << c.entry;
    EXPECT_STREQ(c.result, path) << c.path << " " << c.entry;
  }
  // A result beyond 99 characters is refused and the path kept.
  char path[file_dialog_path_size];
  std::string deep = "C:\\" + std::string(80, 'D') + "\\*.bio";
  strcpy(path, deep.c_str());
  EXPECT_TRUE(path_change_dir(path, "ABCDEFGH"));  // 98 characters
  EXPECT_EQ(98u, strlen(path));
  std::string kept = path;
  EXPECT_FALSE(path_change_dir(path, "X"));
  EXPECT_EQ(kept, path);
  // A drive change keeps the names, goes to the root.
  char pattern[file_dialog_path_size] = "C:\\DOS\\*.*";
  strcpy(path, "C:\\DOS\\UTIL\\*.bio");
  EXPECT_TRUE(path_change_drive('a', pattern, path));
  EXPECT_STREQ("A:\\*.*", pattern);
  EXPECT_STREQ("A:\\*.bio", path);
}

TEST_F(FileDialog, PathsNeverOutgrowTheBuffer) {
  // Ten levels of eight-letter directories make C:\...\*.bio 98 characters;
  // walking into an eleventh is refused with a beep.
  std::string rel;
  for (int i = 0; i < 11; ++i) {
    char level[12];
    snprintf(level, sizeof level, "%sLEVEL%03d", i ? "/" : "", i);
    rel += level;
  }
  dir(rel);
  cd("C:\\LEVEL000\\LEVEL001\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005");
  size_t before = beeps();
  // The line after [.] and [..]; the selection stays on that line.
  std::string into = "key 1C0D\n";
  std::string out;
  EXPECT_EQ(-1, run(true, "*.bio", "key 0F09\nkey 0F09\nkey 5000\nkey 5000\n" + into + into +
                                       into + into + into + "key 0F09\nkey 1C0D\n", &out));
  EXPECT_EQ(before + 1, beeps());
  EXPECT_EQ(
      "C:\\LEVEL000\\LEVEL001\\LEVEL002\\LEVEL003\\LEVEL004\\LEVEL005\\LEVEL006\\LEVEL007\\"
      "LEVEL008\\LEVEL009\\*.bio",
      out);
  // An initial name too long for the buffer is cut to fit.
  cd("C:\\");
  std::string initial(120, 'N');
  char name[200];
  memset(name, '#', sizeof name);
  strcpy(name, initial.c_str());
  script("key 0F09\nkey 0F09\nkey 1C0D\n");
  EXPECT_EQ(-1, file_save_dialog(name));
  EXPECT_EQ("C:\\" + std::string(96, 'N'), std::string(name));
}

// ---------------------------------------------------------------- mouse

TEST_F(FileDialog, SaveOkWithAPatternListsInsteadOfSaving) {
  std::string out, keys;
  for (int i = 0; i < 12; ++i) keys += "key 5300\n";
  // "*.*" typed, then the OK button clicked (row 19): the directory list
  // shows the folders again and the dialog stays; Esc then cancels.
  keys += "text *.*\nclick 19 6\nsnap\nkey 011B\n";
  EXPECT_EQ(0, run(false, "SAVE.BIO", keys, &out));
  EXPECT_EQ("", out);
  ASSERT_EQ(1u, snaps.size());
  EXPECT_NE(std::string::npos, snaps[0].find("[IMAGES]")) << snaps[0];
}

TEST_F(FileDialog, MouseDoubleClickOnListEntries) {
  boot("[machine]\nfloppies = 1\n", 0);
  cd("C:\\IMAGES");
  // SYS.BIO is the second line of the file list: row 11, text from column 5.
  // A double click chooses even on a list without the focus (the first
  // press brings the focus there and counts as the first half).
  std::string out;
  EXPECT_EQ(-1, run(true, "*.bio", "click 11 7\nclick 11 7\n", &out));
  EXPECT_EQ("C:\\IMAGES\\SYS.BIO", out);
  // A double click on [..] in the directory list walks up.
  EXPECT_EQ(-1, run(true, "*.bio", "key 0F09\nkey 0F09\nclick 11 45\nclick 11 45\nsnap\n"
                                   "key 0F09\nkey 1C0D\n", &out));
  EXPECT_EQ("C:\\*.bio", out);
  ASSERT_EQ(1u, snaps.size());
  EXPECT_NE(std::string::npos, snaps[0].find("│►A.BIO")) << snaps[0];
  // On an empty file list it only beeps.
  size_t before = beeps();
  EXPECT_EQ(0, run(true, "*.xyz", "key 0F09\nclick 10 7\nclick 10 7\nkey 011B\n", &out));
  EXPECT_EQ(before + 1, beeps());
}

// A click right of the text in the path field puts the edit position just
// after the text, wherever the click lands right of it: in the field, or
// between its end (column 66) and the frame, where nothing shows the
// field's extent. What is typed next is added, not written over the drive
// letter.
TEST_F(FileDialog, AClickRightOfTheTextEditsAfterIt) {
  boot("[machine]\nfloppies = 1\n", 0);
  for (int col : {25, 40, 60, 66, 67, 68}) {
    SCOPED_TRACE(col);
    snaps.clear();
    std::string out;
    // The field's text "C:\*.bio" stands on row 5 from column 17; first the
    // focus goes to the file list, so that the click brings it back.
    EXPECT_EQ(0, run(true, "*.bio", "key 0F09\nclick 5 " + std::to_string(col) + "\ntext X\nsnap\nkey 011B\n",
                     &out));
    ASSERT_EQ(1u, snaps.size());
    EXPECT_NE(std::string::npos, snaps[0].find("Path\\file:    C:\\*.bioX ")) << snaps[0];
    // Clicked again while the field has the focus: the same.
    snaps.clear();
    EXPECT_EQ(0, run(true, "*.bio", "click 5 " + std::to_string(col) + "\ntext Y\nsnap\nkey 011B\n", &out));
    ASSERT_EQ(1u, snaps.size());
    EXPECT_NE(std::string::npos, snaps[0].find("Path\\file:    C:\\*.bioY ")) << snaps[0];
  }
}

// The wheel scrolls the list under the pointer as its arrows do, three rows
// a notch; over a list without the focus it brings the focus there first.
TEST_F(FileDialog, TheWheelScrollsTheListUnderThePointer) {
  boot("[machine]\nfloppies = 1\n", 0);
  for (int i = 1; i <= 20; ++i) file((i < 10 ? "F0" : "F") + std::to_string(i) + ".BIO");
  // The file list's rows are 10 to 17 from column 4: a report at row 12,
  // column 8 is SGR's 13;9. Button 65 turns the wheel down, 64 up.
  const std::string down = "bytes \\e[<65;9;13M\nsnap\n", up = "bytes \\e[<64;9;13M\nsnap\n";
  std::string out;
  EXPECT_EQ(0, run(true, "*.bio", down + down + up + "key 011B\n", &out));
  ASSERT_EQ(3u, snaps.size());
  // A.BIO B.BIO F01.BIO ...: one notch shows F02.BIO first, two F05.BIO.
  EXPECT_NE(std::string::npos, snaps[0].find("║│►F02.BIO")) << snaps[0];
  EXPECT_NE(std::string::npos, snaps[1].find("║│►F05.BIO")) << snaps[1];
  EXPECT_NE(std::string::npos, snaps[2].find("║│ F02.BIO")) << snaps[2];
  // Over the dialog's empty space the wheel does nothing.
  snaps.clear();
  EXPECT_EQ(0, run(true, "*.bio", "bytes \\e[<65;60;6M\nsnap\nkey 011B\n", &out));
  ASSERT_EQ(1u, snaps.size());
  EXPECT_NE(std::string::npos, snaps[0].find("║│►A.BIO")) << snaps[0];
}

// ---------------------------------------------------------------- korvane

TEST(FileDialogRun, UpdateAndSaveOpenTheirDialogsOverTheMainMenu) {
  kvtest::temp_dir dir;
  kvtest::write_file(dir / "m" / "machine.ini", "[area 1]\ntype = 1\nsize = 65536\n");
  kvtest::write_file(dir / "c" / "A.BIO", "x");
  kvtest::write_file(dir / "c" / "IMAGES" / "SYS.BIO", "x");
  // Title, Update, the area; in the dialog [IMAGES]; Escape; then Save, the
  // area, Escape; Exit Program.
  kvtest::write_file(dir / "keys.txt",
                     "key 1C0D\nkey 5000\nkey 5000\nkey 1C0D\nkey 1C0D\nsnap\n"
                     "key 0F09\nkey 0F09\nkey 1C0D\nsnap\nkey 011B\n"
                     "key 7700\nkey 5000\nkey 1C0D\nkey 1C0D\nsnap\nkey 011B\nkey 7500\nkey 1C0D\n");
  kvtest::run_result r = kvtest::run_program(
      KORVANE_BIN, {}, dir / "c",
      {"KORVANE_MACHINE=" + (dir / "m").string(), "KORVANE_INPUT=" + (dir / "keys.txt").string()});
  EXPECT_EQ(0, r.status) << r.err;
  std::string text = kvtest::read_file(dir / "m" / "screens.txt");
  std::vector<std::string> shots;
  for (size_t pos = 0; (pos = text.find("=== SNAP ", pos)) != std::string::npos; ++pos)
    shots.push_back(text.substr(pos, text.find("=== SNAP ", pos + 1) - pos));
  ASSERT_EQ(3u, shots.size()) << text;
  EXPECT_NE(std::string::npos, shots[0].find(
      "  ║  ╔══════════════════════ Enter Path\\Filename ═══════════════════════╗\n"
      "  ║  ║Enter the path and name of the data image file.                   ║\n"
      "  ║  ║Path\\file:    C:\\*.bio                                            ║\n")) << shots[0];
  EXPECT_NE(std::string::npos, shots[0].find("║│►A.BIO                │                │►[IMAGES]")) << shots[0];
  EXPECT_NE(std::string::npos, shots[1].find("Path\\file:    C:\\IMAGES\\*.bio  ")) << shots[1];
  EXPECT_NE(std::string::npos, shots[1].find("║│►SYS.BIO              │                │►[.]")) << shots[1];
  EXPECT_NE(std::string::npos, shots[2].find("Enter the path and name of the file to receive saved FLASH data.")) << shots[2];
  EXPECT_NE(std::string::npos, shots[2].find("              C:\\*.bio  ")) << shots[2];
}

}  // namespace
