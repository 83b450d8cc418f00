// Windows of the text UI engine: start and stop, life of a window, drawing,
// focus marks and the help box.
#pragma once

#include "korvane/ui/window/ui_records.h"
#include "korvane/ui/window/ui_text.h"

// Result codes of the engine operations.
enum ui_result {
  ui_ok = 0,
  ui_not_top = -1,        // not the top window, or the wrong state
  ui_no_memory = -2,
  ui_second_backdrop = -4,
  ui_no_item = -6,
  ui_no_text_mode = -7,
  ui_too_wide = -8
};

// ---------------------------------------------------------------------------
// Lifecycle.

int16_t ui_start(int16_t display_flags);
void ui_stop(void);
int16_t win_create(int16_t style, int16_t options, const char* title, ui_group* groups,
                   ui_button* buttons);
int16_t win_show(int16_t handle);
int16_t win_update_item(int16_t handle, ui_item* item);
int16_t win_destroy(int16_t handle);

// ---------------------------------------------------------------------------
// Drawing.

enum scroll_bar_source {
  bar_source_window = 0,
  bar_source_help = 1,
  bar_source_list = 2
};

void draw_window(int16_t handle, int16_t bar_flag);
void draw_frame(const uint8_t* set, int16_t top, int16_t left, int16_t height, int16_t width,
                uint8_t frame_colour, uint8_t fill_colour, int16_t shadow);
void draw_box(const uint8_t* set, int16_t top, int16_t left, int16_t height, int16_t width,
              uint8_t colour, int16_t hidden_rows, int16_t rows);
void draw_title(int16_t handle);
void draw_content(int16_t handle, int16_t bar_flag);
int16_t draw_group(int16_t handle, int16_t group, int16_t hidden, int16_t screen_row,
                   int16_t rows, int16_t current);
void draw_field(int16_t handle, int16_t item, int16_t hidden, int16_t screen_row, int16_t rows,
                uint8_t colour);
void draw_text_lines(int16_t col, int16_t row, const char* text, int16_t line_count,
                     uint8_t colour, int16_t wrap, int16_t hidden_cols);
void draw_hotkey_text(const char* text, int16_t row, int16_t col, uint8_t colour,
                      uint8_t hot_colour, int16_t width);
void draw_scroll_bar(int16_t handle, int16_t top, int16_t col, int16_t bar_rows,
                     int16_t hidden_bar_rows, int16_t rows, int16_t source, int16_t item);
int16_t draw_buttons(int16_t handle);
void draw_f1_tag(int16_t handle);
void focus_button_move(int16_t handle, int16_t from, int16_t to);
void focus_item_move(int16_t handle, int16_t from, int16_t to);
void mark_show(int16_t handle);
void mark_hide(int16_t handle);
// mark_hide with a help box that covers the field lifted around it.
void mark_hide_under_help(int16_t handle);
void redraw_groups(int16_t handle, int16_t old_group, int16_t new_group);
void redraw_content_row(int16_t handle, int16_t content_row, int16_t screen_row);

// Shared with the run loop.
// The bottom row: 80 blanks in status_attr, unless the window has auto_help.
void status_line_write(int16_t handle);
// Scrolls just enough to show item `item` whole and redraws the client area;
// true when it scrolled, false when the item was already in view.
bool scroll_item_into_view(int16_t handle, int16_t item);
// Clears the client area and draws the content again (with the window's
// scroll bar unless the help box is shown).
void client_redraw(int16_t handle);
// True when item `item` lies wholly in the client area.
bool item_visible(const ui_window* w, int16_t item);
// Thumb position of a scroll bar of `bar_rows` rows.
int16_t scroll_thumb_index(int16_t bar_rows, int16_t position, int16_t total);

// ---------------------------------------------------------------------------
// The help box.

void help_box_toggle(int16_t handle, int16_t anchor_row, int16_t anchor_rows,
                     int16_t anchor_right);
void help_box_open_at_focus(int16_t handle);
void help_box_place(int16_t handle, int16_t anchor_row, int16_t anchor_rows,
                    int16_t anchor_right);
void help_box_draw(void);
void help_box_text(void);
void help_box_lift(void);
void help_box_restore(void);
flag16 help_box_overlaps(int16_t anchor_row, int16_t anchor_rows, int16_t anchor_right);
// Closes the box if it is shown (help_box_toggle on the shown box).
void help_box_close(int16_t handle);
