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

void cursor_to(int16_t row, int16_t col) { video_set_cursor_pos(0, (uint8_t)row, (uint8_t)col); }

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

void text_field_run(int16_t handle, ui_event* ev) {
  ui_window* w = win_get(handle);
  item_layout* il = &w->items[w->focus_item];
  ui_item* d = il->desc;
  char* buf = (char*)d->value;
  bool read_only = (d->flags & item_read_only) != 0;
  int16_t size = d->size;
  int16_t dwidth = d->width;
  bool echo_x = (d->flags & item_echo_mask) == 2;
  il->changed_here = 0;
  if (!read_only) cursor_to(park_row, park_col);
  field_place p;
  field_place_of(w, il, &p);
  int16_t col = edit_column(&p);
  int16_t len = buf ? (int16_t)strlen(buf) : 0;
  int16_t pos = (int16_t)(il->first_char + (col - p.first));
  // A click right of the text's end puts the edit position just after it.
  if (pos > len) {
    pos = len;
    col = (int16_t)(p.first + pos - il->first_char);
    if (col < p.first) {
      il->first_char = pos;
      col = p.first;
    }
  }
  mark_take(handle, w, il, &p, il->height);
  if (help_box.shown && help_box.covers_field == -1) {
    event_wait(handle, ev);
    return;
  }
  bool redraw = false;
  for (;;) {
    if (redraw) {
      draw_field(handle, w->focus_item, 0, p.row, 1, il->colour_focus);
      redraw = false;
    }
    if (!read_only) cursor_to(p.row, col);
    event_wait(handle, ev);
    if (ev->kind != ev_key) {
      if (ev->kind == ev_pointer_moved && ev->held == 0) continue;
      cursor_to(p.row, p.first);
      return;
    }
    uint16_t key = ev->key;
    uint8_t ch = (uint8_t)(key & 0xFF);
    len = buf ? (int16_t)strlen(buf) : 0;
    switch (key) {
      case key_esc: case key_tab: case key_shift_tab: case key_enter: case key_up: case key_down:
        cursor_to(p.row, p.first);
        return;
      case key_backspace:
        if (read_only) return;
        if (pos > 0) {
          if (col > p.first) col--;
          else il->first_char--;
          pos--;
          memmove(buf + pos, buf + pos + 1, (size_t)(len - pos));
          redraw = true;
          mark_changed(il);
        }
        continue;
      case key_del:
        if (read_only) return;
        if (pos < len) {
          memmove(buf + pos, buf + pos + 1, (size_t)(len - pos));
          redraw = true;
          mark_changed(il);
        }
        continue;
      case key_left:
        if (read_only) return;
        if (col > p.first) {
          col--;
          pos--;
        } else if (il->first_char > 0) {
          il->first_char--;
          pos--;
          redraw = true;
        }
        continue;
      case key_right:
        if (read_only) return;
        if (pos < len) {
          if (col < p.last) {
            col++;
            pos++;
          } else if (size - il->first_char > dwidth) {
            pos++;
            il->first_char++;
            redraw = true;
          }
        }
        continue;
      case key_home:
        if (il->first_char != 0) {
          il->first_char = 0;
          redraw = true;
        }
        col = p.first;
        pos = 0;
        continue;
      case key_end:
        if (pos < len) {
          if (size > dwidth && il->first_char < len - dwidth) {
            il->first_char = (int16_t)(len - dwidth);
            redraw = true;
          }
          pos = (int16_t)(len - 1);
          col = (int16_t)(p.first + pos - il->first_char);
        }
        continue;
      case key_ins:
        if (read_only) return;
        insert_toggle();
        continue;
      case key_f1:
        if (d->help && !(w->options & opt_auto_help)) help_box_modal(handle, ev);
        continue;
      case key_alt:
        continue;
      default:
        break;
    }
    if (ch < 0x20) {
      cursor_to(p.row, p.first);
      return;
    }
    // A printable character.
    if (read_only || !buf || pos >= size || !char_valid(key, d)) {
      error_beep();
      continue;
    }
    if (col == p.first && il->first_char > 0) continue;
    bool pending = false;
    if (insert_mode == -1) {
      if (len >= size) {
        error_beep();
        continue;
      }
      memmove(buf + pos + 1, buf + pos, (size_t)(len - pos + 1));
      pending = true;
    }
    if (buf[pos] == 0) buf[pos + 1] = 0;
    buf[pos] = (char)ch;
    if (!pending) {
      char shown = echo_x ? 'X' : (char)ch;
      put_text(&shown, 1, p.row, col, il->colour_focus);
    }
    pos++;
    col++;
    if (col > p.last && size > dwidth) {
      col = p.last;
      il->first_char++;
      pending = true;
    }
    redraw = pending;
    mark_changed(il);
  }
}

