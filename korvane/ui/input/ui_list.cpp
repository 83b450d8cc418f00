// The behaviour of list items (kind 11): a cursor row with the focus mark, the
// selected choice with its marker, scrolling, hot letters and the mouse.
#include <ctype.h>

#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

namespace {

struct list_view {
  int16_t handle;
  ui_window* w;
  item_layout* il;
  int16_t* value;
  int16_t top, left, vis;
};

void marker(const list_view& v, int16_t row, bool on) {
  if (row < v.top || row >= v.top + v.vis) return;
  put_chars(on ? 0x10 : ' ', v.il->colour_current, 1, row, v.left);
}

// Moves the marker and the focus mark to `row` (a visible text row).
void cursor_move(const list_view& v, int16_t row) {
  ui_window* w = v.w;
  bool lift = help_box.shown && help_box.covers_field == -1;
  if (lift) help_box_lift();
  if (w->mark_item) mark_hide(v.handle);
  marker(v, w->mark_row, false);
  w->mark_row = row;
  w->mark_item = v.il->desc;
  mark_show(v.handle);
  marker(v, row, true);
  if (lift) help_box_restore();
}

// Draws the list again from top_line with the mark on the cursor row.
void list_redraw(const list_view& v) {
  ui_window* w = v.w;
  bool lift = help_box.shown && help_box.covers_field == -1;
  if (lift) help_box_lift();
  draw_field(v.handle, w->focus_item, 0, (int16_t)(v.top - 1), v.il->height, v.il->colour_current);
  // The marker goes with the cursor row.
  marker(v, (int16_t)(v.top + *v.value - v.il->top_line), false);
  w->mark_item = v.il->desc;
  if (w->mark_row >= v.top && w->mark_row < v.top + v.vis) {
    mark_show(v.handle);
    marker(v, w->mark_row, true);
  }
  if (lift) help_box_restore();
}

int16_t cursor_choice(const list_view& v) { return (int16_t)(v.il->top_line + v.w->mark_row - v.top); }

void choose(const list_view& v, int16_t choice) {
  *v.value = choice;
  v.il->changed_here = -1;
  v.il->desc->flags |= item_changed;
}

void leave(void) { list_area.active = 0; }

}  // namespace

int16_t list_hot_letter(const char* choices, uint16_t key) {
  int c = key & 0xFF;
  // A character without a key (scan code 0: a pasted one) chooses nothing.
  if (!choices || c == 0 || (key >> 8) == 0) return -1;
  c = toupper(c);
  int16_t line = 0;
  for (const char* p = choices; *p; p++) {
    if (*p == '\n') {
      line++;
    } else if (*p == '~' && p[1] && p[1] != '\n' && toupper((unsigned char)p[1]) == c) {
      return line;
    }
  }
  return -1;
}

namespace {

// On entry: the focus mark and marker go on the selection (scrolled into
// view first when the screen set it out of view between runs).
void mark_selection(const list_view& v, int16_t cols) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  int16_t sel = *v.value;
  if (sel < il->top_line || sel >= il->top_line + v.vis) {
    il->top_line = sel < il->top_line ? sel : (int16_t)(sel - v.vis + 1);
    if (il->top_line < 0) il->top_line = 0;
    w->mark_row = (int16_t)(v.top + sel - il->top_line);
    w->mark_item = 0;
    draw_field(v.handle, w->focus_item, 0, (int16_t)(v.top - 1), il->height, il->colour_current);
  }
  w->mark_row = (int16_t)(v.top + sel - il->top_line);
  w->mark_item = il->desc;
  w->mark_col = (int16_t)(v.left + 1);
  w->mark_rows = 1;
  w->mark_attr = il->colour_current;
  w->mark_width = (int16_t)(cols - 2);
  mark_show(v.handle);
  marker(v, w->mark_row, true);
}

// A cursor row moved past the top or bottom scrolls the list to it.
void scroll_to_cursor(const list_view& v) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  if (w->mark_row < v.top) {
    il->top_line = (int16_t)(il->top_line - (v.top - w->mark_row));
    w->mark_row = v.top;
    list_redraw(v);
  } else if (w->mark_row >= v.top + v.vis) {
    il->top_line = (int16_t)(il->top_line + (w->mark_row - (v.top + v.vis - 1)));
    w->mark_row = (int16_t)(v.top + v.vis - 1);
    list_redraw(v);
  }
}

// --- Keys ---

// Up and Down: the selection and cursor one choice on (off the visible rows,
// the next pass scrolls by one).
void line_move(const list_view& v, int16_t dir) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  int16_t cc = cursor_choice(v);
  if (dir < 0 ? cc == 0 : cc >= il->choice_count - 1) return;
  int16_t old = w->mark_row, row = (int16_t)(old + dir);
  bool moved_value = dir < 0 ? *v.value > 0 : *v.value < il->choice_count - 1;
  if (moved_value) {
    marker(v, old, false);
    choose(v, (int16_t)(*v.value + dir));
  }
  if (row >= v.top && row < v.top + v.vis) {
    cursor_move(v, row);
  } else {
    w->mark_row = row;
  }
}

