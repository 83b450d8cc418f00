// The input side of the UI engine on the headless console: events, the run
// loop, text, number and list items, driven by scripted keys and mouse events.
#include <ctype.h>
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"
#include "platform/platform.h"

namespace {

// Reads one row of the headless screen as text. Each cell is two bytes, the character and then its
// attribute, on a screen 80 columns wide, so row 2, column 5 starts at byte (2 * 80 + 5) * 2 =
// 330.
std::string screen_row(int row) {
  const uint8_t* cells = host_video_cells();
  std::string s;
  for (int c = 0; c < 80; c++) s += (char)cells[(row * 80 + c) * 2];
  return s;
}

// Takes the attribute byte, the second of the two bytes of a cell, by the same 80-column layout as
// screen_row.
uint8_t screen_attr(int row, int col) { return host_video_cells()[(row * 80 + col) * 2 + 1]; }

// Counts every recorded tone at 50 Hz, which is how these tests recognise a beep. Tests take the
// count before and after a run and compare the difference, because tones from earlier steps stay
// in the record.
size_t beeps() {
  size_t n = 0;
  for (const host_tone& t : host_tones())
    if (t.frequency_hz == 50) n++;
  return n;
}

// Each test starts from a fresh engine with flags 0. Tests that need other flags call ui_stop and
// then start again, so TearDown always finds a running engine to stop.
class ui_input : public ::testing::Test {
 protected:
  void SetUp() override { start(0); }
  void TearDown() override {
    ui_stop();
    host_input_reset();
    // Puts the mouse driver back for the next test, because one test removes it and must not leave
    // it missing.
    host_mouse_set_present(true);
  }
  // Resets the display to VGA, the scripted input and the event record. It also clears the click
  // and hold counters and the last pointer cell before ui_start, so a restart does not inherit
  // clicks or held-button time from an earlier run.
  void start(int16_t flags) {
    host_video_reset(host_display::vga);
    host_input_reset();
    host_events_clear();
    click_count = 0;
    click_code = -1;
    click_index = -1;
    last_code = 0;
    left_held = 0;
    held_ticks = 0;
    last_cell_col = last_cell_row = 0;
    ASSERT_EQ(ui_start(flags), 0);
  }
  ui_window* win(int16_t h) { return win_get(h); }
  // Runs the window until it ends and returns the kind of the ending event. When a button ends the
  // run, this is the button's value, so the message box gives 7. Any script entry still left means
  // the run stopped before all its scripted input was used.
  int16_t run(int16_t h) {
    ev = ui_event{};
    EXPECT_EQ(win_run(h, &ev), 0);
    EXPECT_EQ(host_script_left(), 0u) << "the run ended before its script";
    return ev.kind;
  }
  ui_event ev{};
};

// ---------------------------------------------------------------- events

TEST_F(ui_input, ring_keeps_the_first_seven_events) {
  // Eight move reports 8 pixels apart: x = 8 to 64 gives columns 1 to 8, and y = 16 gives row 2.
  // The ring takes only seven of them, so the move to column 8 is the one that is lost.
  for (int i = 0; i < 8; i++) pointer_callback(1, 0, (int16_t)(8 * (i + 1)), 16);
  ui_event e{};
  for (int i = 0; i < 7; i++) {
    event_wait(0, &e);
    EXPECT_EQ(e.kind, ev_pointer_moved);
    EXPECT_EQ(e.column, i + 1);
    EXPECT_EQ(e.row, 2);
  }
  // After seven reads the ring is empty: the dropped event was the newest one, not the oldest.
  EXPECT_EQ(mouse_ring.head, mouse_ring.tail);
}

TEST_F(ui_input, one_driver_call_gives_one_event_per_bit_lowest_first) {
  // Conditions 1|2 is a move together with a left press. x = 24 and y = 40 give column 3 and row 5
  // at 8 pixels per cell, and the move event comes out before the press.
  pointer_callback(1 | 2, 1, 24, 40);
  ui_event e{};
  event_wait(0, &e);
  EXPECT_EQ(e.kind, ev_pointer_moved);
  event_wait(0, &e);
  EXPECT_EQ(e.kind, ev_left_down);
  EXPECT_EQ(e.held, 0x00FF);
  EXPECT_EQ(e.column, 3);
  EXPECT_EQ(e.row, 5);
}

TEST_F(ui_input, moves_inside_one_cell_are_dropped) {
  // 80 / 8 = 10. 83 / 8 and 85 / 8 also give cell 10, so the second report is dropped, and 88 / 8
  // = 11 gives the next cell.
  pointer_callback(1, 0, 80, 80);  // cell (10, 10)
  pointer_callback(1, 0, 83, 85);  // same cell
  pointer_callback(1, 0, 88, 80);  // next cell
  ui_event e{};
  event_wait(0, &e);
  EXPECT_EQ(e.column, 10);
  event_wait(0, &e);
  EXPECT_EQ(e.column, 11);
  EXPECT_EQ(mouse_ring.head, mouse_ring.tail);
}

TEST_F(ui_input, alt_alone_gives_one_event_going_down_and_none_going_up) {
  // Alt goes down and then up before Esc is queued. The release makes no event, so Esc is the very
  // next key after key_alt.
  host_script_shift(0x08);
  host_script_shift(0x00);
  host_script_key(key_esc);
  ui_event e{};
  event_wait(0, &e);
  EXPECT_EQ(e.kind, ev_key);
  EXPECT_EQ(e.key, key_alt);
  event_wait(0, &e);
  EXPECT_EQ(e.key, key_esc);
}

TEST_F(ui_input, terminal_alt_report_reaches_the_engine) {
  // Kitty reports Alt going down and up; the engine sees FF00h, then Alt-X.
  host_script_bytes("\x1b[57443;3u");
  // The key and the Alt release come in a second script entry. Alt-x arrives while Alt is still
  // down and reads as 2D00, and the release adds nothing.
  host_script_bytes("\x1b[120;3u\x1b[57443;1:3u");
  ui_event e{};
  event_wait(0, &e);
  EXPECT_EQ(e.key, key_alt);
  event_wait(0, &e);
  EXPECT_EQ(e.key, 0x2D00);
}

TEST_F(ui_input, setup_and_restore) {
  // Right after start(0), the driver is installed with its cursor count at 0, handler mask 00FFh
  // and the pointer at 0,0. Ctrl-Break is neutralised, DOS break checking is off and insert mode
  // is off. ui_stop must undo the mask, the cursor count and the Ctrl-Break hook.
  host_mouse_state m = host_mouse_state_get();
  EXPECT_TRUE(m.installed);
  EXPECT_EQ(m.visible_count, 0);
  EXPECT_EQ(m.handler_mask, 0x00FF);
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, 0);
  EXPECT_TRUE(host_ctrl_break_neutralised());
  EXPECT_EQ(dos_get_break_check(), 0);
  EXPECT_EQ(insert_mode, 0);
  ui_stop();
  m = host_mouse_state_get();
  EXPECT_EQ(m.handler_mask, 0);
  EXPECT_EQ(m.visible_count, -1);
  EXPECT_FALSE(host_ctrl_break_neutralised());
  // Starts the engine again so that TearDown's ui_stop has a running engine to stop.
  start(0);
}

TEST_F(ui_input, tall_vga_screen_sets_the_vertical_range) {
  ui_stop();
  // Flag 4 gives a 50-line VGA screen, so the vertical range becomes 50 * 8 - 1 = 399 pixels.
  start(4);
  EXPECT_EQ(screen_lines, 50);
  EXPECT_EQ(host_mouse_state_get().y_max, 399);
}

// ---------------------------------------------------------------- message box

struct message_box {
  // A three-line text group and one Ok button with value 7, bound to Enter. win_create hands out
  // window handles from 100 upward.
  ui_group g{};
  ui_button b{};
  int16_t h = 0;
  void create() {
    g.text = "One\nTwo\nThree";
    b.text = "Ok";
    b.value = 7;
    b.key = key_enter;
    b.help = nullptr;
    h = win_create(1, 0, "Note", &g, &b);
    ASSERT_GE(h, 100);
    ASSERT_EQ(win_show(h), 0);
  }
};

