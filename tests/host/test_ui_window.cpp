// Window records, lifecycle and drawing: golden screens of the cases that
// matter (geometry, cascade, shadows, titles, lists, fields, restore).
#include <gtest/gtest.h>
#include <string.h>

#include "tests/host/test_ui_support.h"

namespace {

// Fixture for the window tests; each test starts its own UI session with ui_test_start, so the
// fixture needs only a teardown.
class UiWindow : public ::testing::Test {
 protected:
  // Runs after every test, whether it passed or failed, so a test that switched to EGA, mono or a
  // tall screen leaves the next test a plain VGA host.
  void TearDown() override { ui_test_reset(host_display::vga); }
};

// One group of text with optional items, and buttons.
struct dialog {
  // The three vectors own the records that win_create is given through data(). Adding to a vector
  // after create() can reallocate it, so items and buttons are added before create(); later tests
  // take &items[0] only afterwards.
  std::vector<ui_group> groups;
  std::vector<ui_item> items;
  std::vector<ui_button> buttons;
  // Builds exactly one group holding the text and its indent; indent 0 lets the text fill the
  // content width, as the width tests rely on.
  explicit dialog(const char* text, int16_t indent = 1) {
    groups.resize(1);
    groups[0] = ui_group{};
    groups[0].text = text;
    groups[0].indent = indent;
    link_groups(groups);
  }
  dialog& item(const ui_item& it) {
    items.push_back(it);
    return *this;
  }
  dialog& add_button(const ui_button& b) {
    buttons.push_back(b);
    return *this;
  }
  // Links the items and points group 0 at them, or at null when there are none, at the moment of
  // creation so the pointer matches the vector's final storage.
  ui_group* g() {
    link_items(items);
    groups[0].items = items.empty() ? nullptr : items.data();
    return groups.data();
  }
  // Same for the buttons; null when the dialog has none, which gives focus to items or nothing.
  ui_button* b() {
    link_buttons(buttons);
    return buttons.empty() ? nullptr : buttons.data();
  }
  // gp is taken in its own statement so g() runs before b(); within one call's argument list C++
  // leaves the order of evaluation unspecified.
  int16_t create(int16_t style, const char* title, int16_t options = 0) {
    ui_group* gp = g();
    return win_create(style, options, title, gp, b());
  }
};

TEST_F(UiWindow, MessageBoxGeometryAndLook) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  dialog mb("One\nTwo\nThree");
  mb.add_button(button("Ok", 1, key_enter_code));
  int16_t h = mb.create(style_dialog, "Message");
  // Handles start at 100; later tests count 100 + i and reuse 100 once the first window is gone.
  ASSERT_EQ(100, h);
  ui_window* w = win_get(h);
  // 3 content rows + separator + button row + 2 frame rows; at least 20 wide.
  EXPECT_EQ(7, w->height);
  // The widest line, "Three", is 5 columns, yet the dialog is still 20 wide: that is the minimum
  // width.
  EXPECT_EQ(20, w->width);
  EXPECT_EQ(3, w->client_height);
  EXPECT_EQ(1, w->button_rows);
  EXPECT_EQ(1, w->page_count);
  // The only hot key comes from the single button's key_enter_code.
  EXPECT_EQ(1, w->hotkey_count);
  EXPECT_EQ(key_enter_code, w->hotkeys[0].key);
  ASSERT_EQ(0, win_show(h));
  // With no items, the focus goes straight to the button.
  EXPECT_EQ(focus_on_button, w->focus_area);
  // Row 3, column 2 is the first cascade position, the same one the cascade test checks.
  EXPECT_EQ(
      "╔════ Message ═════╗\n"
      "║ One              ║\n"
      "║ Two              ║\n"
      "║ Three            ║\n"
      "║──────────────────║\n"
      "║ ►Ok◄             ║\n"
      "╚══════════════════╝",
      screen_block(3, 2, 7, 20));
  // First dialog: colour set 7 of the bright table; the title in role 1; the
  // focused default button in role 9.
  EXPECT_EQ("B9 B9 B9 B9 B9", attr_span(3, 2, 5));
  // The title row: " Message " spans 9 cells from column 7, after ╔ at 2 and four ═ at 3–6.
  EXPECT_EQ("B9 B9 B9 B9 B9 B9 B9 B9 B9", attr_span(3, 7, 9));
  // Row 8 is top 3 + 5, the button row; columns 4–7 hold ►Ok◄.
  EXPECT_EQ("9B 9B 9B 9B", attr_span(8, 4, 4));
  // The shadow: two columns right, one row below, from left + 2.
  EXPECT_TRUE(attrs_all(4, 22, 7, 2, 0x07));
  EXPECT_TRUE(attrs_all(10, 4, 1, 20, 0x07));
  // The status line and the cursor parked below the screen.
  EXPECT_TRUE(attrs_all(24, 0, 1, 80, 0x9B));
  // Row 25 equals screen_lines, one row past the last visible row.
  EXPECT_EQ(25, host_video_cursor().row);
}

