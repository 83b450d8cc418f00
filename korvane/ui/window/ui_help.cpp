// The help box: one framed box for the whole engine that shows the help text
// of the focused item or button, placed so that it hides that element only
// when it cannot be avoided.
#include <stdlib.h>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_help_internal.h"
#include "korvane/ui/window/ui_window.h"

namespace {

// help_wrap is the wrap width handed to text_measure, wrap_skip_lines and draw_text_lines;
// help_width and help_left fix the box's width and left column; help_set picks the colour_table
// row used for every part of the box.
enum { help_wrap = 50, help_width = 55, help_left = 22, help_set = 6 };

const uint8_t* help_colours() { return colour_table[help_set]; }

// Clears the pointer after freeing, so a second call, or a later put_back_cells, finds no copy and
// does nothing.
void free_saved() {
  free(help_box.saved_screen);
  help_box.saved_screen = 0;
}

// Restores height+1 rows by width+2 columns, the same area help_box_draw saved, then drops the
// copy, so a second call restores nothing.
void put_back_cells() {
  if (help_box.saved_screen)
    restore_rect(help_box.saved_screen, help_box.top, help_box.left, (int16_t)(help_box.height + 1),
                 (int16_t)(help_box.width + 2));
  free_saved();
}

}  // namespace

// Both row ranges are inclusive, and last is one past the anchor's final row; columns are compared
// only through the box's left edge. Example: top 3, height 10, anchor row 12 of 1 row, left 22 <=
// anchor_right: 12 <= 13 and 13 >= 3, so -1.
flag16 help_box_overlaps(int16_t anchor_row, int16_t anchor_rows, int16_t anchor_right) {
  if (help_box.left > anchor_right) return 0;
  int16_t first = anchor_row;
  int16_t last = (int16_t)(anchor_row + anchor_rows);
  return (first <= help_box.top + help_box.height && last >= help_box.top) ? -1 : 0;
}

// b, c and d are the anchor's row, row count and right column, as in help_box_overlaps; the box
// starts screen_lines-5 rows tall, is shrunk to its content, then moved to whichever half is
// larger.
void help_box_place(int16_t handle, int16_t b, int16_t c, int16_t d) {
  ui_window* w = win_get(handle);
  const int16_t L = screen_lines;
  int16_t widest;
  text_measure(help_box.text, help_wrap, &help_box.line_count, &widest);
  help_box.height = (int16_t)(L - 5);
  help_box.width = help_width;
  help_box.visible_lines = (int16_t)(help_box.height - 4);
  help_box.left = help_left;
  // Auto-help windows get a fixed text area of help_box_lines rows with only the frame around it.
  // Otherwise the box shrinks to the text: L=25 gives height 20 and 16 visible lines, so 6 lines
  // of text give visible 6 and height 10.
  if (w && (w->options & opt_auto_help)) {
    help_box.visible_lines = help_box_lines;
    help_box.height = (int16_t)(help_box.visible_lines + 2);
  } else if (help_box.visible_lines > help_box.line_count) {
    help_box.visible_lines = help_box.line_count;
    help_box.height = (int16_t)(help_box.visible_lines + 4);
  }
  // Fewer rows below the anchor than above it puts the box at the top. Example: L=25, b=15, c=1
  // gives 9 < 15, so top is 3.
  if (L - b - c < b) {
    help_box.top = 3;
    if (help_box_overlaps(b, c, d)) {
      help_box.height = (int16_t)(b - help_box.top - 2);
      // With b=8 the cut gives 8-3-2 = 3 rows; if text would be hidden, 10 rows are used and the
      // box may lie over the anchor, which covers_field later records.
      if (help_box.height < 10 && help_box.height - 4 < help_box.line_count) help_box.height = 10;
    }
  } else {
    help_box.top = (int16_t)(L - help_box.height - 2);
    if (help_box_overlaps(b, c, d)) {
      // The box is moved to start just below the anchor and run to L-2; if that leaves under 10
      // rows and hides text, it goes back to 10 rows flush with the bottom.
      help_box.top = (int16_t)(b + c + 1);
      help_box.height = (int16_t)(L - help_box.top - 2);
      if (help_box.height < 10 && help_box.height - 4 < help_box.line_count) {
        help_box.height = 10;
        help_box.top = (int16_t)(L - help_box.height - 2);
      }
    }
  }
  // A box needs its frame, separator and "Ok" row: never fewer than 4 rows,
  // and it must end above the status line with its shadow.
  if (help_box.height < 4) help_box.height = 4;
  // The bottom limit is applied before the top limit, so a box too tall for the screen ends up
  // starting at row 1.
  if (help_box.top + help_box.height > L - 2) help_box.top = (int16_t)(L - 2 - help_box.height);
  if (help_box.top < 1) help_box.top = 1;
  // help_box_lift and help_box_restore act only when this is -1.
  help_box.covers_field = help_box_overlaps(b, c, d) ? -1 : 0;
  help_box.bar_top = (int16_t)(help_box.top + 1);
  help_box.visible_lines = (int16_t)(help_box.height - 4);
  // A bar column is set only when text is cut off; otherwise it is 0.
  help_box.bar_col =
      help_box.visible_lines < help_box.line_count ? (int16_t)(help_box.left + help_box.width - 2) : 0;
}