TEST_F(ui_input, message_box_ends_on_enter) {
  message_box m;
  m.create();
  host_script_key(key_enter);
  EXPECT_EQ(run(m.h), 7);
}

TEST_F(ui_input, message_box_ends_on_space) {
  message_box m;
  m.create();
  host_script_key(key_space);
  EXPECT_EQ(run(m.h), 7);
}

TEST_F(ui_input, message_box_ends_on_click_and_beeps_on_esc) {
  message_box m;
  m.create();
  ui_window* w = win(m.h);
  // One cell in from the button's first column, which is still inside the button.
  int row = w->buttons[0].row, col = w->buttons[0].col + 1;
  // The message box has no button for Esc, so the run loop beeps once on Esc. The click that
  // follows then chooses Ok.
  host_script_key(key_esc);
  host_script_click(row, col);
  size_t before = beeps();
  EXPECT_EQ(run(m.h), 7);
  EXPECT_EQ(beeps(), before + 1);
}

TEST_F(ui_input, no_pointer_flag_makes_only_button_state_calls) {
  ui_stop();
  host_mouse_clear_calls();
  // Flag 2 runs without a pointer. The only driver call the engine may make then is function 5,
  // the button press query, and it must make at least one.
  start(2);
  message_box m;
  m.create();
  host_script_key(key_enter);
  EXPECT_EQ(run(m.h), 7);
  EXPECT_GE(host_mouse_calls(5), 1u);
  EXPECT_EQ(host_mouse_calls_total(), host_mouse_calls(5));
}

TEST_F(ui_input, without_a_mouse_driver_the_keyboard_alone_works) {
  ui_stop();
  // With no driver present, start must record no_mouse as -1. It must also clear DOS break
  // checking, which this test has just switched on.
  host_mouse_set_present(false);
  host_mouse_clear_calls();
  dos_set_break_check(1);
  start(0);
  EXPECT_EQ(no_mouse, -1);
  EXPECT_EQ(dos_get_break_check(), 0);
  message_box m;
  m.create();
  host_script_key(key_enter);
  EXPECT_EQ(run(m.h), 7);
  ui_stop();
  // None of the driver's cursor and handler calls (functions 1, 2 and 14h) may be made when no
  // driver was found.
  EXPECT_EQ(dos_get_break_check(), 1);  // put back as it was found
  EXPECT_EQ(host_mouse_calls(1) + host_mouse_calls(2) + host_mouse_calls(0x14), 0u);
  // Restores the driver and break checking, then restarts, so the following tests get an engine
  // that uses the mouse again.
  host_mouse_set_present(true);
  dos_set_break_check(0);
  start(0);
  EXPECT_EQ(no_mouse, 0);
}

// ---------------------------------------------------------------- a dialog

// A dialog with two text fields on one row, a number field, and two buttons.
struct dialog {
  // Two text fields, a long number field and two buttons. Going by the row test, name and city
  // share a row and size sits on another. The buffers hold size + 1 bytes: 20 + 1 for the name and
  // 8 + 1 for the city.
  ui_group g{};
  ui_item name{}, city{}, size{};
  ui_button ok{}, cancel{};
  char name_buf[21] = "abc";
  char city_buf[9] = "";
  int32_t size_value = 42;
  int16_t h = 0;

  // name_width 0 leaves the field at its default width; the scrolling test passes 5 to get a field
  // narrower than its text.
  void create(int16_t name_width = 0) {
    g.text = "Enter the values.";
    g.items = &name;
    name.next = &city;
    city.prev = &name;
    city.next = &size;
    size.prev = &city;
    name.kind = kind_text;
    name.label_row = -1;
    name.label = "Name";
    name.field_row = 0;
    name.field_col = 6;
    name.width = name_width;
    name.size = 20;
    name.value = name_buf;
    // Only fills in a default help text, so a test that set a long help before create keeps its
    // own.
    if (!name.help) name.help = "The name.";
    city.kind = kind_text;
    city.label_row = 2;
    city.label_col = 30;
    city.label = "City";
    city.field_row = 0;
    city.field_col = 6;
    city.size = 8;
    city.value = city_buf;
    size.kind = kind_long;
    size.label_row = -1;
    size.label = "Size";
    size.field_row = 0;
    size.field_col = 6;
    size.size = 8;
    size.value = &size_value;
    // The tilde marks the hot letter of each button; Esc is bound to Cancel, so every run below
    // can end with value 2.
    ok.text = "~OK";
    ok.value = 1;
    ok.key = key_enter;
    ok.next = &cancel;
    cancel.prev = &ok;
    cancel.text = "~Cancel";
    cancel.value = 2;
    cancel.key = key_esc;
    cancel.help = "Leave.";
    h = win_create(1, 0, "Dialog", &g, &ok);
    ASSERT_GE(h, 100);
    ASSERT_EQ(win_show(h), 0);
  }
};

TEST_F(ui_input, tab_and_shift_tab_cycle_items_and_buttons) {
  dialog d;
  d.create();
  ui_window* w = win(d.h);
  struct step {
    uint16_t key;
    int16_t area, item, button;
  } steps[] = {
      {key_tab, 4, 1, -1},       {key_tab, 4, 2, -1},       {key_tab, 3, -1, 0},
      {key_tab, 3, -1, 1},       {key_tab, 4, 0, -1},       {key_shift_tab, 3, -1, 1},
      {key_shift_tab, 3, -1, 0}, {key_shift_tab, 4, 2, -1},
  };
  // Each step scripts its key, then F10 and Alt-F1, which must not end the run, and finally Esc,
  // which chooses Cancel. The focus that the step's key gave is checked after the run, since the
  // window keeps it. Tab goes name, city, size, OK, Cancel and wraps to name; Shift-Tab walks
  // back.
  for (const step& s : steps) {
    host_script_key(s.key);
    host_script_key(key_f10);
    host_script_key(0x6800);  // Alt-F1: not a button key; the run goes on
    host_script_key(key_esc);
    run(d.h);
    EXPECT_EQ(w->focus_area, s.area);
    if (s.item >= 0) EXPECT_EQ(w->focus_item, s.item);
    if (s.button >= 0) EXPECT_EQ(w->focus_button, s.button);
  }
}

TEST_F(ui_input, right_moves_only_along_a_row) {
  dialog d;
  // A read-only field does not use Right itself, so the run loop moves the focus to the next item
  // on the same row.
  d.name.flags = item_read_only;  // read-only fields hand Right to the run loop
  d.city.flags = item_read_only;
  strcpy(d.city_buf, "Oslo");
  d.create();
  ui_window* w = win(d.h);
  host_script_key(key_right);  // name -> city, same row
  host_script_key(key_right);  // city -> size is on another row: nothing
  host_script_key(key_esc);
  run(d.h);
  EXPECT_EQ(w->focus_item, 1);
}

TEST_F(ui_input, typing_and_editing_a_text_field) {
  dialog d;
  d.create();
  // Overwrite mode is on at start. End puts the position on the last character rather than after
  // it, so the next letter replaces "c".
  host_script_key(key_end);         // onto the last character "c"
  host_script_key(0x2C7A);          // overwrite: "abz"
  host_script_key(key_home);
  host_script_key(key_ins);         // insert mode
  host_script_key(0x1559);          // "Y" in front
  // The sequence so far: "abz", then Home and insert gives "Yabz" with the position on "a", and
  // Del removes it to leave "Ybz". The buffer keeps the edit even though the run ends on Cancel.
  host_script_key(key_del);         // deletes "a"
  host_script_key(key_tab);
  host_script_key(key_esc);
  EXPECT_EQ(run(d.h), 2);
  EXPECT_STREQ(d.name_buf, "Ybz");
  EXPECT_TRUE(d.name.flags & item_changed);
  EXPECT_EQ(insert_mode, -1);
  EXPECT_EQ(host_video_cursor().start, 6);  // insert shape
}

