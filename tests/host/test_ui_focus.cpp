// The visible side of focus changes and scrolling: buttons, groups, the
// "F1=Help" tag, scrolled content and the window's scroll bar.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "tests/host/test_ui_support.h"

namespace {

// Each test starts the engine fresh on a VGA display, and TearDown resets it so that no window or
// help state carries over into the next test.
class UiFocus : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, ui_test_start(host_display::vga, 0)); }
  void TearDown() override { ui_test_reset(host_display::vga); }
};

TEST_F(UiFocus, ButtonFocusMovesTheMarkersAndColours) {
  std::vector<ui_group> g(1);
  g[0].text = "Continue?";
  link_groups(g);
  std::vector<ui_button> b;
  b.push_back(button("~Yes", 1, key_enter_code, "Goes on."));
  b.push_back(button("~No", 0, 0x011B, nullptr));
  link_buttons(b);
  int16_t h = win_create(style_dialog, 0, "Question", g.data(), b.data());
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  ASSERT_EQ(focus_on_button, w->focus_area);
  const button_layout& yes = w->buttons[0];
  const button_layout& no = w->buttons[1];
  // These 11 columns cover "►Yes◄", two blanks and "<No>": on the focused button the markers stand
  // where the angle brackets of a plain button would be.
  EXPECT_EQ("►Yes◄  <No>", console_text(yes.row, yes.col, 11));
  // All five cells of the focused button, its markers included, take the focus colour.
  EXPECT_TRUE(attrs_all(yes.row, yes.col, 1, 5, w->colours[role_focus]));
  EXPECT_EQ("F1=Help", console_text(0, 72, 7));  // the focused button has help

  // After this call No holds the focus, so both buttons are drawn again with their markers
  // swapped.
  focus_button_move(h, 0, 1);
  EXPECT_EQ("<Yes>  ►No◄", console_text(yes.row, yes.col, 11));
  // The plain button: field colour with its hot letter.
  EXPECT_EQ(w->colours[role_field], console_attr(yes.row, yes.col));
  // The hot letter's cell takes its foreground and blink bit from the hotkey colour (mask 0x8F)
  // and its background from the field colour (mask 0x70). For example, a hotkey colour of 0x0E on
  // a field colour of 0x70 gives 0x7E.
  EXPECT_EQ((w->colours[role_hotkey] & 0x8F) | (w->colours[role_field] & 0x70), console_attr(yes.row, yes.col + 1));
  EXPECT_TRUE(attrs_all(no.row, no.col, 1, 4, w->colours[role_focus]));
  // The seven cells of the tag are blanked rather than left over, because No has no help text and
  // the help box record is emptied with it.
  EXPECT_EQ("       ", console_text(0, 72, 7));  // no help text: no tag
  EXPECT_EQ(nullptr, help_box.text);
}

TEST_F(UiFocus, GroupChangeRedrawsBothGroupsInTheirColours) {
  // The warning style's sets give the field of the focused group another
  // colour (E7) than the others (E0).
  static char a[9] = "first", c[9] = "second";
  std::vector<ui_group> g(2);
  g[0].text = "Group one";
  g[1].text = "Group two";
  std::vector<ui_item> i0, i1;
  i0.push_back(text_item("A:", a, 8));
  i1.push_back(text_item("C:", c, 8));
  link_items(i0);
  link_items(i1);
  g[0].items = i0.data();
  g[1].items = i1.data();
  link_groups(g);
  int16_t h = win_create(style_warning, 0, "Warning", g.data(), nullptr);
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  // Maps an item's layout to the screen: the client rows start at client_top, and the columns
  // start one in from the window's left edge.
  auto field_attr = [&](int item) {
    const item_layout& il = w->items[item];
    return console_attr(w->client_top + il.row, w->left + 1 + il.col);
  };
  EXPECT_EQ(0xE7, field_attr(0));
  EXPECT_EQ(0xE0, field_attr(1));
  // Moving into the second group redraws both groups, so the two field colours swap.
  focus_item_move(h, 0, 1);
  EXPECT_EQ(1, w->current_group);
  EXPECT_EQ(0xE0, field_attr(0));
  EXPECT_EQ(0xE7, field_attr(1));
  // The value is drawn again as well, not only its attributes, and it is padded with blanks to the
  // field width of 8.
  EXPECT_EQ("second  ", console_text(w->client_top + w->items[1].row, w->left + 1 + w->items[1].col, 8));
}