// Each nested dialog moves 2 rows down and 3 columns right, (3,2) → (5,5) → (7,8), and the colour
// sets alternate 7, 1, 7.
TEST_F(UiWindow, NestedDialogsCascadeAndAlternateColours) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  dialog a("First"), b("Second"), c("Third");
  int16_t ha = a.create(style_dialog, nullptr);
  ASSERT_EQ(0, win_show(ha));
  int16_t hb = b.create(style_dialog, nullptr);
  ASSERT_EQ(0, win_show(hb));
  int16_t hc = c.create(style_dialog, nullptr);
  ASSERT_EQ(0, win_show(hc));
  ui_window *wa = win_get(ha), *wb = win_get(hb), *wc = win_get(hc);
  EXPECT_EQ(3, wa->top);
  EXPECT_EQ(2, wa->left);
  EXPECT_EQ(5, wb->top);
  EXPECT_EQ(5, wb->left);
  EXPECT_EQ(7, wc->top);
  EXPECT_EQ(8, wc->left);
  EXPECT_EQ(0, memcmp(wa->colours, colours_bright[7], colour_roles));
  EXPECT_EQ(0, memcmp(wb->colours, colours_bright[1], colour_roles));
  EXPECT_EQ(0, memcmp(wc->colours, colours_bright[7], colour_roles));
  // cascade_depth is 1 with no dialogs (see the too-wide case), so three dialogs make it 4.
  EXPECT_EQ(4, cascade_depth);
  EXPECT_EQ(0, win_destroy(hc));
  EXPECT_EQ(3, cascade_depth);
  // A new one takes the freed place and colours again.
  int16_t hd = c.create(style_dialog, nullptr);
  EXPECT_EQ(hc, hd);
  EXPECT_EQ(7, win_get(hd)->top);
  EXPECT_EQ(8, win_get(hd)->left);
}

// The title " MAIN MENU " is 11 wide; (50 − 11) / 2 = 19 with integer division, so it starts at
// left + 19 and left + 18 is still ═.
TEST_F(UiWindow, TitleCentredWithOneBlankEachSide) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  // Content 46 wide makes the window 50 wide.
  dialog d("0123456789012345678901234567890123456789012345", 0);
  int16_t h = d.create(style_dialog, "MAIN MENU");
  ui_window* w = win_get(h);
  // 46 content columns + 4 gives 50, the same +4 as 40 → 44 in the button-row case.
  ASSERT_EQ(50, w->width);
  ASSERT_EQ(0, win_show(h));
  EXPECT_EQ(" MAIN MENU ", console_text(w->top, w->left + 19, 11));
  EXPECT_EQ("═", console_text(w->top, w->left + 18, 1));
  EXPECT_EQ("B9 B9 B9 B9 B9 B9 B9 B9 B9 B9 B9", attr_span(w->top, w->left + 19, 11));
}

// The right shadow is 2 columns on 25 lines and 1 on 50, clipped at column 80; the bottom shadow
// always starts at left + 2.
TEST_F(UiWindow, ShadowAtTheRightEdgeAndOnFiftyLines) {
  struct shadow_case {
    int flags;
    int lines;
    int left;
    int width;
    int right_shadow_cols;
  };
  const shadow_case cases[] = {
      {0, 25, 10, 20, 2},              // columns 30 and 31
      {dflag_tall, 50, 10, 20, 1},     // one column on 50 lines
      {0, 25, 59, 20, 1},              // ends at column 78: one column left
      {0, 25, 60, 20, 0},              // ends at the screen's edge
  };
  for (const shadow_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "left " << c.left << " lines " << c.lines);
    ASSERT_EQ(0, ui_test_start(host_display::vga, c.flags));
    ASSERT_EQ(c.lines, screen_lines);
    fill_rect('.', 0, 0, 80, screen_lines, 0x1E);
    // The frame covers rows 4–9, so the right shadow is checked on rows 5 and 10, and row 4 beside
    // the frame stays unshaded.
    draw_frame(frame_set(2), 4, c.left, 6, c.width, 0x70, 0x70, -1);
    // g is the first column past the frame. With left 59 it is 79, leaving room for one shadow
    // column; with left 60 it is 80 and the loop checks nothing.
    int g = c.left + c.width;
    for (int col = g; col < 80; ++col) {
      bool shadow = col < g + c.right_shadow_cols;
      EXPECT_EQ(shadow ? 0x07 : 0x1E, console_attr(5, col)) << "column " << col;
      EXPECT_EQ(shadow ? 0x07 : 0x1E, console_attr(10, col)) << "column " << col;
      EXPECT_EQ(0x1E, console_attr(4, col));
    }
    // Bottom shadow from left + 2; the characters under it stay.
    EXPECT_EQ(0x1E, console_attr(10, c.left + 1));
    EXPECT_EQ(0x07, console_attr(10, c.left + 2));
    EXPECT_EQ('.', console_char(10, c.left + 2));
    EXPECT_EQ(0x1E, console_attr(11, c.left + 2));
  }
}