// The city buffer is full at its 8-character size, so in insert mode any new character is refused
// with a beep. The text stays the same and the item is not marked changed.
TEST_F(ui_input, insert_mode_with_a_full_text_beeps) {
  dialog d;
  d.create();
  strcpy(d.city_buf, "12345678");
  insert_mode = -1;
  host_script_key(key_tab);  // to the city field
  host_script_key(0x1E61);
  host_script_key(key_esc);
  size_t before = beeps();
  run(d.h);
  EXPECT_STREQ(d.city_buf, "12345678");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_FALSE(d.city.flags & item_changed);
}

TEST_F(ui_input, scrolled_text_field_shows_less_than_sign_and_home_brings_back_the_start) {
  dialog d;
  // Five visible columns for up to 20 characters: End on "c", then "d" overwrites it and e to h
  // append, giving the seven characters "abdefgh". That pushes the start out of view and puts "<"
  // in the field's first cell.
  d.create(5);  // 5 columns for up to 20 characters
  ui_window* w = win(d.h);
  const item_layout* il = &w->items[0];
  // Screen row and column of the field's first cell: the client top plus the item's row minus the
  // window scroll, and one column in from the window's left frame.
  int row = w->client_top + il->row - w->scroll_top, col = w->left + il->col + 1;
  host_script_key(key_end);
  for (const char* p = "defgh"; *p; p++) host_script_key((uint16_t)(0x1000 | *p));
  host_script_key(key_esc);
  run(d.h);
  EXPECT_STREQ(d.name_buf, "abdefgh");
  EXPECT_GT(il->first_char, 0);
  EXPECT_EQ(screen_row(row)[col], '<');
  host_script_key(key_home);
  host_script_key(key_esc);
  run(d.h);
  EXPECT_EQ(il->first_char, 0);
  // After Home the text starts in view again, and the fifth cell shows ">" because more text lies
  // to the right.
  EXPECT_EQ(screen_row(row).substr(col, 5), "abde>");
}

TEST_F(ui_input, number_field_end_appends_and_refuses_signs_and_letters) {
  dialog d;
  d.create();
  host_script_key(key_tab);
  host_script_key(key_tab);   // size field
  // Unlike in a text field, End in a number field goes after the last digit, so "5" appends to
  // give 425. The sign and the letter each beep once.
  host_script_key(key_end);   // after "42"
  host_script_key(0x0635);    // "5"
  host_script_key(0x0C2D);    // "-" beeps
  host_script_key(0x1E61);    // "a" beeps
  host_script_key(key_esc);
  size_t before = beeps();
  EXPECT_EQ(run(d.h), 2);
  EXPECT_EQ(d.size_value, 425);
  EXPECT_EQ(beeps(), before + 2);
}

TEST_F(ui_input, space_leaves_a_number_field_and_the_run_loop_ignores_it) {
  dialog d;
  d.create();
  host_script_key(key_tab);
  host_script_key(key_tab);
  // Space takes the focus out of the number field. The run loop does nothing with it and does not
  // beep, and the value stays 42.
  host_script_key(key_space);
  host_script_key(key_esc);
  size_t before = beeps();
  EXPECT_EQ(run(d.h), 2);
  EXPECT_EQ(beeps(), before);
  EXPECT_EQ(d.size_value, 42);
}

TEST_F(ui_input, click_on_a_text_field_places_the_edit_position) {
  dialog d;
  d.create();
  ui_window* w = win(d.h);
  const item_layout* il = &w->items[0];
  int row = w->client_top + il->row - w->scroll_top, col = w->left + il->col + 1;
  // The field's first cell is "a", so one column right is "b". In overwrite mode "x" replaces it,
  // giving "axc".
  host_script_click(row, col + 1);  // on "b"
  host_script_key(0x2D78);          // "x" replaces "b"
  host_script_key(key_esc);
  run(d.h);
  EXPECT_STREQ(d.name_buf, "axc");
}

TEST_F(ui_input, click_right_of_the_text_puts_the_edit_position_at_its_end) {
  dialog d;
  d.create();
  ui_window* w = win(d.h);
  const item_layout* il = &w->items[0];
  int row = w->client_top + il->row - w->scroll_top, col = w->left + il->col + 1;
  // Ten columns right of the field start lie beyond the text. The position clamps to the end,
  // index 3, and "x" appends.
  host_script_click(row, col + 10);  // blank cells after "abc"
  host_script_key(0x2D78);           // "x" goes after the text, not behind its end
  host_script_key(key_esc);
  run(d.h);
  EXPECT_STREQ(d.name_buf, "abcx");
}

TEST_F(ui_input, press_on_a_button_and_release_elsewhere_does_not_choose_it) {
  dialog d;
  d.create();
  ui_window* w = win(d.h);
  const button_layout& b = w->buttons[0];
  // The press alone moves the focus to the OK button. Releasing three rows above means OK is not
  // chosen, so the run goes on to Esc and Cancel.
  host_script_left_down(b.row, b.col + 1);
  host_script_left_up(b.row - 3, b.col + 1);
  host_script_key(key_esc);
  EXPECT_EQ(run(d.h), 2);
  EXPECT_EQ(w->focus_area, 3);
  EXPECT_EQ(w->focus_button, 0);
}

// Checks made while a run waits: when the script runs out, the next
// checkpoint looks at the screen and scripts what comes next.
std::vector<std::function<void()>> checkpoints;
// Called by the script player when the script runs out, it takes the first checkpoint and runs it.
// The copy is made before erase, because erase destroys the stored function. Without a checkpoint
// the run would wait forever, so the test aborts instead.
void next_checkpoint() {
  if (checkpoints.empty()) {
    ADD_FAILURE() << "the run waits for input after its last checkpoint";
    abort();
  }
  auto f = checkpoints.front();
  checkpoints.erase(checkpoints.begin());
  f();
}

TEST_F(ui_input, modal_help_box_and_alt_f6) {
  dialog d;
  d.create();
  host_script_on_exhausted(next_checkpoint);
  host_script_key(key_f1);
  // F1 opens the help box as a modal box with an Ok row two lines below its text. Alt-F6 leaves
  // the box on screen but returns to the dialog and hides that row. A second Alt-F6 goes back in,
  // Esc closes the box, and the last Esc chooses Cancel.
  checkpoints = {
      [] {
        EXPECT_EQ(help_box.shown, -1);
        EXPECT_EQ(help_box.ok_shown, -1);
        std::string ok_row = screen_row(help_box.top + help_box.visible_lines + 2);
        // The Ok row is found by its text framed by bytes 10h and 11h, at the row the box record
        // gives.
        EXPECT_NE(ok_row.find("\x10Ok\x11"), std::string::npos) << ok_row;
        host_script_key(key_alt_f6);
      },
      [] {
        // Back in the dialog with the box on screen and its Ok row gone.
        EXPECT_EQ(help_box.shown, -1);
        EXPECT_EQ(help_box.ok_shown, 0);
        std::string ok_row = screen_row(help_box.top + help_box.visible_lines + 2);
        EXPECT_EQ(ok_row.find("Ok"), std::string::npos) << ok_row;
        host_script_key(key_alt_f6);  // into the box again
      },
      [] {
        EXPECT_EQ(help_box.ok_shown, -1);
        host_script_key(key_esc);  // closes the box
      },
      [] {
        EXPECT_EQ(help_box.shown, 0);
        host_script_key(key_esc);  // Cancel
      },
  };
  EXPECT_EQ(run(d.h), 2);
  EXPECT_TRUE(checkpoints.empty());
}

