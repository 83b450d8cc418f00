// Window records, lifecycle and drawing: golden screens of the cases that
// matter (geometry, cascade, shadows, titles, lists, fields, restore).
#include <gtest/gtest.h>
#include <string.h>

#include "tests/host/test_ui_support.h"

namespace {

class UiWindow : public ::testing::Test {
 protected:
  void TearDown() override { ui_test_reset(host_display::vga); }
};

// A message box: 3 short lines of text, one Enter button.
struct message_box_fixture {
  std::vector<ui_group> groups;
  std::vector<ui_button> buttons;
  explicit message_box_fixture(const char* text) {
    groups.resize(1);
    groups[0] = ui_group{};
    groups[0].text = text;
    groups[0].indent = 1;
    link_groups(groups);
    buttons.push_back(button("Ok", 1, key_enter_code));
    link_buttons(buttons);
  }
};

TEST_F(UiWindow, MessageBoxGeometry) {
  ASSERT_EQ(0, ui_test_start(host_display::vga, 0));
  message_box_fixture mb("One\nTwo\nThree");
  int16_t h = win_create(style_dialog, 0, "Message", mb.groups.data(), mb.buttons.data());
  ASSERT_GE(h, 100);
  ui_window* w = win_get(h);
  EXPECT_EQ(7, w->height);
  EXPECT_EQ(20, w->width);
  EXPECT_EQ(3, w->client_height);
  EXPECT_EQ(1, w->button_rows);
  ASSERT_EQ(0, win_show(h));
  printf("%s", console_screen_text().c_str());
}

}  // namespace