TEST_F(UiWindow, ErrorBoxOnFiftyLinesEndsTwoRowsAboveTheStatusLine) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, dflag_tall));
  ASSERT_EQ(50, screen_lines);
  dialog d("The file cannot be opened.");
  d.add_button(button("Ok", 1, key_enter_code));
  // Error style uses colour set 4 instead of the dialog's 7, and sits near the bottom instead of
  // at the cascade position.
  int16_t h = d.create(style_error, "ERROR");
  ui_window* w = win_get(h);
  // top 43 + height 5 − 1 = 47; the shadow takes row 48 and the status line row 49.
  EXPECT_EQ(47, w->top + w->height - 1 + 0);  // last row 47, shadow on 48, status line 49
  EXPECT_EQ(35, w->left);
  EXPECT_EQ(0, memcmp(w->colours, colours_bright[4], colour_roles));
  ASSERT_EQ(0, win_show(h));
  EXPECT_EQ(
      "╔═══════════ ERROR ═══════════╗\n"
      "║ The file cannot be opened.  ║\n"
      "║─────────────────────────────║\n"
      "║ ►Ok◄                        ║\n"
      "╚═════════════════════════════╝",
      screen_block(43, 35, 5, 31));
  // Bottom shadow on row 48 from left + 2 = 37 for 30 columns up to 66; the right shadow is the
  // single column 66 (35 + 31) on rows 44–48.
  EXPECT_TRUE(attrs_all(48, 37, 1, 30, 0x07));  // one-column shadow on 50 lines
  EXPECT_TRUE(attrs_all(44, 66, 5, 1, 0x07));
  // Column 36 on row 48 is left + 1 and still has the 0x07 the start left there.
  EXPECT_EQ(0x07, console_attr(48, 36));  // left of the shadow: untouched
}

TEST_F(UiWindow, TooWideAndSecondBackdropAndHandlesRunOut) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static char v[80] = "";
  // A field of size 73 cannot fit, so creation fails with ui_too_wide, records no window and
  // leaves cascade_depth at 1.
  dialog wide("A field reaching past column 72");
  wide.item(text_item(nullptr, v, 73));
  EXPECT_EQ(ui_too_wide, wide.create(style_dialog, nullptr));
  EXPECT_EQ(0, window_count);
  EXPECT_EQ(1, cascade_depth);
  // The backdrop takes handle 100; a second backdrop is refused while the first exists.
  int16_t bd = win_create(style_backdrop, 0, "T", nullptr, nullptr);
  EXPECT_EQ(100, bd);
  EXPECT_EQ(ui_second_backdrop, win_create(style_backdrop, 0, "T", nullptr, nullptr));
  dialog d("x");
  // Handles 101 to 100 + max_windows − 1 plus the backdrop fill all max_windows slots, so the next
  // create reports ui_no_memory.
  for (int i = 1; i < max_windows; ++i) ASSERT_EQ(100 + i, d.create(style_warning, nullptr));
  EXPECT_EQ(ui_no_memory, d.create(style_warning, nullptr));
  // Destroyed from the top down, because only the top window may be destroyed; once the backdrop
  // goes, title_window_exists is 0 and a new backdrop gets 100 again.
  for (int i = max_windows - 1; i >= 1; --i) ASSERT_EQ(0, win_destroy(static_cast<int16_t>(100 + i)));
  EXPECT_EQ(0, win_destroy(bd));
  EXPECT_EQ(0, title_window_exists);
  EXPECT_EQ(100, win_create(style_backdrop, 0, "T", nullptr, nullptr));
}

TEST_F(UiWindow, OnlyTheTopWindowIsShownUpdatedOrDestroyed) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static char value[11] = "abc";
  dialog a("A"), b("B");
  a.item(text_item("Name:", value, 10));
  int16_t ha = a.create(style_dialog, nullptr);
  // A created window that has not been shown is refused for updates even though nothing sits above
  // it.
  EXPECT_EQ(ui_not_top, win_update_item(ha, &a.items[0]));  // not shown yet
  ASSERT_EQ(0, win_show(ha));
  auto before = screen_cells();
  // Showing the same window twice is refused, and the screen diff proves the refused call drew
  // nothing.
  EXPECT_EQ(ui_not_top, win_show(ha));  // a second time
  EXPECT_EQ("", screen_diff(before, screen_cells()));
  // hb is only created, not shown, yet it already makes ha not-top for show, destroy and update.
  int16_t hb = b.create(style_dialog, nullptr);
  EXPECT_EQ(ui_not_top, win_show(ha));
  EXPECT_EQ(ui_not_top, win_destroy(ha));
  EXPECT_EQ(ui_not_top, win_update_item(ha, &a.items[0]));
  ui_item stranger = text_item("X", value, 10);
  ASSERT_EQ(0, win_show(hb));
  // An item that is not among the top window's records gives ui_no_item rather than ui_not_top.
  EXPECT_EQ(ui_no_item, win_update_item(hb, &stranger));
  // Handles that were never issued, above or below the range, also report ui_not_top.
  EXPECT_EQ(ui_not_top, win_show(12345));
  EXPECT_EQ(ui_not_top, win_destroy(99));
}

// Showing b over a never-shown window must not draw a's scroll bar column or the row two below its
// client area; destroying b then brings back rows 0–23 exactly.
TEST_F(UiWindow, AWindowNeverShownIsNotTouchedByTheOneAboveIt) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  fill_rect('#', 0, 0, 80, 25, 0x1E);
  dialog a("Never shown, with buttons");
  a.add_button(button("Ok", 1, key_enter_code));
  int16_t ha = a.create(style_dialog, "A");
  ui_window* wa = win_get(ha);
  dialog b("Shown");
  int16_t hb = b.create(style_warning, "B");
  ASSERT_EQ(0, win_show(hb));
  EXPECT_TRUE(attrs_all(wa->client_top, wa->scroll_bar_col, wa->client_height, 1, 0x1E));
  EXPECT_TRUE(attrs_all(wa->client_bottom + 2, wa->left + 1, 1, wa->width - 2, 0x1E));
  ASSERT_EQ(0, win_destroy(hb));
  EXPECT_TRUE(attrs_all(0, 0, 24, 80, 0x1E));
}