TEST_F(ui_input, modal_help_box_scrolls_by_keys_and_by_its_arrows) {
  dialog d;
  // Enough text to wrap to more lines than the box shows, so the box gets a scroll bar, a non-zero
  // bar_col.
  d.name.help =
      "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
      "sixteen seventeen eighteen nineteen twenty. One two three four five six seven eight nine "
      "ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty. "
      "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen "
      "sixteen seventeen eighteen nineteen twenty. One two three four five six seven eight nine "
      "ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty. "
      "One two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen.";
  d.create();
  host_script_on_exhausted(next_checkpoint);
  host_script_key(key_f1);
  // Down twice scrolls to first_line 2, and PgUp returns to 0. A click on the bottom arrow cell,
  // bar_top + visible_lines - 1, scrolls by one line. Enter then closes only the box, and Esc
  // cancels the dialog.
  checkpoints = {
      [] {
        ASSERT_EQ(help_box.shown, -1);
        ASSERT_GT(help_box.line_count, help_box.visible_lines);
        ASSERT_NE(help_box.bar_col, 0);
        host_script_key(key_down);
        host_script_key(key_down);
      },
      [] {
        EXPECT_EQ(help_box.first_line, 2);
        host_script_key(key_pgup);
      },
      [] {
        EXPECT_EQ(help_box.first_line, 0);
        host_script_click(help_box.bar_top + help_box.visible_lines - 1, help_box.bar_col);
      },
      [] {
        // One click on the arrow scrolls one line (the press; the release
        // does nothing more).
        EXPECT_EQ(help_box.first_line, 1);
        host_script_key(key_enter);  // closes the box only
      },
      [] {
        EXPECT_EQ(help_box.shown, 0);
        host_script_key(key_esc);
      },
  };
  EXPECT_EQ(run(d.h), 2);
  EXPECT_TRUE(checkpoints.empty());
}

// One number field edit: the starting value, whether insert mode is on, the keys typed after
// tabbing to the field, the value expected and how many beeps the keys cause.
struct number_case {
  const char* name;
  int32_t start;
  bool insert;
  std::vector<uint16_t> keys;
  int32_t expected;
  size_t beeps;
};

void PrintTo(const number_case& c, std::ostream* os) { *os << c.name; }

// Reuses the ui_input fixture's engine start and cleanup for a table of cases.
class number_field : public ui_input, public ::testing::WithParamInterface<number_case> {};

TEST_P(number_field, edits) {
  const number_case& c = GetParam();
  dialog d;
  d.size_value = c.start;
  d.create();
  // Set after create and before the run, so the mode holds from the first typed key.
  insert_mode = c.insert ? -1 : 0;
  host_script_key(key_tab);
  host_script_key(key_tab);
  for (uint16_t k : c.keys) host_script_key(k);
  host_script_key(key_esc);
  size_t before = beeps();
  EXPECT_EQ(run(d.h), 2);
  EXPECT_EQ(d.size_value, c.expected);
  EXPECT_EQ(beeps() - before, c.beeps);
}

// Worked cases: the position starts on the first digit, so "7" over 42 gives 72. Right then Del in
// 421 removes the "2" for 41. With eight digits in an 8-wide field, End followed by a digit beeps
// and keeps the value. Deleting the only digit leaves empty text, which reads as 0.
const number_case number_cases[] = {
    {"overwrite first digit", 42, false, {0x0637}, 72, 0},
    {"insert in front", 42, true, {0x0231}, 142, 0},
    {"end appends", 42, false, {key_end, 0x0231}, 421, 0},
    {"backspace at end", 421, false, {key_end, key_backspace}, 42, 0},
    {"del first", 421, false, {key_del}, 21, 0},
    {"right then del", 421, false, {key_right, key_del}, 41, 0},
    {"insert into full field beeps", 12345678, true, {0x0239}, 12345678, 1},
    {"past the last column beeps", 12345678, false, {key_end, 0x0239}, 12345678, 1},
    {"letters and signs beep", 7, false, {0x1E61, 0x0C2D, 0x0D2B}, 7, 3},
    {"delete all gives zero", 5, false, {key_del}, 0, 0},
};

// gtest wants names of letters, digits and underscores only, so every other character of the case
// name becomes "_".
INSTANTIATE_TEST_SUITE_P(table, number_field, ::testing::ValuesIn(number_cases),
                         [](const ::testing::TestParamInfo<number_case>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });

// ---------------------------------------------------------------- scrolling

// A window whose content is taller than its client area.
struct long_window {
  // Thirty linked groups of one line each, more than the client area shows. The Quit button with
  // value 9 is bound to Esc.
  ui_group groups[30]{};
  char texts[30][16];
  ui_button quit{};
  int16_t h = 0;
  void create() {
    for (int i = 0; i < 30; i++) {
      snprintf(texts[i], sizeof texts[i], "Line %d", i);
      groups[i].text = texts[i];
      if (i + 1 < 30) groups[i].next = &groups[i + 1];
      if (i > 0) groups[i].prev = &groups[i - 1];
    }
    quit.text = "Quit";
    quit.value = 9;
    quit.key = key_esc;
    h = win_create(1, 0, "Long", groups, &quit);
    ASSERT_GE(h, 100);
    ASSERT_EQ(win_show(h), 0);
  }
};

TEST_F(ui_input, window_scroll_arrow_scrolls_and_repeats_while_held) {
  long_window l;
  l.create();
  ui_window* w = win(l.h);
  ASSERT_GT(w->page_count, 1);
  int bottom = w->client_top + w->client_height - 1;
  // The last client row in the scroll bar column is the down arrow. It is held for 10 ticks before
  // the release.
  host_script_left_down(bottom, w->scroll_bar_col);
  host_script_ticks(10);
  host_script_left_up(bottom, w->scroll_bar_col);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_GE(w->scroll_top, 4);  // the press and several repeats
  // One line per group, so the first visible row must show "Line N" where N is scroll_top.
  int top_text = w->client_top;
  char expect[16];
  snprintf(expect, sizeof expect, "Line %d", w->scroll_top);
  EXPECT_NE(screen_row(top_text).find(expect), std::string::npos) << screen_row(top_text);
}

TEST_F(ui_input, window_scroll_track_does_not_repeat_and_its_last_cell_shows_the_last_page) {
  long_window l;
  l.create();
  ui_window* w = win(l.h);
  // The track lies between the two arrows, from the row below the top arrow down to the row above
  // the bottom one.
  int track_first = w->client_top + 1, track_last = w->client_top + w->client_height - 2;
  host_script_left_down(track_first, w->scroll_bar_col);
  host_script_ticks(10);
  host_script_left_up(track_first, w->scroll_bar_col);
  host_script_key(key_esc);
  run(l.h);
  // Holding the first track cell does not repeat, and that cell stands for position 0, so nothing
  // scrolls.
  EXPECT_EQ(w->scroll_top, 0);
  host_script_click(track_last, w->scroll_bar_col);
  host_script_key(key_esc);
  run(l.h);
  // The last track cell scrolls to the last page: content height minus client height.
  EXPECT_EQ(w->scroll_top, w->content_height - w->client_height);
}

TEST_F(ui_input, pgdn_and_pgup_page_the_window) {
  long_window l;
  l.create();
  ui_window* w = win(l.h);
  host_script_key(key_pgdn);
  host_script_key(key_esc);
  run(l.h);
  // A page is one line less than the client area, so one line of the old page stays in view.
  EXPECT_EQ(w->scroll_top, w->client_height - 1);
  host_script_key(key_pgup);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(w->scroll_top, 0);
}

