// The help box: placement against its anchor, look, scroll bar and the exact
// restore of what lay under it.
#include <gtest/gtest.h>
#include <string.h>

#include "tests/host/test_ui_support.h"

namespace {

class UiHelp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, ui_test_start(host_display::vga, flags())); }
  void TearDown() override { ui_test_reset(host_display::vga); }
  virtual int flags() { return 0; }

  // A dialog of `rows` content rows (one text line each) on a patterned screen.
  int16_t open_dialog(int rows, int16_t options = 0) {
    for (int r = 0; r < screen_lines; ++r)
      put_chars(static_cast<uint8_t>('a' + r % 26), static_cast<uint8_t>(0x10 + r), 80, static_cast<int16_t>(r), 0);
    text.clear();
    for (int i = 0; i < rows; ++i) text += "Line " + std::to_string(i) + "\n";
    groups.assign(1, ui_group{});
    groups[0].text = text.c_str();
    groups[0].indent = 1;
    link_groups(groups);
    int16_t h = win_create(style_dialog, options, "Dialog", groups.data(), nullptr);
    EXPECT_EQ(0, win_show(h));
    return h;
  }

  std::string text;
  std::vector<ui_group> groups;
};

const char three_lines[] =
    "This help text is long enough to be wrapped at fifty columns into three lines of "
    "text, the last one short.";

TEST_F(UiHelp, ModalBoxForThreeLinesBelowAnUpperAnchor) {
  int16_t h = open_dialog(5);
  auto before = screen_cells();
  help_box.text = three_lines;
  help_box.keep_open = 0;
  help_box.ok_shown = -1;
  help_box_toggle(h, 5, 1, 30);
  EXPECT_EQ(-1, help_box.shown);
  EXPECT_EQ(3, help_box.line_count);
  EXPECT_EQ(16, help_box.top);
  EXPECT_EQ(7, help_box.height);
  EXPECT_EQ(22, help_box.left);
  EXPECT_EQ(55, help_box.width);
  EXPECT_EQ(3, help_box.visible_lines);
  EXPECT_EQ(0, help_box.bar_col);
  EXPECT_EQ(0, help_box.covers_field);
  EXPECT_EQ(
      "╔═══════════════════════ Help ════════════════════════╗\n"
      "║ This help text is long enough to be wrapped at      ║\n"
      "║ fifty columns into three lines of text, the last    ║\n"
      "║ one short.                                          ║\n"
      "║─────────────────────────────────────────────────────║\n"
      "║ ►Ok◄                                                ║\n"
      "╚═════════════════════════════════════════════════════╝",
      screen_block(16, 22, 7, 55));
  const uint8_t* set6 = colour_table[6];
  EXPECT_EQ(set6[role_frame], console_attr(16, 22));
  EXPECT_EQ(set6[role_group_text], console_attr(16, 46));  // " Help " title
  EXPECT_EQ(set6[role_interior], console_attr(17, 24));
  EXPECT_TRUE(attrs_all(21, 24, 1, 4, set6[role_focus]));
  EXPECT_TRUE(attrs_all(23, 24, 1, 55, 0x07));  // shadow on row 23
  EXPECT_TRUE(attrs_all(17, 77, 6, 2, 0x07));
  help_box_toggle(h, 0, 0, 0);
  EXPECT_EQ(0, help_box.shown);
  EXPECT_EQ(nullptr, help_box.saved_screen);
  EXPECT_EQ("", screen_diff(before, screen_cells()));
}

TEST_F(UiHelp, LowerAnchorPutsTheBoxAtRowThreeAndShortensItAboveTheAnchor) {
  int16_t h = open_dialog(17);
  help_box.text = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
  help_box.keep_open = 0;
  // Anchor at row 18: more room above. The 16-row box would cover it, so it
  // ends with its last row the third row above the anchor.
  help_box_toggle(h, 18, 1, 60);
  EXPECT_EQ(3, help_box.top);
  EXPECT_EQ(13, help_box.height);
  EXPECT_EQ(9, help_box.visible_lines);
  EXPECT_EQ(0, help_box.covers_field);
  help_box_toggle(h, 0, 0, 0);

  // Anchor at row 13: 8 rows would be left, fewer than the text needs, so the
  // box keeps 10 rows and covers the anchor.
  const char* long_text =
      "Line one of a help text that needs many rows.\nTwo\nThree\nFour\nFive\nSix\nSeven";
  help_box.text = long_text;
  help_box_toggle(h, 13, 1, 60);
  EXPECT_EQ(3, help_box.top);
  EXPECT_EQ(10, help_box.height);
  EXPECT_EQ(-1, help_box.covers_field);
  EXPECT_EQ(6, help_box.visible_lines);
  EXPECT_EQ(75, help_box.bar_col);
  EXPECT_EQ("↑\n░\n▓\n▓\n▓\n↓", screen_block(4, 75, 6, 1));
  help_box_toggle(h, 0, 0, 0);
}

TEST_F(UiHelp, AutoHelpBoxHasFiveTextRowsAndAScrollBarInColumn75) {
  int16_t h = open_dialog(3, opt_auto_help);
  help_box.keep_open = -1;
  help_box.ok_shown = 0;
  help_box.text = "One\nTwo\nThree\nFour\nFive\nSix\nSeven";
  help_box_toggle(h, 5, 1, 30);
  EXPECT_EQ(7, help_box.height);
  EXPECT_EQ(5, help_box.visible_lines);
  EXPECT_EQ(75, help_box.bar_col);
  EXPECT_EQ(16, help_box.top);
  EXPECT_EQ(
      "╔═══════════════════════ Help ════════════════════════╗\n"
      "║ One                                                ↑║\n"
      "║ Two                                                ░║\n"
      "║ Three                                              ▓║\n"
      "║ Four                                               ▓║\n"
      "║ Five                                               ↓║\n"
      "╚═════════════════════════════════════════════════════╝",
      screen_block(16, 22, 7, 55));
  // A short text: still 7 rows, no scroll bar.
  help_box_toggle(h, 0, 0, 0);
  help_box.text = "Short.";
  help_box_toggle(h, 5, 1, 30);
  EXPECT_EQ(7, help_box.height);
  EXPECT_EQ(0, help_box.bar_col);
  help_box_toggle(h, 0, 0, 0);
}