// Records are laid out at creation: positions, list heights, top lines, choice counts and
// corrected selections.
TEST_F(UiWindow, LayoutRulesOfTheRecords) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static char v[5] = "ab";
  static int16_t sel_a = 9, sel_b = -1, sel_c = 12;
  const char* twelve = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl";
  dialog d("Line one\nLine two");
  d.item(text_item("L:", v, 4));
  d.item(list_item(nullptr, twelve, &sel_a, 7, 6));
  d.item(list_item(nullptr, twelve, &sel_b, 7, 6));
  d.item(list_item(nullptr, "x\ny\n", &sel_c, 3, 6));
  int16_t h = d.create(style_dialog, nullptr);
  ui_window* w = win_get(h);
  // Two text lines take rows 0–1 and the blank row 2, so the field sits on row 3.
  EXPECT_EQ(3, w->items[0].row);  // the row after the text and a blank row
  // 7 visible lines + 2 frame rows = 9.
  EXPECT_EQ(9, w->items[1].height);
  // Selection 9 with 7 visible lines gives 9 − 7 + 1 = 3, making the selection the last visible
  // line.
  EXPECT_EQ(3, w->items[1].top_line);
  EXPECT_EQ(12, w->items[1].choice_count);
  // Out-of-range selections are written back as 0: sel_b was −1, and sel_c was 12 with only two
  // choices.
  EXPECT_EQ(0, sel_b);
  EXPECT_EQ(0, sel_c);
  EXPECT_EQ(2, w->items[3].choice_count);  // a trailing line break adds no line
  // frame_set(5) returns the same set as frame_set(2), while 0 gets its own set.
  EXPECT_EQ(frame_sets[2], frame_set(2));
  EXPECT_EQ(frame_sets[2], frame_set(5));
  EXPECT_EQ(frame_sets[0], frame_set(0));
}

TEST_F(UiWindow, TextFieldsScrolledEchoedAndWrapped) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  // The path field is 10 columns wide; "<" and ">" mark text hidden on the left and right.
  static char path[51] = "C:\\A_VERY_LONG_DIRECTORY\\FILE0001";  // 33 characters
  static char secret[11] = "abcd";
  static char info[81] = "A read-only text that is wrapped over several rows of the field.";
  dialog d("Fields", 1);
  d.item(text_item("Path:", path, 50, 10));
  d.item(text_item("Key:", secret, 10, 0, 2));
  d.item(text_item(nullptr, info, 80, 20, item_read_only));
  int16_t h = d.create(style_dialog, nullptr);
  ui_window* w = win_get(h);
  ASSERT_EQ(4, w->items[2].height);
  ASSERT_EQ(0, win_show(h));
  int row0 = w->client_top + w->items[0].row;
  int col0 = w->left + 1 + w->items[0].col;
  // At first_char 0, 9 characters show and ">" takes the 10th column.
  EXPECT_EQ("C:\\A_VERY>", console_text(row0, col0, 10));
  w->items[0].first_char = 5;
  // draw_field's third argument is the first row of the item to draw, the fourth the screen row to
  // draw it at, and the fifth the number of rows.
  draw_field(h, 0, 0, static_cast<int16_t>(row0), 1, w->items[0].colour);
  // "<" covers character 5; E to G are characters 6–13, and ">" follows because more text remains.
  EXPECT_EQ("<ERY_LONG>", console_text(row0, col0, 10));
  w->items[0].first_char = 25;  // the rest fits: no ">"
  draw_field(h, 0, 0, static_cast<int16_t>(row0), 1, w->items[0].colour);
  // From 25 only 8 characters are left, F to 1; "<" covers F, and ILE0001 plus two blanks fill the
  // rest.
  EXPECT_EQ("<ILE0001  ", console_text(row0, col0, 10));
  int row1 = w->client_top + w->items[1].row;
  // The last argument 2 makes the field echo each character as X; the four characters of "abcd"
  // give XXXX.
  EXPECT_EQ("XXXX      ", console_text(row1, w->left + 1 + w->items[1].col, 10));
  // The read-only text wraps at the field's 20 columns into the 4 rows of its height.
  int row2 = w->client_top + w->items[2].row;
  EXPECT_EQ(
      "A read-only text    \n"
      "that is wrapped over\n"
      "several rows of the \n"
      "field.              ",
      screen_block(row2, w->left + 1 + w->items[2].col, 4, 20));
}