// A long menu: one read-only entry per group, more than a page of them.
struct long_menu {
  // Thirty groups, each with one read-only text entry of size 10. The focus mark of an entry is
  // therefore 10 cells wide, which focus_cells relies on.
  ui_group groups[30]{};
  ui_item items[30]{};
  char texts[30][12];
  ui_button quit{};
  int16_t h = 0;
  void create() {
    for (int i = 0; i < 30; i++) {
      snprintf(texts[i], sizeof texts[i], "Entry %02d", i);
      items[i].kind = kind_text;
      items[i].label_row = 0;
      items[i].field_row = 0;
      items[i].label_col = 2;
      items[i].size = 10;
      items[i].value = texts[i];
      items[i].flags = item_read_only;
      groups[i].items = &items[i];
      if (i + 1 < 30) groups[i].next = &groups[i + 1];
      if (i > 0) groups[i].prev = &groups[i - 1];
    }
    quit.text = "Quit";
    quit.value = 9;
    quit.key = key_esc;
    h = win_create(1, 0, "Entries", groups, &quit);
    ASSERT_GE(h, 100);
    ASSERT_EQ(win_show(h), 0);
  }
};

// Cells of the client area in the focus mark's colour.
int focus_cells(ui_window* w) {
  // Scans the client area between the left frame and the scroll bar column and counts cells in the
  // focused item's focus colour. This assumes nothing else on screen uses that colour.
  uint8_t focus = w->items[w->focus_item].colour_focus;
  int n = 0;
  for (int r = w->client_top; r <= w->client_bottom; r++)
    for (int c = w->left + 1; c < w->scroll_bar_col; c++)
      if (screen_attr(r, c) == focus) n++;
  return n;
}

class scrolling_mark : public ui_input, public ::testing::WithParamInterface<int16_t> {};

TEST_P(scrolling_mark, keeps_exactly_one_focus_mark_on_screen) {
  ui_stop();
  start(GetParam());
  long_menu l;
  l.create();
  // Static so that the capture-less check lambda can name them.
  static ui_window* w;
  w = win(l.h);
  ASSERT_GT(w->page_count, 1);
  static int bottom, top, track_last;
  bottom = w->client_top + w->client_height - 1;
  top = w->client_top;
  track_last = bottom - 1;
  host_script_on_exhausted(next_checkpoint);
  // Each checkpoint: the focused entry is in view with its mark, once.
  auto check = [](const char* what) {
    EXPECT_TRUE(item_visible(w, w->focus_item)) << what;
    EXPECT_EQ(focus_cells(w), 10) << what << " scroll_top " << w->scroll_top;
  };
  checkpoints.clear();
  // The 24 clicks on the down arrow and then 24 on the up arrow are each checked before the next
  // click. They are followed by PgDn, Down, the last track cell, PgUp and Ctrl-Home, which must
  // bring scroll_top back to 0, and Esc ends the run on Quit (9).
  for (int i = 0; i < 24; i++)
    checkpoints.push_back([=] { check("down arrow"); host_script_click(bottom, w->scroll_bar_col); });
  for (int i = 0; i < 24; i++)
    checkpoints.push_back([=] { check("up arrow"); host_script_click(top, w->scroll_bar_col); });
  checkpoints.push_back([=] { check("before pgdn"); host_script_key(key_pgdn); });
  checkpoints.push_back([=] { check("pgdn"); host_script_key(key_down); });
  checkpoints.push_back([=] { check("down"); host_script_click(track_last, w->scroll_bar_col); });
  checkpoints.push_back([=] { check("track"); host_script_key(key_pgup); });
  checkpoints.push_back([=] { check("pgup"); host_script_key(key_ctrl_home); });
  checkpoints.push_back([=] {
    check("ctrl-home");
    EXPECT_EQ(w->scroll_top, 0);
    host_script_key(key_esc);
  });
  EXPECT_EQ(run(l.h), 9);
  EXPECT_TRUE(checkpoints.empty());
}

// Direct video memory output and output through the BIOS (option /b).
INSTANTIATE_TEST_SUITE_P(output, scrolling_mark, ::testing::Values(0, dflag_bios_output),
                         [](const auto& info) {
                           // Names the two runs after the output mode: flag 0 draws directly,
                           // dflag_bios_output draws through the BIOS.
                           return std::string(info.param ? "bios" : "direct");
                         });

TEST_F(ui_input, hit_test_gives_every_code_of_its_table) {
  long_menu l;
  l.create();
  ui_window* w = win(l.h);
  const button_layout& b = w->buttons[0];
  const item_layout& i3 = w->items[3];
  int item_row = w->client_top + i3.row - w->scroll_top, item_col = w->left + i3.col + 1;
  // An active list set by hand: text rows 10 to 14 in columns 40 to 55, with its bar in column 56,
  // as the cases below read it.
  list_area = {-1, 10, 40, 14, 55, 56};
  struct hit_case {
    int row, col;
    int16_t code, index;  // index -1: not checked
  };
  // Index rules shown by the cases: the window's track index counts from the row below its up
  // arrow, so client_top + 3 gives 2. The list's track row 12 gives 1, and list row 14 gives 4.
  const hit_case window_cases[] = {
      {0, 72, hit_help_tag, -1},
      {0, 78, hit_help_tag, -1},
      {0, 79, hit_none, -1},
      {w->client_top, w->scroll_bar_col, hit_scroll_up, -1},
      {w->client_bottom, w->scroll_bar_col, hit_scroll_down, -1},
      {w->client_top + 3, w->scroll_bar_col, hit_scroll_track, 2},
      {b.row, b.col, hit_button, 0},
      {b.row, b.col + b.width - 1, hit_button, 0},
      {b.row, b.col + b.width, hit_none, -1},
      {10, 40, hit_list_row, 0},
      {14, 55, hit_list_row, 4},
      {10, 56, hit_list_up, -1},
      {14, 56, hit_list_down, -1},
      {12, 56, hit_list_track, 1},
      {item_row, item_col, hit_item, 3},
      // Right of a text field that ends its row the click lands on the
      // field (its extent is not drawn), up to the window's scroll bar.
      {item_row, item_col + i3.width, hit_item, 3},
      {item_row, w->scroll_bar_col - 1, hit_item, 3},
      {item_row, w->scroll_bar_col + 1, hit_none, -1},
  };
  for (const hit_case& c : window_cases) {
    ui_event e{};
    e.row = (int16_t)c.row;
    e.column = (int16_t)c.col;
    // Set to an impossible value first, so an index left over from the previous case cannot pass.
    hit_index = -7;
    EXPECT_EQ(hit_test(l.h, &e), c.code) << c.row << "," << c.col;
    if (c.index >= 0) EXPECT_EQ(hit_index, c.index) << c.row << "," << c.col;
  }
  // Switching the list off keeps it from answering any of the help box cases.
  list_area.active = 0;
  // With a help box (record only): its arrows, track, "Ok" and surface.
  help_box_record saved = help_box;
  help_box.shown = -1;
  help_box.top = 5;
  help_box.left = 22;
  help_box.height = 10;
  help_box.width = 55;
  help_box.bar_col = 75;
  help_box.bar_top = 6;
  help_box.visible_lines = 6;
  help_box.ok_shown = -1;
  help_box.ok_width = 4;
  const hit_case box_cases[] = {
      {6, 75, hit_help_up, -1},
      {11, 75, hit_help_down, -1},
      {8, 75, hit_help_track, 1},
      {13, 24, hit_help_ok, -1},
      {13, 27, hit_help_ok, -1},
      {13, 28, hit_none, -1},
      {9, 40, hit_none, -1},
      {w->client_top, w->scroll_bar_col, hit_none, -1},  // the window's bar is hidden
  };
  for (const hit_case& c : box_cases) {
    ui_event e{};
    e.row = (int16_t)c.row;
    e.column = (int16_t)c.col;
    EXPECT_EQ(hit_test(l.h, &e), c.code) << c.row << "," << c.col;
    if (c.index >= 0) EXPECT_EQ(hit_index, c.index) << c.row << "," << c.col;
  }
  help_box = saved;
}

// ---------------------------------------------------------------- lists

