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
  if (!choices || c == 0) return -1;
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
  if (!v.value || v.vis <= 0 || il->choice_count <= 0) {
    event_wait(handle, ev);
    return;
  }
  list_area.active = -1;
  list_area.top = v.top;
  list_area.left = v.left;
  list_area.bottom = (int16_t)(v.top + v.vis - 1);
  list_area.right = (int16_t)(v.left + cols - 1);
  list_area.bar_col = il->choice_count > v.vis ? (int16_t)(list_area.right + 1) : -1;

  if (w->mark_item != d) {
    // A selection out of view (set by the screen between runs) is scrolled
    // into it first, so the mark never lands outside the list.
    int16_t sel = *v.value;
    if (sel < il->top_line || sel >= il->top_line + v.vis) {
      il->top_line = sel < il->top_line ? sel : (int16_t)(sel - v.vis + 1);
      if (il->top_line < 0) il->top_line = 0;
      w->mark_row = (int16_t)(v.top + sel - il->top_line);
      w->mark_item = 0;
      draw_field(handle, w->focus_item, 0, (int16_t)(v.top - 1), il->height, il->colour_current);
    }
    w->mark_row = (int16_t)(v.top + sel - il->top_line);
    w->mark_item = d;
    w->mark_col = (int16_t)(v.left + 1);
    w->mark_rows = 1;
    w->mark_attr = il->colour_current;
    w->mark_width = (int16_t)(cols - 2);
    mark_show(handle);
    marker(v, w->mark_row, true);
  }

  if (ev->held) {
    if (hit_test(handle, ev) == hit_list_row && hit_index < il->choice_count - il->top_line) {
      int16_t row = (int16_t)(v.top + hit_index);
      if (row != w->mark_row) cursor_move(v, row);
    }
  }

  for (;;) {
    if (w->mark_row < v.top) {
      il->top_line = (int16_t)(il->top_line - (v.top - w->mark_row));
      w->mark_row = v.top;
      list_redraw(v);
    } else if (w->mark_row >= v.top + v.vis) {
      il->top_line = (int16_t)(il->top_line + (w->mark_row - (v.top + v.vis - 1)));
      w->mark_row = (int16_t)(v.top + v.vis - 1);
      list_redraw(v);
    }
    event_wait(handle, ev);
    if (ev->kind == ev_key) {
      uint16_t key = ev->key;
      int16_t cc = cursor_choice(v);
      switch (key) {
        case key_up:
        case key_down: {
          int16_t dir = key == key_down ? 1 : -1;
          if (dir < 0 ? cc == 0 : cc >= il->choice_count - 1) continue;
          int16_t old = w->mark_row, row = (int16_t)(old + dir);
          bool moved_value = dir < 0 ? *v.value > 0 : *v.value < il->choice_count - 1;
          if (moved_value) {
            marker(v, old, false);
            choose(v, (int16_t)(*v.value + dir));
          }
          if (row >= v.top && row < v.top + v.vis) {
            cursor_move(v, row);
          } else {
            w->mark_row = row;  // the next pass scrolls by one
          }
          continue;
        }
        case key_pgup:
        case key_pgdn:
          if (help_box.shown || il->choice_count <= v.vis) {
            leave();
            return;
          }
          if (key == key_pgup) {
            if (il->top_line == 0) continue;
            il->top_line = il->top_line < v.vis ? 0 : (int16_t)(il->top_line - (v.vis - 1));
          } else {
            if (il->top_line + v.vis >= il->choice_count) continue;
            il->top_line = (int16_t)(il->top_line + v.vis - 1);
            if (il->top_line > il->choice_count - v.vis) il->top_line = (int16_t)(il->choice_count - v.vis);
            if (cursor_choice(v) > il->choice_count - 1)
              w->mark_row = (int16_t)(v.top + il->choice_count - 1 - il->top_line);
          }
          choose(v, cursor_choice(v));
          list_redraw(v);
          continue;
        case key_home:
          if (il->top_line == 0 && w->mark_row == v.top && *v.value == 0) continue;
          il->top_line = 0;
          w->mark_row = v.top;
          choose(v, 0);
          list_redraw(v);
          continue;
        case key_end: {
          int16_t top = (int16_t)(il->choice_count - v.vis);
          if (top < 0) top = 0;
          int16_t last = (int16_t)(il->choice_count - 1);
          if (il->top_line == top && cc == last && *v.value == last) continue;
          il->top_line = top;
          w->mark_row = (int16_t)(v.top + last - top);
          choose(v, last);
          list_redraw(v);
          continue;
        }
        case key_left:
          if (il->first_char > 0) {
            il->first_char--;
            list_redraw(v);
          }
          continue;
        case key_right:
          if (il->choice_width - il->first_char > il->width - 4) {
            il->first_char++;
            list_redraw(v);
          }
          continue;
        case key_space:
          continue;
        case key_enter:
          leave();
          return;
        case key_f1:
          if (d->help && !(w->options & opt_auto_help)) help_box_modal(handle, ev);
          continue;
        default: {
          int16_t r = list_hot_letter(d->choices, key);
          if (r >= 0 && r < il->choice_count) {
            if (r != *v.value) choose(v, r);
            int16_t row = (int16_t)(v.top + r - il->top_line);
            if (row >= v.top && row < v.top + v.vis) {
              cursor_move(v, row);
            } else {
              // Out of view: scroll the list to it.
              il->top_line = r < il->top_line ? r : (int16_t)(r - v.vis + 1);
              w->mark_row = (int16_t)(v.top + r - il->top_line);
              list_redraw(v);
            }
            ev->key = key_enter;
          }
          leave();
          return;
        }
      }
    }
    // Mouse.
    if (ev->kind == ev_pointer_moved && ev->held == 0) continue;
    int16_t code = event_classify(handle, ev);
    switch (code) {
      case hit_list_row:
        if (hit_index < il->choice_count - il->top_line) {
          int16_t row = (int16_t)(v.top + hit_index);
          if (row != w->mark_row) cursor_move(v, row);
          else if (ev->kind == ev_left_up) choose(v, (int16_t)(il->top_line + hit_index));
        }
        continue;
      case ev_double_click:
        ev->kind = ev_double_click;
        leave();
        return;
      case hit_list_up:
        if (il->top_line > 0) {
          il->top_line--;
          if (w->mark_row < v.top + v.vis - 1) w->mark_row++;
          choose(v, cursor_choice(v));
          list_redraw(v);
        }
        continue;
      case hit_list_down:
        if (il->top_line + v.vis < il->choice_count) {
          il->top_line++;
          if (w->mark_row > v.top) w->mark_row--;
          choose(v, cursor_choice(v));
          list_redraw(v);
        }
        continue;
      case hit_list_track: {
        int16_t top = scroll_position(hit_index, v.vis, il->choice_count);
        if (top != il->top_line) {
          il->top_line = top;
          list_redraw(v);
        }
        choose(v, cursor_choice(v));
        continue;
      }
      case hit_help_up:
      case hit_help_down:
      case hit_help_track: {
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
        continue;
      }
      case hit_help_tag:
        if (ev->kind == ev_left_up && d->help) help_box_modal(handle, ev);
        continue;
      case hit_item:
        if (hit_index == w->focus_item) continue;
        break;
      case hit_none:
        continue;
      default:
        break;
    }
    // A mouse event aimed elsewhere: the marks go back to the selection.
    int16_t row = (int16_t)(v.top + *v.value - il->top_line);
    if (row >= v.top && row < v.top + v.vis) {
      if (row != w->mark_row) cursor_move(v, row);
    }
    leave();
    return;
  }
}
