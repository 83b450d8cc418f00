// korvane's screens on the headless console: the message boxes and the wait
// notice, the main and area menus, the image dialogs, the saved directory.
// Keys and clicks come from input scripts; a "snap" in a script hands the
// screen, as the program has drawn it, to the test.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "korvane/flash/startup.h"
#include "korvane/screens/image_dialogs.h"
#include "korvane/screens/menus.h"
#include "korvane/screens/message_box.h"
#include "korvane/ui/input/ui_input.h"
#include "platform/host/term_input_host.h"
#include "platform/host/vpc.h"
#include "platform/platform.h"
#include "test_support.h"
#include "test_ui_support.h"

namespace {

// Each "snap" step in an input script becomes one of these, taken inside the program's own loop
// while its window is up. It keeps the screen text and cells and the top window's focus, style and
// colours, so a test can check them after the screen has closed.
struct snap {
  std::string text;            // the rows, without the heading line
  std::vector<uint8_t> cells;  // character, attribute
  int windows = 0;             // windows on the stack then
  int focus_area = 0;          // of the top window
  int style = -1;              // of the top window
  uint8_t frame_attr = 0, title_attr = 0;
};
// A global because take_snap is installed as a plain function hook and cannot carry a capture;
// SetUp clears it, and tests that expect one snap per case clear it again before each case.
std::vector<snap> g_snaps;

// When no window is open, focus_area and style keep their defaults of 0 and -1 and both colours
// stay 0.
void take_snap(const std::string& text) {
  snap s;
  // If the text has no newline, find gives npos and npos + 1 wraps to 0, so the whole text is
  // kept.
  s.text = text.substr(text.find('\n') + 1);
  s.cells = screen_cells();
  s.windows = window_count;
  if (window_count > 0) {
    const ui_window* w = win_get(window_stack[window_count - 1]);
    s.focus_area = w->focus_area;
    s.style = w->style;
    s.frame_attr = w->colours[role_frame];
    s.title_attr = w->colours[role_title];
  }
  g_snaps.push_back(s);
}

// Two bytes per cell on an 80-column screen; for example, row 2 column 5 has its character at (2 *
// 80 + 5) * 2 = 330 and its attribute at 331.
uint8_t attr_at(const snap& s, int row, int col) { return s.cells[(row * 80 + col) * 2 + 1]; }
uint8_t char_at(const snap& s, int row, int col) { return s.cells[(row * 80 + col) * 2]; }

// Where a text (code page 437) stands on the screen; false when nowhere.
bool find_text(const snap& s, const char* text, int* row, int* col) {
  size_t n = strlen(text);
  // Rows are scanned top to bottom and columns left to right, only where the whole text still
  // fits, so the first match in reading order wins; an empty text matches at row 0, column 0.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c + (int)n <= 80; ++c) {
      // k counts how many leading bytes match. Comparing as uint8_t lets frame bytes above 0x7F,
      // such as 0xC9, match the text's bytes.
      size_t k = 0;
      while (k < n && char_at(s, r, c + (int)k) == (uint8_t)text[k]) ++k;
      if (k == n) {
        *row = r;
        *col = c;
        return true;
      }
    }
  return false;
}

// Counts every 50 Hz tone recorded since the host was reset. Tests take a count before and after a
// step, and the difference is the number of refusals that step caused.
size_t beeps() {
  size_t n = 0;
  for (const host_tone& t : host_tones()) n += t.frequency_hz == 50;
  return n;
}