struct list_dialog {
  ui_group g{};
  // A list whose value is the index of the chosen line; its choices are separated by newlines, and
  // rows is how many of them show at once.
  ui_item list{};
  ui_button ok{}, cancel{};
  int16_t selected = 0;
  int16_t h = 0;
  void create(const char* choices, int16_t rows, int32_t flags) {
    g.items = &list;
    list.kind = kind_list;
    list.label_row = 0;
    list.label = "Files";
    list.field_row = 1;
    list.width = 20;
    list.size = rows;
    list.value = &selected;
    list.choices = choices;
    list.flags = flags;
    list.help = "Pick a file.";
    ok.text = "OK";
    ok.value = 1;
    ok.key = key_enter;
    ok.next = &cancel;
    cancel.prev = &ok;
    cancel.text = "Cancel";
    cancel.value = 2;
    cancel.key = key_esc;
    h = win_create(1, 0, "List", &g, &ok);
    ASSERT_GE(h, 100);
    ASSERT_EQ(win_show(h), 0);
  }
  // The list's text starts one row below the item's row and two columns in from the window's left
  // edge, inside its frame.
  int text_top(ui_window* w) { return w->client_top + w->items[0].row - w->scroll_top + 1; }
  int text_left(ui_window* w) { return w->left + w->items[0].col + 2; }
};

// Twelve choices with indices 0 to 11, more than the five visible rows.
const char twelve[] = "zero\none\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\neleven";

TEST_F(ui_input, list_press_moves_the_highlight_and_release_selects) {
  list_dialog l;
  l.create(twelve, 5, item_exit_on_double_click);
  ui_window* w = win(l.h);
  int top = l.text_top(w), left = l.text_left(w);
  // The press only moves the highlight, mark_row, to the third text row; the value changes on the
  // release.
  host_script_left_down(top + 2, left + 2);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 0);  // pressed only
  EXPECT_EQ(w->mark_row, top + 2);
  host_script_left_up(top + 2, left + 2);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 2);
}

TEST_F(ui_input, double_click_on_the_second_release_however_slow) {
  list_dialog l;
  l.create(twelve, 5, item_exit_on_double_click);
  ui_window* w = win(l.h);
  int top = l.text_top(w), left = l.text_left(w);
  // Two clicks on the same row count as a double click however many ticks pass between them.
  host_script_click(top + 1, left);
  host_script_ticks(200);  // eleven seconds
  host_script_click(top + 1, left);
  EXPECT_EQ(run(l.h), ev_double_click);
  EXPECT_EQ(l.selected, 1);
  EXPECT_EQ(ev.item, &l.list);
}

TEST_F(ui_input, press_on_one_row_and_release_on_another_restarts_the_count) {
  list_dialog l;
  l.create(twelve, 5, item_exit_on_double_click);
  ui_window* w = win(l.h);
  int top = l.text_top(w), left = l.text_left(w);
  // The first click counts once. The second press is on the same row but its release is two rows
  // lower, so the count starts again and no double click ends the run.
  host_script_click(top + 1, left);
  host_script_left_down(top + 1, left);
  host_script_left_up(top + 3, left);  // another row: no double click
  host_script_key(key_esc);
  EXPECT_EQ(run(l.h), 2);
}

TEST_F(ui_input, list_keys_scroll_and_stop_at_the_ends) {
  list_dialog l;
  l.create(twelve, 5, 0);
  ui_window* w = win(l.h);
  const item_layout* il = &w->items[0];
  // With 5 rows shown, five Downs reach index 5 and scroll the top to 5 - 5 + 1 = 1. End goes to
  // 11 with top 11 - 5 + 1 = 7. PgUp moves by 4 rows, so the selection goes 11 to 7 and the top 7
  // to 3.
  host_script_key(key_up);  // first choice: nothing
  for (int i = 0; i < 5; i++) host_script_key(key_down);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 5);
  EXPECT_EQ(il->top_line, 1);  // scrolled by one line
  host_script_key(key_end);
  host_script_key(key_down);  // last: nothing
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 11);
  EXPECT_EQ(il->top_line, 7);
  host_script_key(key_pgup);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(il->top_line, 3);
  EXPECT_EQ(l.selected, 7);
  host_script_key(key_home);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(il->top_line, 0);
}

TEST_F(ui_input, list_arrow_held_scrolls_repeatedly) {
  list_dialog l;
  l.create(twelve, 5, 0);
  ui_window* w = win(l.h);
  int top = l.text_top(w);
  host_script_key(key_tab);
  // The focus leaves the list and comes back, so that its area is set for the hit test.
  host_script_key(key_shift_tab);  // the list has the focus and its area is set
  // The list's bar column, two columns left of the text start plus the item width; text row 4 is
  // its down arrow.
  int bar = l.text_left(w) + w->items[0].width - 2;
  host_script_left_down(top + 4, bar);  // the list's down arrow
  host_script_ticks(8);
  host_script_left_up(top + 4, bar);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_GE(w->items[0].top_line, 3);
}

TEST_F(ui_input, a_double_click_on_a_list_without_the_focus_chooses) {
  list_dialog l;
  l.create(twelve, 5, item_exit_on_double_click);
  ui_window* w = win(l.h);
  int top = l.text_top(w), left = l.text_left(w);
  host_script_key(key_tab);  // the focus on the OK button
  // The focus is on OK, yet both clicks still go to the list and the double click ends the run.
  host_script_click(top + 2, left + 1);
  host_script_click(top + 2, left + 1);
  EXPECT_EQ(run(l.h), ev_double_click);
  EXPECT_EQ(l.selected, 2);
}

TEST_F(ui_input, an_empty_list_shows_its_focus_and_keeps_it_on_cursor_keys) {
  list_dialog l;
  // An empty list: Down and PgDn must leave the focus on it, with the mark on its first text row.
  // The checkpoint captures locals by reference, which holds because it runs inside this test's
  // run call.
  l.create("", 5, 0);
  ui_window* w = win(l.h);
  int top = l.text_top(w);
  bool checked = false;
  host_script_key(key_down);
  host_script_key(key_pgdn);
  host_script_on_exhausted(next_checkpoint);
  checkpoints.push_back([&] {
    EXPECT_EQ(w->focus_area, focus_on_item);
    EXPECT_EQ(w->mark_item, &l.list);
    EXPECT_EQ(w->mark_row, top);
    checked = true;
    host_script_key(key_esc);
  });
  EXPECT_EQ(run(l.h), 2);
  EXPECT_TRUE(checked);
}

TEST_F(ui_input, one_click_on_a_list_arrow_scrolls_one_line) {
  list_dialog l;
  l.create(twelve, 5, 0);
  ui_window* w = win(l.h);
  int top = l.text_top(w);
  host_script_key(key_tab);
  host_script_key(key_shift_tab);  // the list has the focus and its area is set
  int bar = l.text_left(w) + w->items[0].width - 2;
  // One press and release on an arrow moves the list by one line and no more.
  host_script_click(top + 4, bar);  // the down arrow
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(w->items[0].top_line, 1);
  host_script_click(top, bar);  // the up arrow
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(w->items[0].top_line, 0);
}

TEST_F(ui_input, hot_letter_selects_and_ends_like_enter) {
  list_dialog l;
  // A tilde marks the next character as the hot letter. "b" picks "~beta" at index 1. "1" picks
  // "PROGRA~1" at index 2, since its tilde comes before the 1. "x" matches nothing: the run loop
  // beeps, and Esc then gives Cancel (2).
  l.create("~alpha\n~beta\nPROGRA~1", 5, item_exit_on_enter);
  host_script_key(0x3062);  // "b"
  EXPECT_EQ(run(l.h), ev_end_enter);
  EXPECT_EQ(l.selected, 1);
  host_script_key(0x0231);  // "1" picks the name holding "~1"
  EXPECT_EQ(run(l.h), ev_end_enter);
  EXPECT_EQ(l.selected, 2);
  host_script_key(0x2D78);  // "x" matches nothing: the run loop beeps
  host_script_key(key_esc);
  EXPECT_EQ(run(l.h), 2);
}