// Twelve choices in seven visible lines: the scroll bar holds ↑, five track rows and ↓, and ░
// marks the thumb.
TEST_F(UiWindow, ListBoxThumbAndPartlyHiddenBox) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static int16_t sel = 0;
  const char* twelve = "~Alpha\nBeta\nGamma\nDelta\nEpsilon\nZeta\nEta\nTheta\nIota\nKappa\nLambda\nMu";
  dialog d(nullptr);
  d.item(list_item(nullptr, twelve, &sel, 7, 8));
  int16_t h = d.create(style_dialog, nullptr);
  ui_window* w = win_get(h);
  ASSERT_EQ(0, win_show(h));
  int top = w->client_top + w->items[0].row;
  int left = w->left + 1 + w->items[0].col;
  EXPECT_EQ(
      "┌──────────┐\n"
      "│►Alpha    ↑\n"
      "│ Beta     ░\n"
      "│ Gamma    ▓\n"
      "│ Delta    ▓\n"
      "│ Epsilon  ▓\n"
      "│ Zeta     ▓\n"
      "│ Eta      ↓\n"
      "└──────────┘",
      screen_block(top, left, 9, 12));
  // The arrow cells use 0x0F, not the field colour.
  EXPECT_EQ(0x0F, console_attr(top + 1, left + 11));
  // The hot letter keeps the text's background with the hot-key foreground.
  uint8_t field = w->items[0].colour;
  // The blink bit and foreground (0x8F) come from the hot-key role, the background (0x70) from the
  // field.
  EXPECT_EQ((w->colours[role_hotkey] & 0x8F) | (field & 0x70), console_attr(top + 1, left + 2));
  // Scrolled to the last position: the thumb on the last track row.
  w->items[0].top_line = 5;
  draw_field(h, 0, 0, static_cast<int16_t>(top), 9, field);
  EXPECT_EQ("▓\n▓\n▓\n▓\n░", screen_block(top + 2, left + 11, 5, 1));
  // Only the bottom frame row shows: just that row is drawn.
  fill_rect(' ', static_cast<int16_t>(top), static_cast<int16_t>(left), 12, 9, 0x07);
  draw_field(h, 0, 8, static_cast<int16_t>(top), 1, field);
  EXPECT_EQ("└──────────┘\n            ", screen_block(top, left, 2, 12));
  // Two rows hidden (the top frame and the first choice line).
  draw_field(h, 0, 2, static_cast<int16_t>(top), 3, field);
  // top_line is still 5: the first choice shown is 5 + 1.
  EXPECT_EQ("│ Eta      ▓\n│ Theta    ▓\n│ Iota     ▓", screen_block(top, left, 3, 12));
}

// n is the box height in rows; the last position, total − n, lands on the last of n − 2 track
// rows: 4 for n 7 and 17 for n 20.
TEST(UiScrollBar, ThumbIndex) {
  struct thumb_case { int n, position, total, index; };
  const thumb_case cases[] = {
      {7, 0, 12, 0}, {7, 5, 12, 4}, {7, 1, 12, 1}, {7, 4, 12, 3}, {3, 5, 9, 0},
      {9, 0, 9, 0},  // nothing to scroll
      {20, 1, 40, 1}, {20, 19, 40, 16}, {20, 20, 40, 17},
  };
  for (const thumb_case& c : cases)
    EXPECT_EQ(c.index, scroll_thumb_index(static_cast<int16_t>(c.n), static_cast<int16_t>(c.position),
                                          static_cast<int16_t>(c.total)))
        << c.n << " " << c.position << " " << c.total;
}

TEST_F(UiWindow, ButtonRowsWrapAtTheAvailableWidth) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  // The buttons do not all fit on one row of the style's width, so the text
  // (40 columns) sets the width: two buttons of 19 columns to a row.
  dialog d("0123456789012345678901234567890123456789", 0);
  d.add_button(button("Button number 1", 1));
  d.add_button(button("Button number 2", 2));
  d.add_button(button("Button number 3", 3));
  d.add_button(button("Button number 4", 4));
  int16_t h = d.create(style_dialog, nullptr);
  ui_window* w = win_get(h);
  ASSERT_EQ(44, w->width);
  EXPECT_EQ(2, w->button_rows);
  ASSERT_EQ(0, win_show(h));
  EXPECT_EQ(w->buttons[0].row, w->buttons[1].row);
  EXPECT_EQ(w->left + 2 + 19, w->buttons[1].col);
  EXPECT_EQ(w->buttons[0].row + 1, w->buttons[2].row);
  EXPECT_EQ(w->left + 2, w->buttons[2].col);
  EXPECT_EQ(w->left + 2 + 19, w->buttons[3].col);
  // An unfocused button shows between "<" and ">"; the focused one gets ► and ◄ instead.
  EXPECT_EQ("<Button number 3>", console_text(w->buttons[2].row, w->left + 2, 17));
}