void number_field_run(int16_t handle, ui_event* ev) {
  ui_window* w = win_get(handle);
  item_layout* il = &w->items[w->focus_item];
  ui_item* d = il->desc;
  il->changed_here = 0;
  cursor_to(park_row, park_col);
  field_place p;
  field_place_of(w, il, &p);
  int16_t width = il->width;
  if (width > 79) width = 79;
  int16_t col = edit_column(&p);
  char text[96];
  text[0] = 0;
  if (d->value) {
    if (d->kind == kind_int) snprintf(text, sizeof text, "%d", (int)*(int16_t*)d->value);
    else snprintf(text, sizeof text, "%ld", (long)*(int32_t*)d->value);
  }
  int16_t len = (int16_t)strlen(text);
  int16_t pos = (int16_t)(col - p.first);
  if (pos > len) {
    pos = len;
    col = (int16_t)(p.first + pos);
  }
  mark_take(handle, w, il, &p, 1);
  bool redraw = false;
  for (;;) {
    value_from_text(d, text);
    if (redraw) {
      int16_t shown = (int16_t)strlen(text);
      if (shown > il->width) shown = il->width;
      put_chars(' ', il->colour_focus, il->width, p.row, p.first);
      put_text(text, shown, p.row, p.first, il->colour_focus);
      redraw = false;
    }
    cursor_to(p.row, col);
    event_wait(handle, ev);
    if (ev->kind != ev_key) {
      if (ev->kind == ev_pointer_moved && ev->held == 0) continue;
      cursor_to(p.row, p.first);
      return;
    }
    uint16_t key = ev->key;
    uint8_t ch = (uint8_t)(key & 0xFF);
    len = (int16_t)strlen(text);
    switch (key) {
      case key_esc: case key_tab: case key_shift_tab: case key_enter: case key_up: case key_down:
        cursor_to(p.row, p.first);
        return;
      case key_backspace:
        if (col > p.first && pos > 0) {
          col--;
          pos--;
          memmove(text + pos, text + pos + 1, (size_t)(len - pos));
          redraw = true;
          mark_changed(il);
        }
        continue;
      case key_del:
        if (pos < len && pos < width) {
          memmove(text + pos, text + pos + 1, (size_t)(len - pos));
          redraw = true;
          mark_changed(il);
        }
        continue;
      case key_left:
        if (col > p.first) {
          col--;
          pos--;
        }
        continue;
      case key_right:
        if (pos < len && col < p.last) {
          col++;
          pos++;
        }
        continue;
      case key_home:
        col = p.first;
        pos = 0;
        continue;
      case key_end:
        pos = len;
        col = (int16_t)(p.first + len);
        continue;
      case key_ins:
        insert_toggle();
        continue;
      case key_f1:
        if (d->help && !(w->options & opt_auto_help)) help_box_modal(handle, ev);
        continue;
      default:
        break;
    }
    if (ch < 0x2B) {
      cursor_to(p.row, p.first);
      return;
    }
    if (col > p.last || !char_valid(key, d) || pos >= width) {
      error_beep();
      continue;
    }
    if (insert_mode == -1) {
      if (len >= width) {
        error_beep();
        continue;
      }
      memmove(text + pos + 1, text + pos, (size_t)(len - pos + 1));
      redraw = true;
    }
    if (text[pos] == 0) text[pos + 1] = 0;
    text[pos] = (char)ch;
    put_text(&text[pos], 1, p.row, col, il->colour_focus);
    pos++;
    col++;
    mark_changed(il);
  }
}
