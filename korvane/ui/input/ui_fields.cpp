// The behaviours of text fields (kind 0) and number fields (kinds 3 and 5).
#include <stdio.h>
#include <string.h>

#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

namespace {

// Screen position of the focused field.
struct field_place {
  int16_t row, first, last;
};

void field_place_of(const ui_window* w, const item_layout* il, field_place* p) {
  p->row = (int16_t)(w->client_top + il->row - w->scroll_top);
  p->first = (int16_t)(w->left + il->col + 1);
  p->last = (int16_t)(p->first + il->width - 1);
}

void cursor_to(int16_t row, int16_t col) { screen_cursor_to(row, col); }

// The edit column: where the cursor is when it lies on the field, else the
// field's first column.
int16_t edit_column(const field_place* p) {
  uint8_t row, col;
  video_get_cursor(0, &row, &col, 0, 0);
  if (row == p->row && col >= p->first && col <= p->last) return col;
  return p->first;
}

void mark_take(int16_t handle, ui_window* w, item_layout* il, const field_place* p, int16_t rows) {
  if (w->mark_item == il->desc) return;
  w->mark_item = il->desc;
  w->mark_row = p->row;
  w->mark_col = p->first;
  w->mark_rows = rows;
  w->mark_attr = il->colour_current;
  w->mark_width = il->width;
  mark_show(handle);
}

void mark_changed(item_layout* il) {
  il->changed_here = -1;
  il->desc->flags |= item_changed;
}

}  // namespace

flag16 char_valid(uint16_t key, const ui_item* item) {
  char c = (char)(key & 0xFF);
  if (item->kind == kind_int) return ((c >= '0' && c <= '9') || c == '-' || c == '+') ? -1 : 0;
  if (item->kind == kind_long) return (c >= '0' && c <= '9') ? -1 : 0;
  return -1;
}

void value_from_text(ui_item* item, const char* text) {
  const char* p = text;
  while (*p == ' ') p++;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  uint32_t v = 0;  // wraps like the 16- and 32-bit arithmetic it stands for
  while (*p >= '0' && *p <= '9') v = v * 10u + (uint32_t)(*p++ - '0');
  if (negative) v = 0u - v;
  if (!item->value) return;
  if (item->kind == kind_int) *(int16_t*)item->value = (int16_t)(uint16_t)v;
  else if (item->kind == kind_long) *(int32_t*)item->value = (int32_t)v;
}

void insert_toggle(void) {
  if (insert_mode == -1) {
    insert_mode = 0;
    video_set_cursor_shape(3, 7);
  } else {
    insert_mode = -1;
    video_set_cursor_shape(6, 7);
  }
}