// Rows [top, top + count) of a snap.
std::string rows_of(const snap& s, int top, int count) {
  std::string out;
  size_t pos = 0;
  // Walks from the first row, but only rows from top onward are appended, each with its trailing
  // spaces cut. Afterwards, trailing blank lines are dropped down to a single final newline:
  // "a\n\n\n" becomes "a\n", which matches how the goldens end.
  for (int r = 0; r < top + count; ++r) {
    size_t end = s.text.find('\n', pos);
    if (r >= top) {
      std::string line = s.text.substr(pos, end - pos);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    pos = end + 1;
  }
  while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
  return out;
}

// A golden screen written as a raw string that starts on the line after its
// opening quote.
std::string golden(const char* text) { return text[0] == '\n' ? text + 1 : text; }

// Each test gets a fresh VGA console, an empty input script, no recorded events and no snaps, so
// one test's keys, clicks or windows cannot leak into the next.
class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test_reset(host_display::vga);
    host_input_reset();
    host_events_clear();
    // Zeroes the click and held-button state the input layer keeps between events, so a click left
    // from an earlier test cannot pair with a new one into a double click.
    click_count = 0;
    click_code = -1;
    click_index = -1;
    last_code = 0;
    left_held = 0;
    held_ticks = 0;
    last_cell_col = last_cell_row = 0;
    g_snaps.clear();
    // Every "snap" step in a script from here on calls take_snap.
    host_snap_hook = take_snap;
  }
  // ui_stop runs first so the engine is down before the hook and the script go away; clearing the
  // hook keeps tests without this fixture from writing into g_snaps.
  void TearDown() override {
    ui_stop();
    host_snap_hook = nullptr;
    host_input_reset();
  }
  // Starts the engine with the mouse and puts up the backdrop.
  void open() { screens_open(0); }
  // An ASSERT inside a void helper only returns from the helper, so a bad script fails the test
  // but the caller still runs on.
  void script(const std::string& text) {
    std::string error;
    ASSERT_TRUE(host_script_load(text, &error)) << error;
  }
  // A nonzero count means the screen returned before reading every scripted step, for example on
  // an earlier key than the test meant.
  void expect_script_used() { EXPECT_EQ(host_script_left(), 0u) << "the screen ended early"; }
};

// ------------------------------------------------------------ message boxes

TEST_F(Screens, MessageBoxKindsGiveTitleAndStyle) {
  // Kinds 0 and 1 give their own title and style; 2, 3 and -1 all give the error box, so any other
  // kind falls to the error style in these cases.
  struct kind_case {
    int16_t kind;
    const char* title;
    int style;
  } cases[] = {{0, " Message ", style_dialog}, {1, " Warning ", style_warning},
               {2, " ERROR ", style_error},    {3, " ERROR ", style_error},
               {-1, " ERROR ", style_error}};
  open();
  for (const kind_case& c : cases) {
    SCOPED_TRACE(c.kind);
    g_snaps.clear();
    // The snap is taken while the box is up and waiting; the Enter after it presses Continue and
    // ends message_box.
    script("snap\nkey 1C0D\n");
    message_box(c.kind, "Some text.", 0);
    expect_script_used();
    ASSERT_EQ(g_snaps.size(), 1u);
    const snap& s = g_snaps[0];
    EXPECT_EQ(s.windows, 2) << "the backdrop and the box";
    int row, col;
    ASSERT_TRUE(find_text(s, c.title, &row, &col)) << s.text;
    // The title sits in the top line of the frame, in the style's colours.
    int left = col;
    while (left > 0 && char_at(s, row, left) != 0xC9) --left;
    // Walks left from the title to the nearest 0xC9, the code page 437 double top-left corner,
    // which must be on the title's row.
    EXPECT_EQ(char_at(s, row, left), 0xC9) << "a double frame";
    EXPECT_EQ(s.style, c.style);
    // The corner in the frame colour and the title's first letter in the title colour tie both to
    // the top window's colour table.
    EXPECT_EQ(attr_at(s, row, left), s.frame_attr);
    EXPECT_EQ(attr_at(s, row, col + 1), s.title_attr);
    EXPECT_NE(s.text.find("Some text."), std::string::npos);
    EXPECT_NE(s.text.find("Continue"), std::string::npos);
    // After message_box returns, only the backdrop is left on the stack.
    EXPECT_EQ(window_count, 1) << "the box is gone";
  }
}