TEST_F(UiHelp, ClosingBringsBackTheWindowScrollBar) {
  int16_t h = open_dialog(40);
  ui_window* w = win_get(h);
  ASSERT_GT(w->page_count, 1);
  auto before = screen_cells();
  EXPECT_EQ("↑", console_text(w->client_top, w->scroll_bar_col, 1));
  help_box.text = "Help.";
  help_box_toggle(h, 5, 1, 30);
  // The window's scroll bar is hidden while the box is up.
  EXPECT_EQ(" ", console_text(w->client_top, w->scroll_bar_col, 1));
  help_box_toggle(h, 0, 0, 0);
  EXPECT_EQ("", screen_diff(before, screen_cells()));
}

TEST_F(UiHelp, LiftAndRestoreOnlyWhenTheBoxCoversTheField) {
  int16_t h = open_dialog(17);
  help_box.text = "Line one of a help text.\n2\n3\n4\n5\n6\n7";
  help_box_toggle(h, 13, 1, 60);
  ASSERT_EQ(-1, help_box.covers_field);
  auto with_box = screen_cells();
  help_box_lift();
  EXPECT_NE(with_box, screen_cells());
  help_box_restore();
  EXPECT_EQ("", screen_diff(with_box, screen_cells()));
  help_box_toggle(h, 0, 0, 0);
}

TEST(UiHelpOverlap, Rules) {
  help_box = help_box_record{};
  help_box.top = 10;
  help_box.height = 5;
  help_box.left = 22;
  struct overlap_case { int row, rows, right; bool overlaps; };
  const overlap_case cases[] = {
      {10, 1, 30, true}, {15, 1, 30, true}, {16, 1, 30, false}, {8, 1, 30, false},
      {8, 2, 30, true},  // rows 8..10 reach the box
      {12, 1, 21, false},  // ends left of the box
      {12, 1, 22, true},
  };
  for (const overlap_case& c : cases)
    EXPECT_EQ(c.overlaps ? -1 : 0, help_box_overlaps(static_cast<int16_t>(c.row), static_cast<int16_t>(c.rows),
                                                      static_cast<int16_t>(c.right)))
        << c.row << " " << c.rows << " " << c.right;
}

class UiHelpBios : public UiHelp {
 protected:
  int flags() override { return dflag_bios_output | dflag_tall; }
};

TEST_F(UiHelpBios, RestoreIsExactThroughTheBiosOnFiftyLines) {
  int16_t h = open_dialog(30);
  auto before = screen_cells();
  help_box.text = three_lines;
  help_box.keep_open = 0;
  help_box.ok_shown = -1;
  help_box_toggle(h, 5, 1, 30);
  EXPECT_EQ(41, help_box.top);  // ends just above the status line: 50 - 7 - 2
  help_box_toggle(h, 0, 0, 0);
  EXPECT_EQ("", screen_diff(before, screen_cells()));
}

}  // namespace

namespace {

TEST(UiHelpMark, AFieldUnderTheBoxLosesItsMarkWhenAWindowOpensAbove) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  static char v[31] = "value under the help box";
  std::string text;
  // The field on row 13: the box above it keeps 10 rows (3..12) and its
  // shadow on row 13 lies over the field from column 24 on.
  for (int i = 0; i < 8; ++i) text += "Line " + std::to_string(i) + "\n";
  std::vector<ui_group> g(1);
  g[0].text = text.c_str();
  std::vector<ui_item> items;
  items.push_back(text_item("F:", v, 30));
  // Long enough that the box keeps 10 rows and covers the field.
  items[0].help = "Line one of a long help text.\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16";
  link_items(items);
  g[0].items = items.data();
  link_groups(g);
  int16_t h = win_create(style_dialog, 0, nullptr, g.data(), nullptr);
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  const item_layout& il = w->items[0];
  int row = w->client_top + il.row - w->scroll_top;
  int col = w->left + 1 + il.col;
  w->mark_item = il.desc;
  w->mark_row = static_cast<int16_t>(row);
  w->mark_col = static_cast<int16_t>(col);
  w->mark_rows = 1;
  w->mark_width = il.width;
  w->mark_attr = il.colour_current;
  mark_show(h);
  help_box.keep_open = 0;
  help_box_open_at_focus(h);
  ASSERT_EQ(-1, help_box.covers_field);
  ASSERT_EQ(13, row);
  ASSERT_EQ(3, help_box.top);
  ASSERT_EQ(10, help_box.height);
  EXPECT_TRUE(attrs_all(row, 24, 1, col + 30 - 24, 0x07));  // under the shadow
  std::vector<ui_group> g2(1);
  g2[0].text = "On top";
  link_groups(g2);
  int16_t h2 = win_create(style_warning, 0, nullptr, g2.data(), nullptr);
  ASSERT_EQ(0, win_show(h2));
  EXPECT_EQ(0, help_box.shown);
  // Columns of the field left of the window on top: no mark any more.
  EXPECT_TRUE(attrs_all(row, col, 1, 30, il.colour_current)) << attr_span(row, col, 30);
  ui_test_reset(host_display::vga);
}

}  // namespace