namespace {

// What a key does to the field's part of the run: it stays, it ends (the
// cursor left where it is), or it ends with the cursor put back on the
// field's first column.
enum edit_result : int8_t { edit_stay, edit_leave, edit_leave_home };

// What a pointer event means to a field being edited: a move with no button
// held changes nothing; anything else ends the edit for the window to act
// on, the cursor left at the edit position (a click on nothing must not send
// what is typed next over the field's first characters).
edit_result pointer_result(const ui_event* ev) {
  return ev->kind == ev_pointer_moved && ev->held == 0 ? edit_stay : edit_leave;
}

// Whether an edit with result `r` ends the field's run.
bool edit_ends(edit_result r, const field_place& p) {
  if (r == edit_stay) return false;
  if (r == edit_leave_home) cursor_to(p.row, p.first);
  return true;
}

// --- Text fields ---

// The state of a text field while it has the focus: `pos` is the edit
// position in the text, `col` its screen column.
struct text_edit {
  int16_t handle;
  ui_window* w;
  item_layout* il;
  ui_item* d;
  char* buf;
  bool read_only, echo_x;
  int16_t size, dwidth;
  field_place p;
  int16_t col, pos, len;
  bool redraw;
};

edit_result text_backspace(text_edit& e) {
  if (e.read_only) return edit_leave;
  if (e.pos <= 0) return edit_stay;
  if (e.col > e.p.first) e.col--;
  else e.il->first_char--;
  e.pos--;
  memmove(e.buf + e.pos, e.buf + e.pos + 1, (size_t)(e.len - e.pos));
  e.redraw = true;
  mark_changed(e.il);
  return edit_stay;
}

edit_result text_delete(text_edit& e) {
  if (e.read_only) return edit_leave;
  if (e.pos >= e.len) return edit_stay;
  memmove(e.buf + e.pos, e.buf + e.pos + 1, (size_t)(e.len - e.pos));
  e.redraw = true;
  mark_changed(e.il);
  return edit_stay;
}

// Left and Right: the cursor moves within the field; at its edge the text
// scrolls by one.
edit_result text_left(text_edit& e) {
  if (e.read_only) return edit_leave;
  if (e.col > e.p.first) {
    e.col--;
    e.pos--;
  } else if (e.il->first_char > 0) {
    e.il->first_char--;
    e.pos--;
    e.redraw = true;
  }
  return edit_stay;
}

edit_result text_right(text_edit& e) {
  if (e.read_only) return edit_leave;
  if (e.pos >= e.len) return edit_stay;
  if (e.col < e.p.last) {
    e.col++;
    e.pos++;
  } else if (e.size - e.il->first_char > e.dwidth) {
    e.pos++;
    e.il->first_char++;
    e.redraw = true;
  }
  return edit_stay;
}

void text_home(text_edit& e) {
  if (e.il->first_char != 0) {
    e.il->first_char = 0;
    e.redraw = true;
  }
  e.col = e.p.first;
  e.pos = 0;
}

// End: onto the text's last character, scrolled into the field.
void text_end(text_edit& e) {
  if (e.pos >= e.len) return;
  if (e.size > e.dwidth && e.il->first_char < e.len - e.dwidth) {
    e.il->first_char = (int16_t)(e.len - e.dwidth);
    e.redraw = true;
  }
  e.pos = (int16_t)(e.len - 1);
  e.col = (int16_t)(e.p.first + e.pos - e.il->first_char);
}

// A printable character: typed over (or, in insert mode, into) the text at
// the edit position; refused with a beep where it cannot go.
void text_char(text_edit& e, uint16_t key) {
  uint8_t ch = (uint8_t)(key & 0xFF);
  if (e.read_only || !e.buf || e.pos >= e.size || !char_valid(key, e.d)) {
    error_beep();
    return;
  }
  if (e.col == e.p.first && e.il->first_char > 0) return;
  bool pending = false;
  if (insert_mode == -1) {
    if (e.len >= e.size) {
      error_beep();
      return;
    }
    memmove(e.buf + e.pos + 1, e.buf + e.pos, (size_t)(e.len - e.pos + 1));
    pending = true;
  }
  if (e.buf[e.pos] == 0) e.buf[e.pos + 1] = 0;
  e.buf[e.pos] = (char)ch;
  if (!pending) {
    char shown = e.echo_x ? 'X' : (char)ch;
    put_text(&shown, 1, e.p.row, e.col, e.il->colour_focus);
  }
  e.pos++;
  e.col++;
  if (e.col > e.p.last && e.size > e.dwidth) {
    e.col = e.p.last;
    e.il->first_char++;
    pending = true;
  }
  e.redraw = pending;
  mark_changed(e.il);
}

edit_result text_key(text_edit& e, ui_event* ev) {
  uint16_t key = ev->key;
  e.len = e.buf ? (int16_t)strlen(e.buf) : 0;
  switch (key) {
    case key_esc: case key_tab: case key_shift_tab: case key_enter: case key_up: case key_down:
      return edit_leave_home;
    case key_backspace: return text_backspace(e);
    case key_del: return text_delete(e);
    case key_left: return text_left(e);
    case key_right: return text_right(e);
    case key_home: text_home(e); return edit_stay;
    case key_end: text_end(e); return edit_stay;
    case key_ins:
      if (e.read_only) return edit_leave;
      insert_toggle();
      return edit_stay;
    case key_f1:
      if (e.d->help && !(e.w->options & opt_auto_help)) help_box_modal(e.handle, ev);
      return edit_stay;
    case key_alt: return edit_stay;
    default:
      // Other control keys are the window's.
      if ((uint8_t)(key & 0xFF) < 0x20) return edit_leave_home;
      text_char(e, key);
      return edit_stay;
  }
}

// --- Number fields ---

// The state of a number field while it has the focus: the value as text,
// edited in place and read back into the value after every key.
struct number_edit {
  int16_t handle;
  ui_window* w;
  item_layout* il;
  ui_item* d;
  field_place p;
  int16_t width, col, pos, len;
  bool redraw;
  char text[96];
};

void number_backspace(number_edit& e) {
  if (e.col <= e.p.first || e.pos <= 0) return;
  e.col--;
  e.pos--;
  memmove(e.text + e.pos, e.text + e.pos + 1, (size_t)(e.len - e.pos));
  e.redraw = true;
  mark_changed(e.il);
}

void number_delete(number_edit& e) {
  if (e.pos >= e.len || e.pos >= e.width) return;
  memmove(e.text + e.pos, e.text + e.pos + 1, (size_t)(e.len - e.pos));
  e.redraw = true;
  mark_changed(e.il);
}

void number_left(number_edit& e) {
  if (e.col <= e.p.first) return;
  e.col--;
  e.pos--;
}

void number_right(number_edit& e) {
  if (e.pos >= e.len || e.col >= e.p.last) return;
  e.col++;
  e.pos++;
}

// A digit or sign the field's kind takes: typed over (or into) the text.
void number_char(number_edit& e, uint16_t key) {
  if (e.col > e.p.last || !char_valid(key, e.d) || e.pos >= e.width) {
    error_beep();
    return;
  }
  if (insert_mode == -1) {
    if (e.len >= e.width) {
      error_beep();
      return;
    }
    memmove(e.text + e.pos + 1, e.text + e.pos, (size_t)(e.len - e.pos + 1));
    e.redraw = true;
  }
  if (e.text[e.pos] == 0) e.text[e.pos + 1] = 0;
  e.text[e.pos] = (char)(key & 0xFF);
  put_text(&e.text[e.pos], 1, e.p.row, e.col, e.il->colour_focus);
  e.pos++;
  e.col++;
  mark_changed(e.il);
}

edit_result number_key(number_edit& e, ui_event* ev) {
  uint16_t key = ev->key;
  e.len = (int16_t)strlen(e.text);
  switch (key) {
    case key_esc: case key_tab: case key_shift_tab: case key_enter: case key_up: case key_down:
      return edit_leave_home;
    case key_backspace: number_backspace(e); return edit_stay;
    case key_del: number_delete(e); return edit_stay;
    case key_left: number_left(e); return edit_stay;
    case key_right: number_right(e); return edit_stay;
    case key_home:
      e.col = e.p.first;
      e.pos = 0;
      return edit_stay;
    case key_end:
      e.pos = e.len;
      e.col = (int16_t)(e.p.first + e.len);
      return edit_stay;
    case key_ins: insert_toggle(); return edit_stay;
    case key_f1:
      if (e.d->help && !(e.w->options & opt_auto_help)) help_box_modal(e.handle, ev);
      return edit_stay;
    default:
      // Below "+" nothing is part of a number: the key is the window's.
      if ((uint8_t)(key & 0xFF) < 0x2B) return edit_leave_home;
      number_char(e, key);
      return edit_stay;
  }
}

}  // namespace