TEST_F(UiWindow, ButtonsWiderThanTheContentStayInsideTheFrameAndAreRestored) {
  // Two long buttons do not share a row; the text alone would make the window
  // 20 columns wide, too narrow for either button on its own row.
  struct button_case { const char* first; const char* second; };
  const button_case cases[] = {
      {"A very long button number one", "And a long second button too"},
      {"~Hot key long button number one", "Ends in a hot key marker~"},
      {"Ok", "This one button alone is far wider than the text"},
  };
  for (const button_case& bc : cases) {
    SCOPED_TRACE(bc.second);
    ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
    // A letter in every cell shows up any cell a button spills over or that destroy fails to
    // restore.
    for (int r = 0; r < screen_lines; ++r)
      for (int c = 0; c < 80; ++c)
        put_chars(static_cast<uint8_t>('a' + (r + c) % 26), 0x07, 1, static_cast<int16_t>(r),
                  static_cast<int16_t>(c));
    auto before = screen_cells();
    dialog d("Hi");
    d.add_button(button(bc.first, 1, key_enter_code));
    d.add_button(button(bc.second, 2));
    int16_t h = d.create(style_dialog, nullptr);
    ASSERT_GE(h, 100);
    ui_window* w = win_get(h);
    ASSERT_EQ(0, win_show(h));
    for (int16_t m = 0; m < w->button_count; ++m) {
      SCOPED_TRACE(m);
      const button_layout& b = w->buttons[m];
      // A width of 0 would mean the button was left out; each must show inside the frame columns
      // and above the bottom frame row.
      ASSERT_NE(0, b.width);  // every button shows
      EXPECT_GE(b.col, w->left + 1);
      EXPECT_LE(b.col + b.width, w->left + w->width - 1);
      EXPECT_LE(b.row, w->top + w->height - 2);
    }
    // The right frame column is frame from top to bottom.
    std::string right = screen_block(w->top + 1, w->left + w->width - 1, w->height - 2, 1);
    EXPECT_EQ(std::string::npos, right.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ<>"));
    ASSERT_EQ(0, win_destroy(h));
    auto after = screen_cells();
    // Cells are two bytes, character then attribute. Columns 72–78 of row 0 hold the "F1=Help"
    // tag, and the last row is the status line; both are copied from before since the UI writes
    // them itself.
    for (int c = 72; c < 79; ++c) after[c * 2] = before[c * 2], after[c * 2 + 1] = before[c * 2 + 1];
    for (int c = 0; c < 80; ++c) {
      size_t i = static_cast<size_t>(((screen_lines - 1) * 80 + c) * 2);
      after[i] = before[i];
      after[i + 1] = before[i + 1];
    }
    EXPECT_EQ("", screen_diff(before, after));
    // Stops the session so the next case starts on a fresh screen.
    ui_stop();
  }
}

TEST_F(UiWindow, AHotKeyMarkerWithNothingAfterItIsNotShown) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static int16_t sel = 0;
  dialog d(nullptr);
  d.item(list_item(nullptr, "Alpha~\nBe~ta\nGamma~", &sel, 3, 6));
  int16_t h = d.create(style_dialog, nullptr);
  ui_window* w = win_get(h);
  // Choice width counts only shown characters: Alpha~ and Gamma~ are 5 and Be~ta is 4, so a
  // trailing "~" adds nothing.
  EXPECT_EQ(5, w->items[0].choice_width);
  ASSERT_EQ(0, win_show(h));
  int top = w->client_top + w->items[0].row;
  int left = w->left + 1 + w->items[0].col;
  EXPECT_EQ(
      "┌────────┐\n"
      "│►Alpha  │\n"
      "│ Beta   │\n"
      "│ Gamma  │\n"
      "└────────┘",
      screen_block(top, left, 5, 10));
  // Scrolled sideways by five, the line that ended in "~" shows nothing.
  w->items[0].first_char = 5;
  draw_field(h, 0, 0, static_cast<int16_t>(top), 5, w->items[0].colour);
  // Alpha has only 5 characters, so scrolled by 5 its row shows just "<" and blanks, not the
  // dangling marker.
  EXPECT_EQ("│►<      │", screen_block(top + 1, left, 1, 10));
}

TEST_F(UiWindow, DestroyPutsBackExactlyWhatWasUnderInBothOutputModes) {
  for (int flags : {0, static_cast<int>(dflag_bios_output), static_cast<int>(dflag_tall),
                    static_cast<int>(dflag_tall | dflag_bios_output)}) {
    SCOPED_TRACE(flags);
    ASSERT_EQ(0, ui_test_start(host_display::vga, flags));
    for (int r = 0; r < screen_lines; ++r)
      for (int c = 0; c < 80; ++c)
        put_chars(static_cast<uint8_t>('A' + (r * 7 + c) % 26), static_cast<uint8_t>(r * 80 + c), 1,
                  static_cast<int16_t>(r), static_cast<int16_t>(c));
    auto before = screen_cells();
    uint8_t cur_row, cur_col;
    // Page 0, row 7, column 9, moved afterwards by win_show, as the last check confirms.
    video_set_cursor_pos(0, 7, 9);
    dialog a("Outer window text");
    a.add_button(button("Ok", 1, key_enter_code));
    dialog b("Inner");
    static char t[9] = "12345678";
    b.item(text_item("T:", t, 8));
    int16_t ha = a.create(style_dialog, "A");
    ASSERT_EQ(0, win_show(ha));
    auto with_a = screen_cells();
    int16_t hb = b.create(style_dialog, "B");
    ASSERT_EQ(0, win_show(hb));
    ASSERT_EQ(0, win_destroy(hb));
    // The lower window gets its buttons and focus back as they were.
    EXPECT_EQ("", screen_diff(with_a, screen_cells()));
    ASSERT_EQ(0, win_destroy(ha));
    // Everything but the "F1=Help" tag and the status line, which the focus
    // drawing writes for the whole screen.
    auto after = screen_cells();
    for (int c = 72; c < 79; ++c) after[c * 2] = before[c * 2], after[c * 2 + 1] = before[c * 2 + 1];
    for (int c = 0; c < 80; ++c) {
      size_t i = static_cast<size_t>(((screen_lines - 1) * 80 + c) * 2);
      after[i] = before[i];
      after[i + 1] = before[i + 1];
    }
    EXPECT_EQ("", screen_diff(before, after));
    video_get_cursor(0, &cur_row, &cur_col, nullptr, nullptr);
    EXPECT_EQ(screen_lines, cur_row);  // parked by win_show
  }
}