// PgUp and PgDn: a page less one line; true when the key is the window's
// (the help box is up, or the list fits its box).
bool page_move(const list_view& v, uint16_t key) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  if (help_box.shown || il->choice_count <= v.vis) return true;
  if (key == key_pgup) {
    if (il->top_line == 0) return false;
    il->top_line = il->top_line < v.vis ? 0 : (int16_t)(il->top_line - (v.vis - 1));
  } else {
    if (il->top_line + v.vis >= il->choice_count) return false;
    il->top_line = (int16_t)(il->top_line + v.vis - 1);
    if (il->top_line > il->choice_count - v.vis) il->top_line = (int16_t)(il->choice_count - v.vis);
    if (cursor_choice(v) > il->choice_count - 1) w->mark_row = (int16_t)(v.top + il->choice_count - 1 - il->top_line);
  }
  choose(v, cursor_choice(v));
  list_redraw(v);
  return false;
}

void first_choice(const list_view& v) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  if (il->top_line == 0 && w->mark_row == v.top && *v.value == 0) return;
  il->top_line = 0;
  w->mark_row = v.top;
  choose(v, 0);
  list_redraw(v);
}

void last_choice(const list_view& v) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  int16_t top = (int16_t)(il->choice_count - v.vis);
  if (top < 0) top = 0;
  int16_t last = (int16_t)(il->choice_count - 1);
  if (il->top_line == top && cursor_choice(v) == last && *v.value == last) return;
  il->top_line = top;
  w->mark_row = (int16_t)(v.top + last - top);
  choose(v, last);
  list_redraw(v);
}

// Left and Right: the choice texts scroll sideways by one column.
void sideways(const list_view& v, int16_t dir) {
  item_layout* il = v.il;
  if (dir < 0 ? il->first_char <= 0 : il->choice_width - il->first_char <= il->width - 4) return;
  il->first_char = (int16_t)(il->first_char + dir);
  list_redraw(v);
}

// Any other key ends the list's part: a hot letter of a choice selects it
// (scrolled into view) and counts as Enter.
void hot_letter_key(const list_view& v, ui_event* ev, uint16_t key) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  int16_t r = list_hot_letter(il->desc->choices, key);
  if (r < 0 || r >= il->choice_count) return;
  if (r != *v.value) choose(v, r);
  int16_t row = (int16_t)(v.top + r - il->top_line);
  if (row >= v.top && row < v.top + v.vis) {
    cursor_move(v, row);
  } else {
    il->top_line = r < il->top_line ? r : (int16_t)(r - v.vis + 1);
    w->mark_row = (int16_t)(v.top + r - il->top_line);
    list_redraw(v);
  }
  ev->key = key_enter;
}

// True when the key ends the list's part of the run.
bool on_key(const list_view& v, ui_event* ev) {
  uint16_t key = ev->key;
  switch (key) {
    case key_up: line_move(v, -1); return false;
    case key_down: line_move(v, 1); return false;
    case key_pgup:
    case key_pgdn: return page_move(v, key);
    case key_home: first_choice(v); return false;
    case key_end: last_choice(v); return false;
    case key_left: sideways(v, -1); return false;
    case key_right: sideways(v, 1); return false;
    case key_space: return false;
    case key_enter: return true;
    case key_f1:
      if (v.il->desc->help && !(v.w->options & opt_auto_help)) help_box_modal(v.handle, ev);
      return false;
    default: hot_letter_key(v, ev, key); return true;
  }
}

// --- Mouse ---

// A press on a choice moves the cursor there; a release on the cursor row
// selects it.
void click_row(const list_view& v, ui_event* ev) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  if (hit_index >= il->choice_count - il->top_line) return;
  int16_t row = (int16_t)(v.top + hit_index);
  if (row != w->mark_row) cursor_move(v, row);
  else if (ev->kind == ev_left_up) choose(v, (int16_t)(il->top_line + hit_index));
}

// The list's scroll arrows: one line, the cursor staying on its choice
// while it can, the selection following the cursor.
void arrow_up(const list_view& v) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  if (il->top_line <= 0) return;
  il->top_line--;
  if (w->mark_row < v.top + v.vis - 1) w->mark_row++;
  choose(v, cursor_choice(v));
  list_redraw(v);
}

void arrow_down(const list_view& v) {
  ui_window* w = v.w;
  item_layout* il = v.il;
  if (il->top_line + v.vis >= il->choice_count) return;
  il->top_line++;
  if (w->mark_row > v.top) w->mark_row--;
  choose(v, cursor_choice(v));
  list_redraw(v);
}

void track_click(const list_view& v) {
  item_layout* il = v.il;
  int16_t top = scroll_position(hit_index, v.vis, il->choice_count);
  if (top != il->top_line) {
    il->top_line = top;
    list_redraw(v);
  }
  choose(v, cursor_choice(v));
}