void text_field_run(int16_t handle, ui_event* ev) {
  text_edit e;
  e.handle = handle;
  e.w = win_get(handle);
  e.il = &e.w->items[e.w->focus_item];
  e.d = e.il->desc;
  e.buf = (char*)e.d->value;
  e.read_only = (e.d->flags & item_read_only) != 0;
  e.size = e.d->size;
  e.dwidth = e.d->width;
  e.echo_x = (e.d->flags & item_echo_mask) == 2;
  e.il->changed_here = 0;
  if (!e.read_only) cursor_to(park_row, park_col);
  field_place_of(e.w, e.il, &e.p);
  e.col = edit_column(&e.p);
  e.len = e.buf ? (int16_t)strlen(e.buf) : 0;
  e.pos = (int16_t)(e.il->first_char + (e.col - e.p.first));
  // A click right of the text's end puts the edit position just after it.
  if (e.pos > e.len) {
    e.pos = e.len;
    e.col = (int16_t)(e.p.first + e.pos - e.il->first_char);
    if (e.col < e.p.first) {
      e.il->first_char = e.pos;
      e.col = e.p.first;
    }
  }
  mark_take(handle, e.w, e.il, &e.p, e.il->height);
  if (help_box.shown && help_box.covers_field == -1) {
    event_wait(handle, ev);
    return;
  }
  e.redraw = false;
  for (;;) {
    if (e.redraw) {
      draw_field(handle, e.w->focus_item, 0, e.p.row, 1, e.il->colour_focus);
      e.redraw = false;
    }
    if (!e.read_only) cursor_to(e.p.row, e.col);
    event_wait(handle, ev);
    if (edit_ends(ev->kind == ev_key ? text_key(e, ev) : pointer_result(ev), e.p)) return;
  }
}

void number_field_run(int16_t handle, ui_event* ev) {
  number_edit e;
  e.handle = handle;
  e.w = win_get(handle);
  e.il = &e.w->items[e.w->focus_item];
  e.d = e.il->desc;
  e.il->changed_here = 0;
  cursor_to(park_row, park_col);
  field_place_of(e.w, e.il, &e.p);
  e.width = e.il->width;
  if (e.width > 79) e.width = 79;
  e.col = edit_column(&e.p);
  e.text[0] = 0;
  if (e.d->value) {
    if (e.d->kind == kind_int) snprintf(e.text, sizeof e.text, "%d", (int)*(int16_t*)e.d->value);
    else snprintf(e.text, sizeof e.text, "%ld", (long)*(int32_t*)e.d->value);
  }
  e.len = (int16_t)strlen(e.text);
  e.pos = (int16_t)(e.col - e.p.first);
  if (e.pos > e.len) {
    e.pos = e.len;
    e.col = (int16_t)(e.p.first + e.pos);
  }
  mark_take(handle, e.w, e.il, &e.p, 1);
  e.redraw = false;
  for (;;) {
    value_from_text(e.d, e.text);
    if (e.redraw) {
      int16_t shown = (int16_t)strlen(e.text);
      if (shown > e.il->width) shown = e.il->width;
      put_chars(' ', e.il->colour_focus, e.il->width, e.p.row, e.p.first);
      put_text(e.text, shown, e.p.row, e.p.first, e.il->colour_focus);
      e.redraw = false;
    }
    cursor_to(e.p.row, e.col);
    event_wait(handle, ev);
    if (edit_ends(ev->kind == ev_key ? number_key(e, ev) : pointer_result(ev), e.p)) return;
  }
}