TEST_F(UiWindow, BothOutputModesDrawTheSameScreenOnEverySize) {
  struct size_case { host_display display; int flags; int lines; };
  const size_case sizes[] = {{host_display::vga, 0, 25},
                             {host_display::ega, dflag_tall, 43},
                             {host_display::vga, dflag_tall, 50}};
  // Each size is drawn once directly and once with dflag_bios_output, and the two screens must
  // match cell for cell.
  for (const size_case& sz : sizes) {
    SCOPED_TRACE(sz.lines);
    std::vector<uint8_t> screens[2];
    for (int mode = 0; mode < 2; ++mode) {
      ASSERT_EQ(0, ui_test_start(sz.display, sz.flags | (mode ? dflag_bios_output : 0)));
      ASSERT_EQ(sz.lines, screen_lines);
      static int16_t sel = 4;
      static char text[21] = "Some text";
      int16_t bd = win_create(style_backdrop, 0, "Backdrop", nullptr, nullptr);
      ASSERT_EQ(0, win_show(bd));
      dialog d("A dialog with a list and a field.");
      d.item(text_item("Field:", text, 20));
      d.item(list_item(nullptr, "One\nTwo\nThree\nFour\nFive\nSix", &sel, 4, 10));
      d.add_button(button("~Yes", 1, key_enter_code));
      d.add_button(button("~No", 0, 0x011B));
      int16_t h = d.create(style_dialog, "Both modes");
      ASSERT_EQ(0, win_show(h));
      dialog e("Something failed.");
      e.add_button(button("Ok", 1, key_enter_code));
      int16_t he = e.create(style_error, "ERROR");
      ASSERT_EQ(0, win_show(he));
      ui_window* we = win_get(he);
      // The error box's last row is lines − 3, so the shadow takes lines − 2 and the status line
      // lines − 1.
      EXPECT_EQ(sz.lines - 3, we->top + we->height - 1);  // two rows above the status line
      EXPECT_EQ("╚", console_text(sz.lines - 3, we->left, 1));
      screens[mode] = screen_cells();
      ui_stop();
    }
    EXPECT_EQ("", screen_diff(screens[0], screens[1]));
  }
}

TEST_F(UiWindow, UpdateItemRedrawsTheNewValue) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static char v[11] = "old value";
  static int32_t n = 42;
  dialog d("x");
  d.item(text_item("V:", v, 10));
  // A kind_long item built by hand: label_row −1 and size 8 columns, enough for −1234567 with its
  // sign.
  ui_item num{};
  num.kind = kind_long;
  num.label_row = -1;
  num.size = 8;
  num.value = &n;
  d.item(num);
  int16_t h = d.create(style_dialog, nullptr);
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  int row = w->client_top + w->items[0].row;
  int col = w->left + 1 + w->items[0].col;
  // Both values change behind the window's back; only win_update_item makes them show.
  strcpy(v, "new");
  n = -1234567;
  EXPECT_EQ(0, win_update_item(h, &d.items[0]));
  EXPECT_EQ(0, win_update_item(h, &d.items[1]));
  EXPECT_EQ("new       ", console_text(row, col, 10));
  EXPECT_EQ("-1234567", console_text(w->client_top + w->items[1].row, w->left + 1 + w->items[1].col, 8));
  // The redrawn field uses colour_current.
  EXPECT_EQ(w->items[0].colour_current, console_attr(row, col));
}

TEST_F(UiWindow, FocusMarkRecoloursAndPutsBack) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static int16_t sel = 1;
  dialog d(nullptr);
  d.item(list_item(nullptr, "One\nTwo\nThree", &sel, 3, 8));
  int16_t h = d.create(style_dialog, nullptr);
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  auto before = screen_cells();
  // The mark fields are set by hand: one row 6 columns wide at client_top + 2, left + 3, with
  // mark_attr as the colour to put back.
  w->mark_item = &d.items[0];
  w->mark_row = static_cast<int16_t>(w->client_top + 2);
  w->mark_col = static_cast<int16_t>(w->left + 3);
  w->mark_rows = 1;
  w->mark_width = 6;
  w->mark_attr = w->items[0].colour_current;
  mark_show(h);
  EXPECT_TRUE(attrs_all(w->mark_row, w->mark_col, 1, 6, w->items[0].colour_focus));
  mark_hide(h);
  // mark_hide must leave the screen exactly as before mark_show.
  EXPECT_EQ("", screen_diff(before, screen_cells()));
}