TEST_F(UiFocus, ScrolledContentAndTheWindowScrollBar) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Line " + std::to_string(i) + "\n";
  std::vector<ui_group> g(1);
  g[0].text = text.c_str();
  g[0].indent = 1;
  link_groups(g);
  int16_t h = win_create(style_dialog, 0, nullptr, g.data(), nullptr);
  ui_window* w = win_get(h);
  // With 40 content rows and 18 client rows, the page count is 3, because two pages of 18 hold
  // only 36 rows.
  ASSERT_EQ(18, w->client_height);  // 20 rows high on 25 lines
  EXPECT_EQ(3, w->page_count);
  ASSERT_EQ(0, win_show(h));
  // An indent of 1 puts the text one column right of where the items start, at left + 1.
  EXPECT_EQ("Line 0 ", console_text(w->client_top, w->left + 2, 7));
  EXPECT_EQ("↑", console_text(w->client_top, w->scroll_bar_col, 1));
  EXPECT_EQ("░", console_text(w->client_top + 1, w->scroll_bar_col, 1));
  EXPECT_EQ("↓", console_text(w->client_bottom, w->scroll_bar_col, 1));
  // The last page: the thumb on the last track row.
  w->scroll_top = static_cast<int16_t>(w->content_height - w->client_height);
  client_redraw(h);
  EXPECT_EQ("Line 22", console_text(w->client_top, w->left + 2, 7));
  EXPECT_EQ("Line 39", console_text(w->client_bottom, w->left + 2, 7));
  EXPECT_EQ("░", console_text(w->client_bottom - 1, w->scroll_bar_col, 1));
  // One row scrolled in by hand, as the run loop does it.
  w->scroll_top = 21;
  scroll_rect_down(w->client_top, static_cast<int16_t>(w->left + 1), w->client_height,
                   static_cast<int16_t>(w->width - 3), w->colours[role_interior]);
  redraw_content_row(h, 21, w->client_top);
  EXPECT_EQ("Line 21", console_text(w->client_top, w->left + 2, 7));
  EXPECT_EQ("Line 22", console_text(w->client_top + 1, w->left + 2, 7));
}

TEST_F(UiFocus, FocusOnAnItemOutOfViewScrollsItIn) {
  std::string text;
  // The 30 text rows of group 0 push the field of group 1 below the 18 client rows, out of view.
  for (int i = 0; i < 30; ++i) text += "Row " + std::to_string(i) + "\n";
  static char v[9] = "value";
  std::vector<ui_group> g(2);
  g[0].text = text.c_str();
  std::vector<ui_item> items;
  items.push_back(text_item("Field:", v, 8));
  items[0].help = "Help of the field.";
  link_items(items);
  g[1].items = items.data();
  link_groups(g);
  int16_t h = win_create(style_dialog, 0, nullptr, g.data(), nullptr);
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  // The only item lies below the first page: win_show takes its help text
  // but does not scroll.
  EXPECT_EQ(0, w->scroll_top);
  EXPECT_EQ(items[0].help, help_box.text);
  EXPECT_FALSE(item_visible(w, 0));
  // Focusing the item scrolls just far enough that its last row sits on the window's last client
  // row, as the next two checks show.
  focus_item_move(h, -1, 0);
  EXPECT_TRUE(item_visible(w, 0));
  EXPECT_EQ(w->items[0].row + w->items[0].height - w->client_height, w->scroll_top);
  EXPECT_EQ("Field: value   ", console_text(w->client_bottom, w->left + 1, 15));
}

TEST_F(UiFocus, UpdatedListChoicesAreCheckedAgain) {
  static int16_t sel = 1;
  static char choices[64] = "One\nTwo\nThree";
  std::vector<ui_group> g(1);
  std::vector<ui_item> items;
  items.push_back(list_item(nullptr, choices, &sel, 3, 8));
  link_items(items);
  g[0].items = items.data();
  link_groups(g);
  int16_t h = win_create(style_dialog, 0, nullptr, g.data(), nullptr);
  ASSERT_EQ(0, win_show(h));
  ui_window* w = win_get(h);
  int top = w->client_top + w->items[0].row;
  int left = w->left + 1 + w->items[0].col;
  // The text is changed in place. The item keeps pointing at the same buffer, and the window
  // learns of the change only through win_update_item.
  strcpy(choices, "Alpha");
  ASSERT_EQ(0, win_update_item(h, &items[0]));
  // Only one choice is left, so the old selection 1 is out of range and is reset to the first
  // choice.
  EXPECT_EQ(0, sel);  // 1 is no longer a choice
  EXPECT_EQ(1, w->items[0].choice_count);
  EXPECT_EQ(
      "┌──────────┐\n"
      "│►Alpha    │\n"
      "│          │\n"
      "│          │\n"
      "└──────────┘",
      screen_block(top, left, 5, 12));
}

}  // namespace