void help_box_toggle(int16_t handle, int16_t anchor_row, int16_t anchor_rows, int16_t anchor_right) {
  ui_window* w = win_get(handle);
  // Opening blanks the window's scroll-bar column (below), so closing redraws the bar for windows
  // with two or more pages.
  if (help_box.shown) {
    help_box.shown = 0;
    help_box.covers_field = 0;
    put_back_cells();
    if (w && w->page_count >= 2)
      draw_scroll_bar(handle, w->client_top, w->scroll_bar_col, w->client_height, 0, w->client_height,
                      bar_source_window, 0);
    return;
  }
  // With no text, opening does nothing and shown stays 0.
  if (!help_box.text) return;
  help_box.shown = -1;
  // Each opening starts at the first line of the text.
  help_box.first_line = 0;
  help_box_place(handle, anchor_row, anchor_rows, anchor_right);
  if (w && w->client_height > 0)
    fill_rect(' ', w->client_top, w->scroll_bar_col, 1, w->client_height, w->colours[role_interior]);
  help_box_draw();
}

// Picks the anchor for the box: a focused button gives the row below the client area and the
// button's right edge; a focused item gives its screen row (client_top + row - scroll_top), its
// height and its field's right edge; otherwise the row below the client area across the whole
// window. Calling it again closes the box.
void help_box_open_at_focus(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w) return;
  if (w->focus_area == focus_on_button && w->focus_button >= 0 && w->focus_button < w->button_count) {
    const button_layout* b = &w->buttons[w->focus_button];
    help_box_toggle(handle, (int16_t)(w->client_bottom + 1), 1, (int16_t)(b->col + b->width));
  } else if (w->item_count > 0) {
    const item_layout* il = &w->items[w->focus_item];
    help_box_toggle(handle, (int16_t)(w->client_top + il->row - w->scroll_top), il->height,
                    (int16_t)(w->left + il->col + il->width + 2));
  } else {
    help_box_toggle(handle, (int16_t)(w->client_bottom + 1), 1, (int16_t)(w->left + w->width));
  }
}

// The previous copy is dropped and a fresh one taken before anything is drawn, so repeated draws
// from help_box_restore or help_box_put_back always save what lies under the box now.
void help_box_draw(void) {
  const uint8_t* c = help_colours();
  free_saved();
  help_box.saved_screen = save_rect_new(help_box.top, help_box.left, (int16_t)(help_box.height + 1),
                                        (int16_t)(help_box.width + 2));
  draw_frame(frame_set(2), help_box.top, help_box.left, help_box.height, help_box.width, c[role_frame],
             c[role_interior], -1);
  // With keep_open set there is no separator or Ok row, and the text area grows to height-2;
  // help_box_text reads visible_lines as changed here.
  if (help_box.keep_open == 0) {
    put_chars(0xC4, c[role_frame], (int16_t)(help_box.width - 2),
              (int16_t)(help_box.bar_top + help_box.visible_lines), (int16_t)(help_box.left + 1));
    if (help_box.ok_shown == -1) {
      static const char ok_text[4] = {0x10, 'O', 'k', 0x11};
      put_text(ok_text, 4, (int16_t)(help_box.top + help_box.visible_lines + 2), (int16_t)(help_box.left + 2),
               c[role_focus]);
      help_box.ok_width = 4;
    }
  } else {
    help_box.visible_lines = (int16_t)(help_box.height - 2);
  }
  // The title is centred: with width 55 it starts at left + 24.
  put_text(" Help ", 6, help_box.top, (int16_t)(help_box.left + (help_box.width - 6) / 2), c[role_group_text]);
  help_box_text();
}

// Blanks the text area, skips first_line wrapped lines, draws up to visible_lines lines, then
// measures again and shows a bar only when the text is longer than the area.
void help_box_text(void) {
  const uint8_t* c = help_colours();
  if (help_box.visible_lines > 0)
    fill_rect(' ', help_box.bar_top, (int16_t)(help_box.left + 1), (int16_t)(help_box.width - 2),
              help_box.visible_lines, c[role_interior]);
  // When this yields no pointer, only the blanked area remains.
  const char* p = wrap_skip_lines(help_box.text, help_wrap, help_box.first_line);
  if (p)
    draw_text_lines((int16_t)(help_box.left + 2), (int16_t)(help_box.top + 1), p, help_box.visible_lines,
                    c[role_interior], help_wrap, 0);
  int16_t widest;
  text_measure(help_box.text, help_wrap, &help_box.line_count, &widest);
  if (help_box.line_count > help_box.visible_lines) {
    help_box.bar_col = (int16_t)(help_box.left + help_box.width - 2);
    draw_scroll_bar(0, help_box.bar_top, help_box.bar_col, help_box.visible_lines, 0, help_box.visible_lines,
                    bar_source_help, 0);
  } else {
    help_box.bar_col = 0;
  }
  help_box.shown_text = help_box.text;
}

// shown stays set, so help_box_restore can redraw the box afterwards.
void help_box_lift(void) {
  if (help_box.shown && help_box.covers_field == -1) put_back_cells();
}

void help_box_restore(void) {
  if (help_box.shown && help_box.covers_field == -1) help_box_draw();
}

// With shown set, toggle takes its closing path, which does not use the anchor arguments.
void help_box_close(int16_t handle) {
  if (help_box.shown) help_box_toggle(handle, 0, 0, 0);
}

// Unlike help_box_lift, acts whenever the box is shown, whatever covers_field holds.
void help_box_take_off(void) {
  if (help_box.shown) put_back_cells();
}

void help_box_put_back(void) {
  if (help_box.shown) help_box_draw();
}