TEST_F(ui_input, list_whose_choices_fit_passes_pgdn_to_the_run_loop) {
  list_dialog l;
  // Both choices fit in the five rows, so the list does not use PgDn. The run loop does nothing
  // with it and does not beep.
  l.create("one\ntwo", 5, 0);
  host_script_key(key_pgdn);
  host_script_key(key_esc);
  size_t before = beeps();
  EXPECT_EQ(run(l.h), 2);
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(beeps(), before);
}

// ---------------------------------------------------------------- menus

struct menu {
  // Four read-only entries that end the run on Enter or a double click, and no buttons. The last
  // entry has no help text. The window option defaults to automatic help.
  ui_group g{};
  ui_item items[4]{};
  char texts[4][16] = {"Verify", "Save", "Update", "Exit"};
  const char* helps[4] = {"Compares an area with a file.", "Writes an area to files.",
                          "Programs an area from files.", nullptr};
  int16_t h = 0;
  void create(int16_t options = opt_auto_help) {
    g.text = "Choose:";
    g.items = &items[0];
    for (int i = 0; i < 4; i++) {
      items[i].kind = kind_text;
      items[i].label_row = -1;
      items[i].field_row = 0;
      items[i].size = 12;
      items[i].value = texts[i];
      items[i].flags = item_read_only | item_exit_on_enter | item_exit_on_double_click;
      items[i].help = helps[i];
      if (i < 3) items[i].next = &items[i + 1];
      if (i > 0) items[i].prev = &items[i - 1];
    }
    h = win_create(1, options, "MAIN MENU", &g, nullptr);
    ASSERT_GE(h, 100);
    ASSERT_EQ(win_show(h), 0);
  }
};

TEST_F(ui_input, menu_help_box_follows_the_focus_and_closes_at_the_end) {
  menu m;
  m.create();
  host_script_on_exhausted(next_checkpoint);
  // With automatic help, the box shows the focused entry's help from the first pass, without F1
  // and without its Ok row. Down makes it follow the new focus, and ending the run closes it.
  checkpoints = {
      [] {
        EXPECT_EQ(help_box.shown, -1);  // from the first pass, without F1
        EXPECT_EQ(help_box.keep_open, -1);
        EXPECT_EQ(help_box.ok_shown, 0);
        EXPECT_STREQ(help_box.text, "Compares an area with a file.");
        host_script_key(key_f1);  // does nothing in such a window
        host_script_key(key_down);
      },
      [] {
        EXPECT_EQ(help_box.shown, -1);
        EXPECT_STREQ(help_box.text, "Writes an area to files.");
        host_script_key(key_enter);
      },
  };
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_EQ(ev.item, &m.items[1]);
  EXPECT_EQ(help_box.shown, 0);
  EXPECT_TRUE(checkpoints.empty());
}

TEST_F(ui_input, help_tag_and_alt_f6_change_nothing_in_a_menu) {
  menu m;
  m.create();
  host_script_on_exhausted(next_checkpoint);
  // Column 74 lies in the help tag. In an automatic help window neither the tag nor Alt-F6 changes
  // the box, and neither beeps.
  host_script_click(0, 74);  // the "F1=Help" tag column
  host_script_key(key_alt_f6);
  checkpoints = {
      [] {
        EXPECT_EQ(help_box.shown, -1);
        EXPECT_EQ(help_box.keep_open, -1);
        EXPECT_EQ(help_box.ok_shown, 0);
        host_script_key(key_enter);
      },
  };
  size_t before = beeps();
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_EQ(beeps(), before);
  EXPECT_TRUE(checkpoints.empty());
}

TEST_F(ui_input, menu_double_click_ends_the_run_on_the_clicked_entry) {
  menu m;
  m.create();
  ui_window* w = win(m.h);
  const item_layout* il = &w->items[2];
  // Two columns in from the window's left edge lands on the third entry's text, and two clicks
  // there end the run on it.
  int row = w->client_top + il->row - w->scroll_top, col = w->left + il->col + 2;
  host_script_click(row, col);
  host_script_click(row, col);
  EXPECT_EQ(run(m.h), ev_double_click);
  EXPECT_EQ(ev.item, &m.items[2]);
  EXPECT_EQ(help_box.shown, 0);
}

TEST_F(ui_input, up_on_the_first_row_of_a_one_page_window_goes_to_the_last_item) {
  menu m;
  // Options 0, no automatic help. With a single page, Up on the first entry wraps to the last one,
  // index 3.
  m.create(0);
  ui_window* w = win(m.h);
  ASSERT_EQ(w->page_count, 1);
  host_script_key(key_up);
  host_script_key(key_enter);
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_EQ(w->focus_item, 3);
}

TEST_F(ui_input, read_only_entry_ignores_editing_and_beeps_on_typing) {
  menu m;
  m.create(0);
  // Backspace and Del each beep in the run loop, and the typed letter beeps in the field, three in
  // all, while the text stays "Verify".
  host_script_key(key_backspace);  // to the run loop, which beeps
  host_script_key(key_del);        // likewise
  host_script_key(0x1E61);         // typing: the field beeps
  host_script_key(key_enter);
  size_t before = beeps();
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_STREQ(m.texts[0], "Verify");
  EXPECT_EQ(beeps(), before + 3);
  EXPECT_FALSE(m.items[0].flags & item_changed);
}

TEST_F(ui_input, ctrl_end_and_ctrl_home_jump_to_the_last_and_first_item) {
  menu m;
  m.create(0);
  ui_window* w = win(m.h);
  host_script_key(key_ctrl_end);
  host_script_key(key_enter);
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_EQ(w->focus_item, 3);
  host_script_key(key_ctrl_home);
  host_script_key(key_enter);
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_EQ(w->focus_item, 0);
}

TEST_F(ui_input, terminal_bytes_drive_the_menu) {
  menu m;
  m.create();
  ui_window* w = win(m.h);
  const item_layout* il = &w->items[3];
  char click[64];
  // SGR reports count rows and columns from 1 where the screen counts from 0, hence the + 1 on
  // both.
  int row = w->client_top + il->row - w->scroll_top + 1, col = w->left + il->col + 2 + 1;
  // Down twice, once as CSI and once as SS3, moves from entry 0 to entry 2 before the carriage
  // return reads as Enter.
  host_script_bytes("\x1b[B\x1bOB");  // Down twice, legacy and SS3
  host_script_bytes("\r");
  EXPECT_EQ(run(m.h), ev_end_enter);
  EXPECT_EQ(ev.item, &m.items[2]);
  // An SGR double click on "Exit".
  snprintf(click, sizeof click, "\x1b[<0;%d;%dM\x1b[<0;%d;%dm", col, row, col, row);
  host_script_bytes(click);
  host_script_bytes(click);
  EXPECT_EQ(run(m.h), ev_double_click);
  EXPECT_EQ(ev.item, &m.items[3]);
}

TEST_F(ui_input, enter_on_a_field_with_exit_on_enter_ends_with_end_enter) {
  dialog d;
  // Only the name field ends the run on Enter. The focus stays there after the run, so Tab moves
  // it to the city field, where Enter chooses OK instead (value 1).
  d.name.flags = item_exit_on_enter;
  d.create();
  host_script_key(key_enter);
  EXPECT_EQ(run(d.h), ev_end_enter);
  EXPECT_EQ(ev.item, &d.name);
  host_script_key(key_tab);
  host_script_key(key_enter);  // the city field: Enter chooses the Enter button
  EXPECT_EQ(run(d.h), 1);
}