// The help box's scroll bar, while the list has the focus.
void help_bar_click(int16_t code) {
  int16_t first = help_box.first_line;
  if (code == hit_help_up && first > 0) first--;
  if (code == hit_help_down && help_box.visible_lines + first < help_box.line_count &&
      help_box.visible_lines < help_box.line_count)
    first++;
  if (code == hit_help_track) first = scroll_position(hit_index, help_box.visible_lines, help_box.line_count);
  if (first != help_box.first_line) {
    help_box.first_line = first;
    help_box_text();
  }
}

// A mouse event aimed elsewhere: the marks go back to the selection.
void marks_to_selection(const list_view& v) {
  int16_t row = (int16_t)(v.top + *v.value - v.il->top_line);
  if (row >= v.top && row < v.top + v.vis) {
    if (row != v.w->mark_row) cursor_move(v, row);
  }
}

// A notch of the wheel: the list scrolls as its arrows scroll it.
void wheel_scroll(const list_view& v, int16_t dir) {
  for (int16_t i = 0; i < wheel_rows; i++) {
    if (dir < 0) arrow_up(v);
    else arrow_down(v);
  }
}

// True when the mouse event ends the list's part of the run.
bool on_mouse(const list_view& v, ui_event* ev) {
  if (ev->kind == ev_pointer_moved && ev->held == 0) return false;
  if (ev->kind == ev_wheel_up || ev->kind == ev_wheel_down) {
    // Over this list (its rows or its bar) it scrolls; elsewhere the window
    // decides.
    if (ev->row >= list_area.top && ev->row <= list_area.bottom && ev->column >= list_area.left - 1 &&
        ev->column <= list_area.right + 1) {
      wheel_scroll(v, ev->kind == ev_wheel_up ? -1 : 1);
      return false;
    }
    marks_to_selection(v);
    return true;
  }
  int16_t code = event_classify(v.handle, ev);
  switch (code) {
    case hit_list_row: click_row(v, ev); return false;
    case ev_double_click: ev->kind = ev_double_click; return true;
    case hit_list_up: arrow_up(v); return false;
    case hit_list_down: arrow_down(v); return false;
    case hit_list_track: track_click(v); return false;
    case hit_help_up:
    case hit_help_down:
    case hit_help_track: help_bar_click(code); return false;
    case hit_help_tag:
      if (ev->kind == ev_left_up && v.il->desc->help) help_box_modal(v.handle, ev);
      return false;
    case hit_item:
      if (hit_index == v.w->focus_item) return false;
      break;
    case hit_none: return false;
    default: break;
  }
  marks_to_selection(v);
  return true;
}

}  // namespace

void list_run(int16_t handle, ui_event* ev) {
  ui_window* w = win_get(handle);
  item_layout* il = &w->items[w->focus_item];
  ui_item* d = il->desc;
  list_view v;
  v.handle = handle;
  v.w = w;
  v.il = il;
  v.value = (int16_t*)d->value;
  v.top = (int16_t)(w->client_top + il->row - w->scroll_top + 1);
  v.left = (int16_t)(w->left + il->col + 2);
  v.vis = (int16_t)(il->height - 2);
  int16_t cols = (int16_t)(il->width - 2);
  il->changed_here = 0;
  int16_t wheel = wheel_pending;  // a notch that brought the focus here
  wheel_pending = 0;
  if (!v.value || v.vis <= 0) {
    event_wait(handle, ev);
    return;
  }
  list_area.active = -1;
  list_area.top = v.top;
  list_area.left = v.left;
  list_area.bottom = (int16_t)(v.top + v.vis - 1);
  list_area.right = (int16_t)(v.left + cols - 1);
  list_area.bar_col = il->choice_count > v.vis ? (int16_t)(list_area.right + 1) : -1;
  if (il->choice_count <= 0) {
    // An empty list still shows that it has the focus, on its first row,
    // and the keys that move within a list keep it there.
    il->top_line = 0;
    if (w->mark_item != d) {
      int16_t keep = *v.value;
      *v.value = 0;
      mark_selection(v, cols);
      *v.value = keep;
    }
    for (;;) {
      event_wait(handle, ev);
      if (ev->kind == ev_pointer_moved && ev->held == 0) continue;
      if (ev->kind != ev_key) break;
      uint16_t k = ev->key;
      if (k != key_up && k != key_down && k != key_pgup && k != key_pgdn && k != key_home && k != key_end &&
          k != key_left && k != key_right && k != key_space)
        break;
    }
    leave();
    return;
  }

  if (w->mark_item != d) mark_selection(v, cols);
  if (wheel) wheel_scroll(v, wheel);
  // A button still held from before the run drags the cursor along.
  if (ev->held) {
    if (hit_test(handle, ev) == hit_list_row && hit_index < il->choice_count - il->top_line) {
      // The run loop counted this press on the list as a whole; it is the
      // start of a click on the row, so a double click there chooses.
      event_click_begin(hit_list_row, hit_index);
      int16_t row = (int16_t)(v.top + hit_index);
      if (row != w->mark_row) cursor_move(v, row);
    }
  }

  for (;;) {
    scroll_to_cursor(v);
    event_wait(handle, ev);
    if (ev->kind == ev_key ? on_key(v, ev) : on_mouse(v, ev)) break;
  }
  leave();
}