TEST_F(Screens, ErrorBoxGolden) {
  open();
  script("snap\nkey 1C0D\n");
  // The box is sized to its longest line. The tab after "Second line," (12 characters) moves to
  // column 16, as the golden shows with four spaces.
  message_box(msg_error, "First line.\nSecond line,\ta tab.", 0);
  expect_script_used();
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_EQ(rows_of(g_snaps[0], 0, 25), golden(R"(
                                  Korvane R3.0                          F1=Help
















                                   ╔════════ ERROR ═════════╗
                                   ║First line.             ║
                                   ║Second line,    a tab.  ║
                                   ║────────────────────────║
                                   ║ ►Continue◄             ║
                                   ╚════════════════════════╝
)"));
}

TEST_F(Screens, EscapeDoesNotCloseAMessageBox) {
  open();
  // Escape comes first and must be refused; the snap then shows the box still up, and the Enter
  // closes it.
  script("key 011B\nsnap\nkey 1C0D\n");
  size_t before = beeps();
  message_box(msg_message, "Done.", 0);
  expect_script_used();
  EXPECT_EQ(beeps(), before + 1);
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_EQ(g_snaps[0].windows, 2) << "still up after Escape";
}

// The script holds only the snap. When it runs out, the callback reads where Continue was drawn
// and queues one click there; a single click is enough to end the box.
TEST_F(Screens, MessageBoxEndsOnAClickOnContinue) {
  open();
  script("snap\n");
  // The button's place comes from the snap: the script goes on after it.
  host_script_on_exhausted([] {
    int row, col;
    ASSERT_TRUE(find_text(g_snaps.at(0), "Continue", &row, &col));
    host_script_click(row, col);
  });
  message_box(msg_message, "Done.", 0);
  // Cleared so the callback cannot queue clicks for a later screen in this process.
  host_script_on_exhausted(nullptr);
  EXPECT_EQ(window_count, 1);
}

// With the third argument set to 1, message_box sounds the alarm and exits with code 3 instead of
// waiting. The event hook prints the window count when the "alarm" line comes; "windows=1" shows
// that only the backdrop was up, so no box was pushed.
TEST_F(Screens, UnattendedMessageBoxSoundsTheAlarmWithoutAWindow) {
  open();
  host_event_hook = [](const char* line) {
    if (strcmp(line, "alarm") == 0) fprintf(stderr, "windows=%d\n", (int)window_count);
  };
  // EXPECT_EXIT runs the call in a child process and matches its stderr against the given text as
  // a regular expression.
  EXPECT_EXIT(message_box(msg_error, "Never shown.", 1), ::testing::ExitedWithCode(3),
              "failure alarm sounding; the machine must be reset\nwindows=1\n");
  host_event_hook = nullptr;
}

// The notice is one window that takes no input: showing it twice still adds one window, it reads
// no script, and hiding it restores the backdrop's cells byte for byte.
TEST_F(Screens, WaitNoticeStaysUpWithoutInput) {
  open();
  std::vector<uint8_t> before = screen_cells();
  EXPECT_FALSE(wait_notice_up());
  wait_notice_show();
  EXPECT_TRUE(wait_notice_up());
  EXPECT_EQ(window_count, 2);
  wait_notice_show();  // already up: still one notice
  EXPECT_EQ(window_count, 2);
  // Showing the notice read no scripted steps.
  EXPECT_EQ(host_script_left(), 0u);
  std::string shown = console_screen_text();
  EXPECT_NE(shown.find("** Please Wait **"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Continue"), std::string::npos);
  wait_notice_hide_if_up();
  EXPECT_FALSE(wait_notice_up());
  EXPECT_EQ(window_count, 1);
  EXPECT_EQ(screen_diff(before, screen_cells()), "");
  wait_notice_hide_if_up();  // down already: nothing happens
  EXPECT_EQ(window_count, 1);
}

TEST_F(Screens, WaitNoticeGolden) {
  open();
  wait_notice_show();
  snap s;
  s.text = console_screen_text();
  // The notice is drawn without the F1=Help mark in the heading row, unlike the message box.
  EXPECT_EQ(rows_of(s, 0, 25), golden(R"(
                                  Korvane R3.0


  ╔════════════════════╗
  ║                    ║
  ║ ** Please Wait **  ║
  ╚════════════════════╝
)"));
  wait_notice_hide();
}

// ------------------------------------------------------------ menus

TEST_F(Screens, MainMenuGoldenAndChoices) {
  open();
  // Built once. Each main_menu_choose call below reuses the same window, so the focus stays where
  // the last choice left it.
  main_menu_build();
  // Down and Enter: Save. Then the same window again, the focus still on
  // Save: Escape only beeps; Up and Enter: Verify; a double click on Exit.
  script("snap\nkey 5000\nkey 1C0D\n");
  // Down skips the blank rows from Verify to Save; choices count from 0 in screen order: Verify 0,
  // Save 1, Exit 3.
  EXPECT_EQ(main_menu_choose(), 1);
  expect_script_used();
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_EQ(rows_of(g_snaps[0], 0, 25), golden(R"(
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
)"));
  size_t before = beeps();
  // Escape beeps once and changes nothing; Up moves from Save, where the first choice left the
  // focus, back to Verify.
  script("key 011B\nkey 4800\nkey 1C0D\n");
  EXPECT_EQ(main_menu_choose(), 0);
  EXPECT_EQ(beeps(), before + 1);
  int row, col;
  ASSERT_TRUE(find_text(g_snaps[0], "Exit Program", &row, &col));
  // Two clicks three columns into "Exit Program", taken from the first snap, make a double click
  // that chooses Exit.
  script("click " + std::to_string(row) + " " + std::to_string(col + 3) + "\nclick " +
         std::to_string(row) + " " + std::to_string(col + 3) + "\n");
  EXPECT_EQ(main_menu_choose(), 3);
  expect_script_used();
  screens_close();
  EXPECT_EQ(window_count, 0);
  uint8_t start = 0, end = 0;
  video_get_cursor(0, nullptr, nullptr, &start, &end);
  EXPECT_EQ(start, 12);
  EXPECT_EQ(end, 13);
}

// Each record starts zeroed, with its area type set from 1 upward and its name copied up to 24
// bytes. A name of 24 bytes or more therefore has no NUL inside those 24 bytes.
std::vector<BIOS_info> areas_named(const std::vector<std::string>& names) {
  std::vector<BIOS_info> v(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    memset(&v[i], 0, sizeof v[i]);
    v[i].logical_area_type = (uint8_t)(i + 1);
    memcpy(v[i].log_area_str, names[i].data(), std::min(names[i].size(), (size_t)24));
  }
  return v;
}

// Areas give their index from 0 and the return entry gives count + 1. With 3 areas, Down twice
// reaches the third area (2) and End reaches the return entry (4); with no areas, the return entry
// alone gives 1.
TEST_F(Screens, AreaMenuResults) {
  struct menu_case {
    int count;
    const char* keys;
    int result;
  } cases[] = {
      {0, "key 1C0D", 1},                              // only "Return to Main Menu"
      {3, "key 5000\nkey 5000\nkey 1C0D", 2},         // the third area
      {3, "key 7500\nkey 1C0D", 4},                    // End: the return entry
      {3, "key 011B\nkey 1C0D", 0},                    // Escape only beeps
      {19, "key 7500\nkey 4800\nkey 1C0D", 18},        // the 19th area
      {19, "key 7500\nkey 1C0D", 20},
      {25, "key 7500\nkey 1C0D", 26},                  // more than fit: 19 shown
  };
  open();
  main_menu_build();
  std::vector<BIOS_info> areas;
  for (int i = 0; i < 19; ++i) areas.push_back(areas_named({"Area " + std::to_string(i + 1)})[0]);
  for (const menu_case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(std::string(c.keys) + "\n");
    EXPECT_EQ(area_menu_choose((int16_t)c.count, areas.data(), op_verify), c.result);
    expect_script_used();
    // The area menu takes its window down on return; the backdrop and the main menu stay.
    EXPECT_EQ(window_count, 2) << "the menu is gone";
  }
}

// The help box of a scrolled area menu stays off the focused entry: the
// screen has room for it above the entry or below it.
TEST_F(Screens, TheHelpBoxLeavesTheFocusedEntryInSight) {
  std::vector<BIOS_info> areas;
  for (int i = 0; i < 19; ++i) areas.push_back(areas_named({"Area " + std::to_string(i + 1)})[0]);
  open();
  main_menu_build();
  struct place_case {
    const char* keys;
    const char* entry;  // the focused entry's text
  } cases[] = {
      {"", "Verify Area 1"},
      {"key 7500", "  Return to Main Menu"},  // not the help text's "<Return ..."
      {"key 7500\nkey 4800", "Verify Area 19"},
      {"key 7500\nkey 7700", "Verify Area 1"},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(c.keys);
    g_snaps.clear();
    // Keys move the focus, the snap records where the help box went, then Ctrl-End and Enter leave
    // through the return entry, which gives 19 + 1 = 20.
    script(std::string(c.keys) + "\nsnap\nkey 7500\nkey 1C0D\n");
    EXPECT_EQ(area_menu_choose(19, areas.data(), op_verify), 20);
    ASSERT_EQ(g_snaps.size(), 1u);
    // The entry and the focus mark's row right of it, whole: no frame of
    // the box among them.
    int row, col, help_row, help_col;
    ASSERT_TRUE(find_text(g_snaps[0], c.entry, &row, &col)) << g_snaps[0].text;
    ASSERT_TRUE(find_text(g_snaps[0], " Help ", &help_row, &help_col)) << g_snaps[0].text;
    // Checks the entry and ten columns to its right for 0xBA, the double vertical bar; finding one
    // there would mean the help box's side frame crosses the focused entry's row.
    for (int k = col; k < col + (int)strlen(c.entry) + 10; ++k)
      EXPECT_NE(char_at(g_snaps[0], row, k), 0xBA) << g_snaps[0].text;
  }
}

// Each operation has its own title and entry prefix; operation 7, which is not one of the three,
// is drawn as an update menu.
TEST_F(Screens, AreaMenuTitlesPrefixesAndRows) {
  struct op_case {
    int16_t op;
    const char* title;
    const char* prefix;
  } cases[] = {{op_verify, " Verify FLASH Area ", "Verify "},
               {op_save, " Save FLASH Area ", "Save "},
               {op_update, " Update FLASH Area ", "Update "},
               {7, " Update FLASH Area ", "Update "}};
  std::vector<BIOS_info> areas =
      areas_named({"System BIOS", "ABCDEFGHIJKLMNOPQRSTUVWX", "Boot Block"});
  // The second name fills all 24 bytes: no NUL follows it in the record.
  areas[1].log_area_str[23] = 'X';
  open();
  for (const op_case& c : cases) {
    SCOPED_TRACE(c.title);
    g_snaps.clear();
    script("snap\nkey 7500\nkey 1C0D\n");
    EXPECT_EQ(area_menu_choose(3, areas.data(), c.op), 4);
    ASSERT_EQ(g_snaps.size(), 1u);
    const snap& s = g_snaps[0];
    int row, col, r, k;
    ASSERT_TRUE(find_text(s, c.title, &row, &col)) << s.text;
    std::string first = std::string(c.prefix) + "System BIOS";
    std::string second = std::string(c.prefix) + "ABCDEFGHIJKLMNOPQRSTUVWX";
    ASSERT_TRUE(find_text(s, first.c_str(), &r, &k)) << s.text;
    int r2, k2;
    // The trailing space shows the 24-byte name stops at its 24th byte and does not run on into
    // the bytes after it.
    ASSERT_TRUE(find_text(s, (second + " ").c_str(), &r2, &k2)) << "cut at 24: " << s.text;
    int r4, k4;
    ASSERT_TRUE(find_text(s, "Return to Main Menu", &r4, &k4));
    // Entries sit on every other row in one column: with areas at rows r, r + 2 and r + 4, the
    // return entry is at r + 6.
    EXPECT_EQ(r2, r + 2);
    EXPECT_EQ(r4, r + 6);
    EXPECT_EQ(k2, k);
    EXPECT_EQ(k4, k);
  }
}

TEST_F(Screens, AreaMenuOfNineteenAreasGolden) {
  std::vector<std::string> names;
  for (int i = 1; i <= 19; ++i) names.push_back("Flash Area " + std::to_string(i));
  std::vector<BIOS_info> areas = areas_named(names);
  open();
  main_menu_build();
  // The first snap shows the menu as it opens; the second is taken after Ctrl-End has moved the
  // focus to the return entry.
  script("snap\nkey 7500\nsnap\nkey 1C0D\n");
  EXPECT_EQ(area_menu_choose(19, areas.data(), op_update), 20);
  ASSERT_EQ(g_snaps.size(), 2u);
  EXPECT_EQ(rows_of(g_snaps[0], 0, 25), golden(R"(
                                  Korvane R3.0


  ╔══╔═══════════════ Update FLASH Area ═══════════════╗
  ║  ║  Update Flash Area 1                            ║
  ║  ║                                                 ║
  ║  ║  Update Flash Area 2                            ║
  ║  ║                                                 ║
  ║  ║  Update Flash Area 3                            ║
  ║  ║                                                 ║
  ║  ║  Update Flash Area 4                            ║
  ╚══║                                                 ║
     ║  Update Flash Area 5                            ║
     ║                                                 ║
     ║  Update Flash Area 6                            ║
     ║                                                 ║
     ║  Update Flash A╔═══════════════════════ Help ════════════════════════╗
     ║                ║ Choose the area to process from the above menu      ║
     ║  Update Flash A║ items. Select the <Return to Main Menu> option to   ║
     ║                ║ cancel operation.                                   ║
     ║  Update Flash A║                                                     ║
     ║                ║                                                     ║
     ╚════════════════╚═════════════════════════════════════════════════════╝
)"));
  // Ctrl-End scrolled the menu under the box: the box went to the top, off
  // the focused entry.
  EXPECT_EQ(rows_of(g_snaps[1], 0, 25), golden(R"(
                                  Korvane R3.0


  ╔══╔═══════════════ ╔═══════════════════════ Help ════════════════════════╗
  ║  ║                ║ Choose the area to process from the above menu      ║
  ║  ║  Update Flash A║ items. Select the <Return to Main Menu> option to   ║
  ║  ║                ║ cancel operation.                                   ║
  ║  ║  Update Flash A║                                                     ║
  ║  ║                ║                                                     ║
  ║  ║  Update Flash A╚═════════════════════════════════════════════════════╝
  ║  ║                                                 ║
  ╚══║  Update Flash Area 15                           ║
     ║                                                 ║
     ║  Update Flash Area 16                           ║
     ║                                                 ║
     ║  Update Flash Area 17                           ║
     ║                                                 ║
     ║  Update Flash Area 18                           ║
     ║                                                 ║
     ║  Update Flash Area 19                           ║
     ║                                                 ║
     ║  Return to Main Menu                            ║
     ╚═════════════════════════════════════════════════╝
)"));
}

TEST_F(Screens, AreaMenuEntryChosenByDoubleClick) {
  std::vector<BIOS_info> areas = areas_named({"One", "Two", "Three"});
  open();
  script("snap\n");
  // Two clicks on the same cell of "Save Two" make the double click that chooses the second area,
  // index 1.
  host_script_on_exhausted([] {
    int row, col;
    ASSERT_TRUE(find_text(g_snaps.at(0), "Save Two", &row, &col));
    host_script_click(row, col);
    host_script_click(row, col);
  });
  EXPECT_EQ(area_menu_choose(3, areas.data(), op_save), 1);
  host_script_on_exhausted(nullptr);
}

// ------------------------------------------------------------ image dialogs

TEST(TimeStamp, Format) {
  // The stamp reads month/day/year-hour:minute with two digits each: the year keeps only its last
  // two digits (2000 gives "00"), and seconds and hundredths are dropped.
  struct stamp_case {
    dos_date date;
    dos_time time;
    const char* text;
  } cases[] = {
      {{2026, 3, 5, 4}, {14, 7, 59, 99}, "03/05/26-14:07"},
      {{1999, 12, 31, 5}, {23, 59, 0, 0}, "12/31/99-23:59"},
      {{2000, 1, 1, 6}, {0, 0, 0, 0}, "01/01/00-00:00"},
  };
  for (const stamp_case& c : cases) {
    char out[16];
    // Filling with 'Z' first shows which bytes the formatter wrote: 14 characters and a NUL at
    // byte 14, while byte 15 stays.
    memset(out, 'Z', sizeof out);
    time_stamp_format(&c.date, &c.time, out);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(out[15], 'Z') << "the checksum byte is not written";
  }
}

area_image saved_header() {
  area_image h = kvtest::make_header("Old title", 1, 131072, 0, 65536, false, "KV000002.BIO");
  // Byte 15 gets a known value so the dialog tests can check that stamping the time leaves it
  // alone.
  h.time_stamp[15] = 0x5A;
  return h;
}

TEST_F(Screens, ImageInfoDialogGoldenAndAccept) {
  open();
  area_image h = saved_header();
  // A title of 31 characters; a 32nd is refused with a beep.
  script("snap\ntext ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\nsnap\nkey 1C0D\n");
  size_t before = beeps();
  dos_date d0;
  dos_time t0;
  dos_get_date(&d0);
  dos_get_time(&t0);
  // The dialog gives -1 when accepted and 0 when cancelled; the 2 and the name are shown as the
  // number of files and the filename.
  EXPECT_EQ(image_info_dialog(&h, 2, "KV000001.BIO"), -1);
  expect_script_used();
  EXPECT_EQ(beeps(), before + 1);
  // The typed text has 32 characters; the field keeps 31 and the one beep is for the 32nd.
  EXPECT_STREQ(h.image_title, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  char expected[16];
  time_stamp_format(&d0, &t0, expected);
  // The dialog stamps the time when it runs: its 14 characters match a stamp formatted from the
  // date and time read just before, with the NUL at byte 14 and byte 15 untouched.
  EXPECT_EQ(std::string(h.time_stamp, 14), std::string(expected, 14));
  EXPECT_EQ(h.time_stamp[14], 0);
  EXPECT_EQ((uint8_t)h.time_stamp[15], 0x5A);
  ASSERT_EQ(g_snaps.size(), 2u);
  std::string expected_screen = golden(R"(
                                  Korvane R3.0                          F1=Help


  ╔═══════════════ Data Image Information ════════════════╗
  ║ Enter the FLASH Data Image title:                     ║
  ║ [Enter] to accept or [Esc] to cancel save operation.  ║
  ║                                                       ║
  ║                                                       ║
  ║Image Title:                                           ║
  ║                                                       ║
  ║                                                       ║
  ║      Area Size:      131072                           ║
  ║Number of Files:      2                                ║
  ║       Filename:      KV000001.BIO                     ║
  ║  Next Filename:      KV000002.BIO                     ║
  ║───────────────────────────────────────────────────────║
  ║ ►OK=Enter◄  <Cancel=Esc>                              ║
  ╚═══════════════════════════════════════════════════════╝
)");
  // The first snap is taken before any typing and shows an empty title field, though the header
  // held "Old title".
  EXPECT_EQ(rows_of(g_snaps[0], 0, 25), expected_screen) << "the title field starts empty";
  EXPECT_EQ(window_count, 1);
}

TEST_F(Screens, ImageInfoDialogEditsTheAreaSize) {
  open();
  area_image h = saved_header();
  // Tab to the area size, clear it, type 65536, accept with the OK button.
  script("key 0F09\nkey 5300\nkey 5300\nkey 5300\nkey 5300\nkey 5300\nkey 5300\n"
         "text 65536\nkey 1C0D\n");
  // Tab moves from the title to the area size, six Deletes clear the six digits of 131072, the new
  // value is typed, and Enter accepts.
  EXPECT_EQ(image_info_dialog(&h, 1, "A.BIO"), -1);
  expect_script_used();
  uint32_t size;
  memcpy(&size, &h.bios_info_data.logical_area_size, 4);
  EXPECT_EQ(size, 65536u);
}

TEST_F(Screens, ImageInfoDialogShowsTheLargestAreaWhole) {
  open();
  area_image h = kvtest::make_header("Big", 1, 16777216, 0, 65536, false, "BIG.BI1");
  script("snap\nkey 1C0D\n");
  // 16777216 has eight digits; the field shows all of them followed by a space, and accepting
  // leaves the value as it was.
  EXPECT_EQ(image_info_dialog(&h, 256, "BIG.BIO"), -1);
  ASSERT_EQ(g_snaps.size(), 1u);
  EXPECT_NE(g_snaps[0].text.find("Area Size:      16777216 "), std::string::npos) << g_snaps[0].text;
  uint32_t size;
  memcpy(&size, &h.bios_info_data.logical_area_size, 4);
  EXPECT_EQ(size, 16777216u);
}

TEST_F(Screens, ImageInfoDialogEscapeCancelsAfterStamping) {
  open();
  area_image h = saved_header();
  // The stamp is zeroed first, so the '/' and '-' seen after Escape can only have come from the
  // dialog.
  memset(h.time_stamp, 0, 15);
  script("text Kept?\nkey 011B\n");
  EXPECT_EQ(image_info_dialog(&h, 1, "A.BIO"), 0);
  // Escape gives 0, yet the stamp has already been written by then, in the MM/DD/YY-HH:MM form;
  // the area size keeps its old value.
  EXPECT_EQ(h.time_stamp[2], '/');
  EXPECT_EQ(h.time_stamp[8], '-');
  uint32_t size;
  memcpy(&size, &h.bios_info_data.logical_area_size, 4);
  EXPECT_EQ(size, 131072u);
}

TEST_F(Screens, ImageInfoDialogSkipsTheShownFields) {
  open();
  area_image h = saved_header();
  // Title, area size, then the buttons: OK, Cancel (Enter on it cancels).
  script("key 0F09\nkey 0F09\nkey 0F09\nkey 1C0D\n");
  // Three Tabs go from the title to the area size, then OK, then Cancel, so the shown fields never
  // take the focus and Enter on Cancel gives 0.
  EXPECT_EQ(image_info_dialog(&h, 1, "A.BIO"), 0);
  expect_script_used();
}

// Every shown field is filled to its end, and the reserved string has exactly 16 bytes with no NUL
// in them.
area_image loaded_header() {
  area_image h = kvtest::make_header("Release 7 of the system BIOS", 1, 131072, 0, 65536, true);
  memcpy(h.time_stamp, "03/05/26-14:07", 15);
  h.time_stamp[15] = 0x41;
  memcpy(h.bios_res_str, "0123456789ABCDEF", 16);  // no NUL: the header ends here
  return h;
}

TEST_F(Screens, ImageConfirmDialogGolden) {
  open();
  area_image h = loaded_header();
  // The whole record is compared after the dialog, so any byte it wrote, the stamp's byte 15
  // included, would show up.
  area_image copy = h;
  script("snap\nkey 1C0D\n");
  EXPECT_EQ(image_confirm_dialog(&h), -1);
  expect_script_used();
  EXPECT_EQ(memcmp(&h, &copy, sizeof h), 0) << "nothing changed";
  ASSERT_EQ(g_snaps.size(), 1u);
  // With no editable fields, the focus opens on the Continue button.
  EXPECT_EQ(g_snaps[0].focus_area, focus_on_button) << "the fields take no focus";
  EXPECT_EQ(rows_of(g_snaps[0], 0, 25), golden(R"(
                                  Korvane R3.0                          F1=Help


 ╔══════════════════════════════ VERIFY IMAGE ══════════════════════════════╗
 ║The following FLASH Data File has been successfully loaded. If this is    ║
 ║the correct file for loading into FLASH Memory then <CONTINUE>.           ║
 ║                                                                          ║
 ║WARNING:  Continuing will destroy the current contents of this FLASH      ║
 ║memory area!!                                                             ║
 ║                                                                          ║
 ║      Data Image Title:   Release 7 of the system BIOS                    ║
 ║             Timestamp:   03/05/26-14:07                                  ║
 ║  BIOS Reserved String:   0123456789ABCDEF                                ║
 ║──────────────────────────────────────────────────────────────────────────║
 ║ ►Continue with programming◄  <Cancel programming>                        ║
 ╚══════════════════════════════════════════════════════════════════════════╝
)"));
}

TEST_F(Screens, ImageConfirmDialogButtons) {
  struct button_case {
    const char* keys;
    int result;
  } cases[] = {
      {"key 011B", 0},
      {"key 0F09\nkey 1C0D", 0},            // Tab reaches Cancel: no field between
      {"key 0F09\nkey 0F09\nkey 1C0D", -1},  // and comes back to Continue
      {"key 3920", -1},                     // Space on the focused button
  };
  // As with the image information dialog, -1 means go on and 0 means cancel; the same header is
  // reused because the dialog changes nothing in it.
  open();
  area_image h = loaded_header();
  for (const button_case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(std::string(c.keys) + "\n");
    EXPECT_EQ(image_confirm_dialog(&h), c.result);
    expect_script_used();
  }
}

// ------------------------------------------------------------ saved directory

class SavedDirectory : public ::testing::Test {
 protected:
  // Both before and after each test the drives are reset onto the temporary directory, so a test
  // that changes drive or directory leaves nothing behind for the next.
  void SetUp() override { host_drives_reset(c.path().string()); }
  void TearDown() override { host_drives_reset(c.path().string()); }
  // Destroyed after TearDown runs, so the drives are reset while the directory still exists.
  kvtest::temp_dir c;
};

TEST_F(SavedDirectory, AnyDirectoryIsRestored) {
  // 62 characters of directory path: with "C:\\" more than the 59 bytes an
  // older buffer held.
  std::string dos;
  std::filesystem::path host = c.path();
  for (int i = 0; i < 7; ++i) {
    // Seven parts of 8 characters plus 6 backslashes make 56 + 6 = 62 characters.
    std::string part = "DIR" + std::to_string(i) + "XXXX";
    dos += (i ? "\\" : "") + part;
    host /= part;
  }
  ASSERT_EQ(dos.size(), 62u);
  std::filesystem::create_directories(host);
  ASSERT_EQ(dos_chdir(dos.c_str()), 0);
  char saved[saved_directory_size];
  // The saved text starts with the drive letter, colon and backslash, then the path as dos_get_cwd
  // reports it.
  save_current_directory(saved, sizeof saved);
  EXPECT_EQ(std::string(saved), "C:\\" + dos);
  ASSERT_EQ(dos_chdir("\\"), 0);
  // Drives count from 0 here, so 25 is Z: and the 2 read back below is C:, the drive
  // restore_current_directory brings back.
  dos_set_drive(25);  // Z:
  EXPECT_EQ(restore_current_directory(saved), 0);
  EXPECT_EQ(dos_get_drive(), 2);
  char now[64];
  // The path is read back without its drive and leading backslash, so it compares equal to the
  // parts joined by backslashes.
  ASSERT_EQ(dos_get_cwd(0, now), 0);
  EXPECT_EQ(std::string(now), dos);
}

TEST_F(SavedDirectory, AGoneDirectoryGives255) {
  std::filesystem::create_directories(c / "GONE");
  ASSERT_EQ(dos_chdir("GONE"), 0);
  char saved[saved_directory_size];
  save_current_directory(saved, sizeof saved);
  EXPECT_EQ(std::string(saved), "C:\\GONE");
  ASSERT_EQ(dos_chdir("\\"), 0);
  std::filesystem::remove(c / "GONE");
  // The saved text still names the removed directory, and restoring it gives 255.
  EXPECT_EQ(restore_current_directory(saved), 255);
}

}  // namespace