TEST_F(UiWindow, ScreenSizesOfTheDisplays) {
  struct size_case {
    host_display display;
    int flags;
    int lines;
    int16_t kind;
    uint8_t status;
    const colour_set* table;
  };
  const size_case cases[] = {
      {host_display::vga, 0, 25, display_vga, 0x9B, colours_bright},
      {host_display::vga, dflag_tall, 50, display_vga, 0x9B, colours_bright},
      {host_display::ega, dflag_tall, 43, display_ega, 0x9B, colours_bright},
      {host_display::ega, 0, 25, display_ega, 0x9B, colours_bright},
      {host_display::cga, dflag_tall, 25, display_cga, 0x1B, colours_normal},
      {host_display::mono, 0, 25, display_mono, 0x70, colours_mono},
      {host_display::vga, dflag_mono, 25, display_vga, 0x70, colours_mono},
  };
  for (const size_case& c : cases) {
    // The trace value tells the display kind and the flags apart.
    SCOPED_TRACE(static_cast<int>(c.kind) * 100 + c.flags);
    ASSERT_EQ(0, ui_test_start(c.display, c.flags));
    EXPECT_EQ(c.kind, display_type);
    EXPECT_EQ(c.lines, screen_lines);
    EXPECT_EQ(c.lines, host_video_rows());
    EXPECT_EQ(c.status, status_attr);
    EXPECT_EQ(c.table, colour_table);
    // Only mono uses segment 0xB000; blink stays on for CGA and mono.
    EXPECT_EQ(c.display == host_display::mono ? 0xB000 : 0xB800, screen_segment);
    EXPECT_EQ(c.display == host_display::vga || c.display == host_display::ega ? false : true,
              host_video_blink());
    // A message box ends above the status line on every size.
    dialog d("Text");
    d.add_button(button("Ok", 1, key_enter_code));
    int16_t h = d.create(style_warning, "Warning");
    ui_window* w = win_get(h);
    // top + height = lines − 2 means the last row is lines − 3, as for the error box.
    EXPECT_EQ(c.lines - 2, w->top + w->height);
    ASSERT_EQ(0, win_show(h));
    // A 7-column title starts at left + (width − 7) / 2.
    EXPECT_EQ("Warning", console_text(w->top, w->left + (w->width - 7) / 2, 7));
    ui_stop();
    // Stopping puts a tall screen back to 25 rows.
    EXPECT_EQ(25, host_video_rows());
  }
}

TEST_F(UiWindow, StartSetsModeThreeOnAVgaAndStopPutsBackModeAndCursor) {
  ui_test_reset(host_display::vga);
  // Starting from mode 0x13 on a VGA, ui_start switches to mode 3 and records 0x13 in start_mode
  // for ui_stop.
  video_set_mode(0x13);
  ASSERT_EQ(0, ui_start(dflag_no_pointer));
  EXPECT_EQ(3, host_video_mode());
  EXPECT_EQ(0x13, start_mode);
  ui_stop();
  EXPECT_EQ(0x13, host_video_mode());

  ui_test_reset(host_display::vga);
  video_set_mode(0x13);
  // Already in mode 3, so the stop has no mode to change back; the cursor position and shape set
  // next must come back unchanged.
  video_set_mode(3);
  video_set_cursor_pos(0, 4, 5);
  video_set_cursor_shape(0x0D, 0x0E);
  ASSERT_EQ(0, ui_start(dflag_no_pointer));
  host_cursor c = host_video_cursor();
  // While running, the cursor shape is 3 to 7.
  EXPECT_EQ(3, c.start);
  EXPECT_EQ(7, c.end);
  ui_stop();
  EXPECT_EQ(3, host_video_mode());
  c = host_video_cursor();
  EXPECT_EQ(4, c.row);
  EXPECT_EQ(5, c.col);
  EXPECT_EQ(0x0D, c.start);
  EXPECT_EQ(0x0E, c.end);
}

TEST_F(UiWindow, TallScreenStopGivesBackTheCursorFromBeforeTheSwitch) {
  for (host_display display : {host_display::vga, host_display::ega}) {
    ui_test_reset(display);
    video_set_mode(3);
    video_set_cursor_pos(0, 17, 42);
    video_set_cursor_shape(0x06, 0x07);
    // The shape is set twice; ui_stop must give back the later one, 0x0B–0x0C.
    video_set_cursor_shape(0x0B, 0x0C);
    ASSERT_EQ(0, ui_start(dflag_no_pointer | dflag_tall));
    EXPECT_GT(screen_lines, 25);
    ui_stop();
    host_cursor c = host_video_cursor();
    EXPECT_EQ(25, screen_lines);
    EXPECT_EQ(17, c.row);
    EXPECT_EQ(42, c.col);
    EXPECT_EQ(0x0B, c.start);
    EXPECT_EQ(0x0C, c.end);
  }
}

TEST_F(UiWindow, StopBlanksTheBackdropAndRestoresUnderEveryWindow) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  fill_rect('#', 0, 0, 80, 25, 0x4E);
  int16_t bd = win_create(style_backdrop, 0, "Backdrop", nullptr, nullptr);
  ASSERT_EQ(0, win_show(bd));
  // (80 − 8) / 2 = 36, and the title with one blank each side fills columns 35–44 in 0x9F.
  EXPECT_EQ("Backdrop", console_text(0, 36, 8));
  // The title bar in status_attr, the title itself in role 1 of set 0.
  EXPECT_TRUE(attrs_all(0, 0, 1, 35, 0x9B));
  EXPECT_TRUE(attrs_all(0, 35, 1, 10, 0x9F));
  EXPECT_TRUE(attrs_all(0, 45, 1, 35, 0x9B));
  // Rows 1–23 of the backdrop get 0xF9; row 24 is the status line.
  EXPECT_TRUE(attrs_all(1, 0, 23, 80, 0xF9));
  dialog d("Over the backdrop");
  int16_t h = d.create(style_dialog, "Dialog");
  ASSERT_EQ(0, win_show(h));
  ui_stop();
  EXPECT_EQ(0, window_count);
  // After ui_stop the dialog is gone and the backdrop's area is left blank in 0x07, not the '#'
  // fill that was under it.
  EXPECT_TRUE(attrs_all(0, 0, 25, 80, 0x07));
  EXPECT_EQ(std::string(80, ' '), console_row_text(10));
}

}  // namespace