TEST_F(ui_input, button_state_call_answers_from_the_last_report) {
  // Conditions 2|1 is a left press with a move, at 80,40. The button query then sees the button
  // down, one press, and the press position.
  host_mouse_report(2 | 1, 1, 80, 40);
  uint16_t presses = 0;
  int16_t x = 0, y = 0;
  EXPECT_EQ(mouse_button_presses(0, &presses, &x, &y) & 1, 1);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(x, 80);
  EXPECT_EQ(y, 40);
  // Conditions 4 is the left release. The press count reads 0 here because the first query already
  // took the one press.
  host_mouse_report(4, 0, 80, 40);
  EXPECT_EQ(mouse_button_presses(0, &presses, &x, &y) & 1, 0);
  EXPECT_EQ(presses, 0);
  // A report below the driver's range lands on its edge.
  host_mouse_report(1, 0, 100, 4000);
  EXPECT_EQ(host_mouse_state_get().y, 199);
}

TEST_F(ui_input, legacy_alt_key_shows_alt_only_while_it_waits) {
  // ESC followed by x is Alt-x. The Alt bit 08h of the shift flags shows only while the key waits,
  // and reading the key clears it.
  host_input_terminal_bytes("\x1bx", 2);
  EXPECT_EQ(bios_shift_flags() & 0x08, 0x08);
  EXPECT_EQ(bios_key_read(), 0x2D00);
  EXPECT_EQ(bios_shift_flags() & 0x08, 0);
}

TEST_F(ui_input, ins_key_toggles_the_insert_flag_of_the_keyboard) {
  // Pushing Ins sets the insert bit 80h of the shift flags before the key is even read.
  host_key_push(key_ins);
  EXPECT_EQ(bios_shift_flags() & 0x80, 0x80);
  EXPECT_EQ(bios_key_read(), key_ins);
}

TEST_F(ui_input, input_script_text_drives_a_dialog) {
  dialog d;
  d.create();
  std::string error;
  // End moves onto "c", so "Z" overwrites it and the UTF-8 "é" appends as its CP437 byte 82h,
  // giving "abZ\x82". Shift-Tab lands on Cancel, and the space key chooses it for value 2.
  ASSERT_TRUE(host_script_load("# type at the end of the name\n"
                               "key 4F00\n"
                               "text Z\\xc3\\xa9\n"  // UTF-8, as a terminal sends it
                               "bytes \\e[Z\n"   // Shift-Tab: into the buttons, on Cancel
                               "ticks 3\n"
                               "key 3920\n",
                               &error))
      << error;
  EXPECT_EQ(run(d.h), 2);
  EXPECT_STREQ(d.name_buf, "abZ\x82");
}

TEST(input_script, faults_name_their_line_and_add_nothing) {
  host_input_reset();
  struct bad_case {
    const char* text;
    const char* error;
  } cases[] = {
      {"key 1C0D\nkey\n", "input script line 2: key wants a hexadecimal BIOS key code"},
      {"key 12345\n", "input script line 1: key wants a hexadecimal BIOS key code"},
      {"click 3\n", "input script line 1: wants a row and a column"},
      {"bytes \\q\n", "input script line 1: a bad escape (\\e \\r \\n \\t \\s \\\\ \\xHH)"},
      {"ticks 0\n", "input script line 1: ticks wants a positive count"},
      {"\n# fine\npress 1\n", "input script line 3: unknown command (key, text, bytes, click, down, up, move, ticks, shift, snap)"},
  };
  // Each bad script must fail, report the line it stopped at and leave nothing queued, including
  // the one whose first line was valid.
  for (const bad_case& c : cases) {
    std::string error;
    EXPECT_FALSE(host_script_load(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(host_script_left(), 0u);
  }
  std::string error;
  // CRLF line ends and a last line without a newline are accepted, and the three commands queue
  // four entries.
  EXPECT_TRUE(host_script_load("click 1 2\r\nmove 3 4\nshift 08", &error)) << error;
  EXPECT_EQ(host_script_left(), 4u);
  host_input_reset();
}

TEST_F(ui_input, list_release_off_the_rows_keeps_the_value_and_arrows_move_both_from_there) {
  list_dialog l;
  l.create(twelve, 5, 0);
  ui_window* w = win(l.h);
  int top = l.text_top(w), left = l.text_left(w);
  // Pressing on the fourth text row moves the mark there. The release on the frame row above the
  // list keeps the value at 0 and leaves the mark where it is. Down then moves both by one: the
  // value to 1 and the mark to the fifth row.
  host_script_left_down(top + 3, left + 1);
  host_script_left_up(top - 1, left + 1);  // on the list's top frame row
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 0);
  EXPECT_EQ(w->mark_row, top + 3);
  host_script_key(key_down);
  host_script_key(key_esc);
  run(l.h);
  EXPECT_EQ(l.selected, 1);
  EXPECT_EQ(w->mark_row, top + 4);
}

TEST_F(ui_input, hot_letter_of_a_choice_out_of_view_scrolls_the_list_to_it) {
  list_dialog l;
  // Only "eleven" has a tilde, so "e" picks index 11. The list scrolls to top 11 - 5 + 1 = 7, and
  // the choice shows on the last visible row, after the marker byte 10h.
  l.create("zero\none\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine\nten\n~eleven", 5,
           item_exit_on_enter);
  ui_window* w = win(l.h);
  host_script_key(0x1265);  // "e"
  EXPECT_EQ(run(l.h), ev_end_enter);
  EXPECT_EQ(l.selected, 11);
  EXPECT_EQ(w->items[0].top_line, 7);
  int top = l.text_top(w);
  EXPECT_EQ(w->mark_row, top + 4);
  EXPECT_NE(screen_row(top + 4).find("\x10" "eleven"), std::string::npos) << screen_row(top + 4);
}

TEST(list_hot_letter_fn, matches_the_letter_after_a_tilde) {
  // Key codes carry the character in the low byte, and the match ignores case. 1F73h is "s", which
  // finds "~Save" at index 1, and 1051h is "Q", which finds "~Quit" at index 2. A tilde at the end
  // of a line must not make the newline after it a hot letter, and a key with a zero low byte
  // matches nothing.
  EXPECT_EQ(list_hot_letter("~Open\n~Save\n~Quit", 0x1F73), 1);
  EXPECT_EQ(list_hot_letter("~Open\n~Save\n~Quit", 0x1051), 2);
  EXPECT_EQ(list_hot_letter("Open\nSave", 0x1F73), -1);
  EXPECT_EQ(list_hot_letter("A~\nB", 0x1C0A), -1);
  EXPECT_EQ(list_hot_letter("~a", 0xFF00), -1);
}

TEST(scroll_position_fn, track_cells) {
  // The cases fit this reading: the second argument less two gives the track cells, and the last
  // cell gives the full range, third less second. 2 leaves no cells and gives 0. For 7 and 20,
  // cell 4 is the last of 5 and gives 13, while cell 2 gives 13 * 2 / 5 = 5. For 40 and 3000: 2960
  // * 30 / 38 = 2336, with a product of 88800 beyond 16 bits.
  EXPECT_EQ(scroll_position(0, 2, 10), 0);
  EXPECT_EQ(scroll_position(4, 7, 20), 13);   // the last track cell
  EXPECT_EQ(scroll_position(2, 7, 20), 5);    // 13 * 2 / 5
  EXPECT_EQ(scroll_position(30, 40, 3000), 2336);  // no 16-bit wrap
}

TEST(value_from_text_fn, parses_like_the_fields) {
  int16_t i = 0;
  int32_t l = 0;
  ui_item a{};
  a.kind = kind_int;
  a.value = &i;
  // Leading spaces are skipped, a sign is taken and parsing stops at the first non-digit, so "
  // -123x" gives -123.
  value_from_text(&a, "  -123x");
  EXPECT_EQ(i, -123);
  value_from_text(&a, "");
  EXPECT_EQ(i, 0);
  // 70000 does not fit an int kind's 16 bits and is stored with the same wrap as the cast, 4464.
  value_from_text(&a, "70000");
  EXPECT_EQ(i, (int16_t)70000);
  ui_item b{};
  b.kind = kind_long;
  b.value = &l;
  // A leading plus sign is accepted for the long kind as well.
  value_from_text(&b, "+99");
  EXPECT_EQ(l, 99);
}

}  // namespace
