// The dialog run loop: focus between items and buttons, the item behaviours,
// scrolling, the help box and the end of a run.
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

namespace {

ui_item* focused_desc(const ui_window* w) { return w->item_count > 0 ? w->items[w->focus_item].desc : 0; }

bool focusable(const ui_window* w, int16_t i) {
  const item_layout* il = &w->items[i];
  return !(il->desc->flags & item_skip) && il->height != 0 && il->width != 0;
}

bool valid_button(const ui_window* w, int16_t b) { return b >= 0 && b < w->button_count && w->buttons[b].width != 0; }

// The next focusable item from `from` in direction `dir`, or -1.
int16_t step_item(const ui_window* w, int16_t from, int16_t dir) {
  int16_t i = (int16_t)(from + dir);
  while (i >= 0 && i < w->item_count) {
    if (focusable(w, i)) return i;
    i = (int16_t)(i + dir);
  }
  return -1;
}

// The next valid button from `from` in direction `dir`, or -1.
int16_t step_button(const ui_window* w, int16_t from, int16_t dir) {
  int16_t b = (int16_t)(from + dir);
  while (b >= 0 && b < w->button_count) {
    if (valid_button(w, b)) return b;
    b = (int16_t)(b + dir);
  }
  return -1;
}

int16_t default_button(const ui_window* w) {
  for (int16_t b = 0; b < w->button_count; b++)
    if (w->buttons[b].desc && w->buttons[b].desc->key == key_enter_code) return b;
  return 0;
}

int16_t hotkey_find(const ui_window* w, uint16_t key) {
  for (int16_t k = 0; k < w->hotkey_count; k++)
    if ((uint16_t)w->hotkeys[k].key == key) return k;
  return -1;
}

// Item in the previous row (Up), settled backwards; -1 when there is none.
int16_t item_prev_row(const ui_window* w) {
  int16_t f = w->focus_item;
  int16_t R = w->items[f].row, C = w->items[f].col;
  int16_t e = (int16_t)(f - 1);
  while (e >= 0 && w->items[e].row == R) e--;
  if (e < 0) return -1;
  int16_t R2 = w->items[e].row;
  while (e > 0 && w->items[e].col > C && w->items[e - 1].row == R2 && w->items[e - 1].col >= C) e--;
  if (focusable(w, e)) return e;
  return step_item(w, e, -1);
}

// Item in the next row (Down), settled forwards; -1 when there is none.
int16_t item_next_row(const ui_window* w) {
  int16_t f = w->focus_item, n = w->item_count;
  int16_t R = w->items[f].row, C = w->items[f].col;
  int16_t i = (int16_t)(f + 1);
  while (i < n && w->items[i].row == R) i++;
  if (i >= n) return -1;
  int16_t R2 = w->items[i].row;
  while (w->items[i].col <= C && i + 1 < n && w->items[i + 1].row == R2 && w->items[i + 1].col <= C) i++;
  if (focusable(w, i)) return i;
  return step_item(w, i, 1);
}

int16_t last_visible_focusable(const ui_window* w) {
  if (w->item_count == 0) return -1;
  int16_t i = (int16_t)(w->item_count - 1);
  for (; i >= 1; i--)
    if (item_visible(w, i) && focusable(w, i)) break;
  return item_visible(w, i) ? i : -1;
}

int16_t first_visible_focusable(const ui_window* w) {
  if (w->item_count == 0) return -1;
  int16_t i = 0;
  for (; i < w->item_count - 1; i++)
    if (w->items[i].row >= w->scroll_top && focusable(w, i)) break;
  return item_visible(w, i) ? i : -1;
}

// ---------------------------------------------------------------- cursor

void cursor_park(void) {
  video_get_cursor(0, &park_row, &park_col, 0, 0);
  screen_cursor_to(screen_lines, 0);
}

// ---------------------------------------------------------------- focus

// Takes the focus mark off the screen (lifting a help box that covers it).
void mark_drop(int16_t handle, ui_window* w) {
  if (w->mark_item && w->mark_row >= w->client_top && w->mark_row <= w->client_bottom) {
    bool lift = help_box.shown && help_box.covers_field == -1;
    if (lift) help_box_lift();
    mark_hide(handle);
    if (lift) help_box_restore();
  }
  w->mark_item = 0;
}

void item_focus_to(int16_t handle, ui_window* w, int16_t to) {
  int16_t from = w->focus_item;
  w->focus_item = to;
  w->current_group = w->items[to].group;
  focus_item_move(handle, from, to);
}

void button_focus_to(int16_t handle, ui_window* w, int16_t to) {
  focus_button_move(handle, w->focus_button, to);
  w->focus_button = to;
}

// From the items into the button area, on button `to`.
void enter_buttons(int16_t handle, ui_window* w, int16_t to) {
  if (w->item_count > 0) focus_item_move(handle, w->focus_item, -1);
  w->mark_item = 0;
  w->focus_area = focus_on_button;
  focus_button_move(handle, default_button(w), to);
  w->focus_button = to;
}

// From the buttons back to item `to`.
void leave_buttons(int16_t handle, ui_window* w, int16_t to) {
  focus_button_move(handle, w->focus_button, -1);
  w->focus_area = focus_on_item;
  w->focus_item = to;
  w->current_group = w->items[to].group;
  w->mark_item = 0;
  client_redraw(handle);
  focus_item_move(handle, -1, to);
}

// ---------------------------------------------------------------- scrolling

void draw_window_bar(int16_t handle, ui_window* w) {
  if (w->page_count > 1 && !help_box.shown)
    draw_scroll_bar(handle, w->client_top, w->scroll_bar_col, w->client_height, 0, w->client_height,
                    bar_source_window, 0);
}

// One line up (dir -1) or down (dir +1).
void scroll_line(int16_t handle, ui_window* w, int16_t dir) {
  bool had_help = help_box.shown != 0;
  if (had_help) help_box_close(handle);
  if (w->focus_area == focus_on_item && w->mark_item) {
    int16_t moved = (int16_t)(w->mark_row - dir);
    if (moved >= w->client_top && moved + w->mark_rows - 1 <= w->client_bottom) {
      w->mark_row = moved;
    } else {
      mark_hide(handle);
      w->mark_item = 0;
    }
  }
  w->scroll_top = (int16_t)(w->scroll_top + dir);
  if (int10_output) {
    // Cell by cell through the BIOS: everything is drawn again, the mark too.
    client_redraw(handle);
    if (w->mark_item) mark_show(handle);
  } else {
    int16_t cols = (int16_t)(w->width - 3);
    uint8_t blank = w->colours[role_interior];
    if (dir < 0) {
      scroll_rect_down(w->client_top, (int16_t)(w->left + 1), w->client_height, cols, blank);
      redraw_content_row(handle, w->scroll_top, w->client_top);
    } else {
      scroll_rect_up(w->client_top, (int16_t)(w->left + 1), w->client_height, cols, blank);
      redraw_content_row(handle, (int16_t)(w->scroll_top + w->client_height - 1), w->client_bottom);
    }
  }
  if (had_help) help_box_open_at_focus(handle);
  else draw_window_bar(handle, w);
}

void page_up(int16_t handle, ui_window* w) {
  if (w->scroll_top == 0) return;
  bool had_help = help_box.shown != 0;
  if (had_help) help_box_close(handle);
  mark_drop(handle, w);
  int16_t step = (int16_t)(w->client_height - 1);
  w->scroll_top = w->scroll_top > step ? (int16_t)(w->scroll_top - step) : 0;
  if (w->focus_area == focus_on_item && w->item_count > 0 && !item_visible(w, w->focus_item)) {
    int16_t to = last_visible_focusable(w);
    if (to >= 0) item_focus_to(handle, w, to);
  }
  client_redraw(handle);
  w->mark_item = 0;
  if (had_help) help_box_open_at_focus(handle);
}

void page_down(int16_t handle, ui_window* w) {
  bool had_help = help_box.shown != 0;
  if (had_help) help_box_close(handle);
  if (w->scroll_top + w->client_height < w->content_height) {
    mark_drop(handle, w);
    w->scroll_top = (int16_t)(w->scroll_top + w->client_height - 1);
    if (w->focus_area == focus_on_item && w->item_count > 0 && !item_visible(w, w->focus_item)) {
      int16_t to = first_visible_focusable(w);
      if (to >= 0) item_focus_to(handle, w, to);
    }
    client_redraw(handle);
    w->mark_item = 0;
  }
  if (had_help) help_box_open_at_focus(handle);
}

void scroll_track(int16_t handle, ui_window* w) {
  int16_t top = scroll_position(hit_index, w->client_height, w->content_height);
  if (top == w->scroll_top) return;
  int16_t change = (int16_t)(top - w->scroll_top);
  w->scroll_top = top;
  w->mark_row = (int16_t)(w->mark_row - change);
  client_redraw(handle);
  if (w->focus_area == focus_on_item && w->item_count > 0 && !item_visible(w, w->focus_item)) {
    int16_t to = first_visible_focusable(w);
    w->mark_item = 0;
    if (to >= 0) item_focus_to(handle, w, to);
  }
  if (w->mark_item) {
    if (w->mark_row >= w->client_top && w->mark_row + w->mark_rows - 1 <= w->client_bottom)
      mark_show(handle);
    else
      w->mark_item = 0;
  }
}

// ---------------------------------------------------------------- help box

void help_scroll(int16_t code) {
  int16_t first = help_box.first_line, vis = help_box.visible_lines, total = help_box.line_count;
  switch (code) {
    case hit_help_up:
    case key_up:
      if (first > 0) first--;
      break;
    case hit_help_down:
    case key_down:
      if (vis + first < total && vis < total) first++;
      break;
    case key_pgup:
      first = first < vis - 1 ? 0 : (int16_t)(first - vis + 1);
      break;
    case key_pgdn:
      if (vis + first < total) first = (int16_t)(first + vis - 1);
      break;
    case hit_help_track:
      first = scroll_position(hit_index, vis, total);
      break;
    default:
      break;
  }
  if (first != help_box.first_line) {
    help_box.first_line = first;
    help_box_text();
  }
}

void help_ok_row(bool on) {
  const uint8_t* c = colour_table[6];
  int16_t row = (int16_t)(help_box.top + help_box.visible_lines + 2);
  if (on) {
    static const char ok[4] = {0x10, 'O', 'k', 0x11};
    put_text(ok, 4, row, (int16_t)(help_box.left + 2), c[role_focus]);
    help_box.ok_width = 4;
  } else {
    put_chars(' ', c[role_interior], (int16_t)(help_box.width - 2), row, (int16_t)(help_box.left + 1));
  }
}

// The current help box run without an "Ok" button beside the dialog
// (auto_help windows).
void help_auto_open(int16_t handle) {
  help_box.keep_open = -1;
  help_box.ok_shown = 0;
  help_box_open_at_focus(handle);
}

}  // namespace

int16_t scroll_position(int16_t i, int16_t span, int16_t total) {
  if (span <= 2) return 0;
  int32_t range = (int32_t)total - span;
  if (range < 0) range = 0;
  if (i >= span - 3) return (int16_t)range;
  // Computed wide: the product of a long list and a tall bar does not fit
  // 16 bits, and a wrapped product would give a position outside the list.
  int32_t p = range * i / (span - 2);
  if (p < 0) p = 0;
  if (p > range) p = range;
  return (int16_t)p;
}

void help_box_modal(int16_t handle, ui_event* ev) {
  // The box of an auto_help window is already up beside the dialog.
  if (help_box.shown && help_box.keep_open == -1) return;
  uint8_t row, col;
  video_get_cursor(0, &row, &col, 0, 0);
  help_box.ok_shown = -1;
  help_box.keep_open = 0;
  screen_cursor_to(screen_lines, 0);
  if (!help_box.shown) help_box_open_at_focus(handle);
  else help_ok_row(true);
  if (!help_box.shown) {
    screen_cursor_to(row, col);
    return;
  }
  for (;;) {
    event_wait(handle, ev);
    if (ev->kind == ev_key) {
      uint16_t k = ev->key;
      if (k == key_esc || k == key_enter || k == key_space) break;
      if (k == key_up || k == key_down || k == key_pgup || k == key_pgdn) help_scroll((int16_t)k);
      if (k == key_alt_f6) {
        help_ok_row(false);
        help_box.ok_shown = 0;
        screen_cursor_to(row, col);
        return;
      }
      continue;
    }
    int16_t code = event_classify(handle, ev);
    if (code == hit_help_ok) {
      if (ev->kind == ev_left_up) break;
    } else if (code == hit_help_up || code == hit_help_down || code == hit_help_track) {
      help_scroll(code);
    }
  }
  help_box_close(handle);
  screen_cursor_to(row, col);
}

// ---------------------------------------------------------------------------
// The run loop's pieces: one event is read (by the focused item's behaviour
// when it has one), then a mouse event goes by its hit code and a key by the
// key table. Each returns true when the event ends the run.

namespace {

// Reads one event: the focused item's behaviour reads it (and acts on what
// belongs to the item), else the plain wait. True when the item's flags end
// the run with it (Enter on an exit-on-Enter item, a double click on an
// exit-on-double-click one). `fd` is the focused descriptor afterwards.
bool read_event(int16_t handle, ui_window* w, ui_event* ev, ui_item** fd) {
  if (*fd && w->focus_area == focus_on_item && item_visible(w, w->focus_item) && !((*fd)->flags & item_skip)) {
    switch ((*fd)->kind) {
      case kind_text: text_field_run(handle, ev); break;
      case kind_int:
      case kind_long: number_field_run(handle, ev); break;
      case kind_list: list_run(handle, ev); break;
      default: event_wait(handle, ev); break;
    }
    if (ev->kind == ev_key && ev->key == key_enter && ((*fd)->flags & item_exit_on_enter)) {
      ev->kind = ev_end_enter;
      return true;
    }
    if (ev->kind == ev_double_click && ((*fd)->flags & item_exit_on_double_click)) return true;
    *fd = focused_desc(w);
  } else {
    event_wait(handle, ev);
  }
  return false;
}

// --- Mouse, by hit code ---

// A click on an item's field or label: the focus goes there (from the
// buttons too); a text or number field gets the cursor at the clicked cell.
void click_item(int16_t handle, ui_window* w, ui_event* ev) {
  int16_t to = hit_index;
  int16_t old = w->mark_item ? w->focus_item : -1;
  int16_t was = w->focus_area;
  if (was == focus_on_button) {
    focus_button_move(handle, w->focus_button, -1);
    w->focus_area = focus_on_item;
    w->focus_item = to;
    w->current_group = w->items[to].group;
    client_redraw(handle);
    old = -1;
  }
  w->focus_item = to;
  w->current_group = w->items[to].group;
  if (to != old || was != focus_on_item) focus_item_move(handle, old, to);
  w->focus_area = focus_on_item;
  if (w->items[to].desc->kind < kind_list) {
    // A click right of the field lands on its last column: the field's run
    // then puts the edit position after the text.
    const item_layout* il = &w->items[to];
    int16_t last = (int16_t)(w->left + il->col + il->width);
    screen_cursor_to(ev->row, ev->column < last ? ev->column : last);
  }
}

// The window's scroll arrows: one line up or down; a focused item that
// leaves the client area hands the focus to the nearest visible item.
void click_scroll_up(int16_t handle, ui_window* w) {
  if (w->scroll_top <= 0 || w->page_count <= 1) return;
  scroll_line(handle, w, -1);
  if (w->focus_area == focus_on_item && w->item_count > 0 && !item_visible(w, w->focus_item)) {
    int16_t to = last_visible_focusable(w);
    if (to >= 0) item_focus_to(handle, w, to);
  }
}

void click_scroll_down(int16_t handle, ui_window* w) {
  if (w->scroll_top + w->client_height >= w->content_height || w->page_count <= 1) return;
  scroll_line(handle, w, 1);
  if (w->focus_area == focus_on_item && w->item_count > 0 && !item_visible(w, w->focus_item)) {
    int16_t to = first_visible_focusable(w);
    if (to >= 0) item_focus_to(handle, w, to);
  }
}

// A button: the first press focuses it, a release on the focused button
// ends the run with its value.
bool click_button(int16_t handle, ui_window* w, ui_event* ev) {
  int16_t b = hit_index;
  if (w->focus_area == focus_on_item && w->item_count > 0) mark_drop(handle, w);
  if (w->focus_area == focus_on_button && b == w->focus_button) {
    if (ev->kind == ev_left_up) {
      ev->kind = w->buttons[b].desc->value;
      return true;
    }
    return false;
  }
  int16_t from = w->focus_area == focus_on_button ? w->focus_button : default_button(w);
  w->focus_area = focus_on_button;
  focus_button_move(handle, from, b);
  w->focus_button = b;
  return false;
}

// The wheel scrolls what lies under the pointer: a list (taking the focus,
// as a press there would), the help box's text, or the window's items.
void wheel_turn(int16_t handle, ui_window* w, ui_event* ev) {
  int16_t dir = ev->kind == ev_wheel_up ? -1 : 1;
  int16_t r = ev->row, c = ev->column;
  if (help_box.shown && r >= help_box.top && r < help_box.top + help_box.height && c >= help_box.left &&
      c < help_box.left + help_box.width) {
    for (int16_t i = 0; i < wheel_rows; i++) help_scroll(dir < 0 ? hit_help_up : hit_help_down);
    return;
  }
  if (hit_test(handle, ev) == hit_item && w->items[hit_index].desc->kind == kind_list) {
    click_item(handle, w, ev);
    wheel_pending = dir;
    return;
  }
  if (w->page_count > 1 && r >= w->client_top && r <= w->client_bottom && c >= w->left &&
      c < w->left + w->width) {
    for (int16_t i = 0; i < wheel_rows; i++) {
      if (dir < 0) click_scroll_up(handle, w);
      else click_scroll_down(handle, w);
    }
  }
}

bool on_mouse(int16_t handle, ui_window* w, ui_event* ev, const ui_item* fd) {
  if (ev->kind == ev_wheel_up || ev->kind == ev_wheel_down) {
    wheel_turn(handle, w, ev);
    return false;
  }
  int16_t code = event_classify(handle, ev);
  switch (code) {
    case ev_double_click:
      if (fd && (fd->flags & item_exit_on_double_click)) {
        ev->kind = ev_double_click;
        return true;
      }
      return false;
    case hit_item: click_item(handle, w, ev); return false;
    case hit_help_up:
    case hit_help_down:
    case hit_help_track: help_scroll(code); return false;
    case hit_scroll_up: click_scroll_up(handle, w); return false;
    case hit_scroll_down: click_scroll_down(handle, w); return false;
    case hit_scroll_track: scroll_track(handle, w); return false;
    case hit_button: return click_button(handle, w, ev);
    case hit_help_ok:
      if (ev->kind == ev_left_up) {
        help_box_close(handle);
        screen_cursor_to(park_row, park_col);
      }
      return false;
    case hit_help_tag:
      if (ev->kind == ev_left_up && help_box.text) help_box_modal(handle, ev);
      return false;
    default:
      return false;  // hit_none and the list codes (the list acts on them)
  }
}

// --- Keys, by the key table ---

// Tab and Shift-Tab: through the items, then the buttons, and round again.
void key_tab_move(int16_t handle, ui_window* w, int16_t dir, bool on_items) {
  if (on_items) {
    int16_t to = w->item_count > 0 ? step_item(w, w->focus_item, dir) : -1;
    if (to >= 0) {
      item_focus_to(handle, w, to);
    } else {
      int16_t b = dir > 0 ? step_button(w, -1, 1) : step_button(w, w->button_count, -1);
      if (b >= 0) enter_buttons(handle, w, b);
    }
    return;
  }
  int16_t b = step_button(w, w->focus_button, dir);
  if (b >= 0) {
    button_focus_to(handle, w, b);
    return;
  }
  int16_t to = w->item_count > 0 ? (dir > 0 ? step_item(w, -1, 1) : step_item(w, w->item_count, -1)) : -1;
  if (to >= 0) {
    leave_buttons(handle, w, to);
    w->focus_button = 0;
  } else {
    b = dir > 0 ? step_button(w, -1, 1) : step_button(w, w->button_count, -1);
    if (b >= 0) button_focus_to(handle, w, b);
  }
}

// Left and Right: to the neighbouring item on the same row, or round the
// buttons.
void key_sideways(int16_t handle, ui_window* w, int16_t dir, bool on_items) {
  if (on_items) {
    if (w->item_count == 0) return;
    int16_t to = step_item(w, w->focus_item, dir);
    if (to >= 0 && w->items[to].row == w->items[w->focus_item].row) item_focus_to(handle, w, to);
    return;
  }
  int16_t b = step_button(w, w->focus_button, dir);
  if (b < 0) b = dir > 0 ? step_button(w, -1, 1) : step_button(w, w->button_count, -1);
  if (b >= 0 && b != w->focus_button) button_focus_to(handle, w, b);
}

// Up and Down among the buttons of several rows: to the button of the next
// (previous) row that lies under (over) the focused one.
void button_row_move(int16_t handle, ui_window* w, int16_t dir) {
  int16_t n = w->button_count, fb = w->focus_button, b = fb;
  do {
    b = (int16_t)((b + dir + n) % n);
  } while (b != fb && w->buttons[b].row == w->buttons[fb].row);
  if (b == fb) return;
  if (dir > 0) {
    while (b + 1 < n && w->buttons[b + 1].row == w->buttons[b].row && w->buttons[fb].col > w->buttons[b].col) b++;
  } else {
    while (b - 1 >= 0 && w->buttons[b - 1].row == w->buttons[b].row && w->buttons[fb].col < w->buttons[b].col) b--;
  }
  if (valid_button(w, b)) button_focus_to(handle, w, b);
}

// Up and Down: to the item of the next (previous) row, else the content
// scrolls a line, else (one page) round to the first (last) visible item; on
// the buttons, between button rows.
void key_up_down(int16_t handle, ui_window* w, const ui_item* fd, int16_t dir, bool on_items) {
  bool more = dir > 0 ? w->scroll_top + w->client_height < w->content_height : w->scroll_top > 0;
  if (on_items) {
    if (w->item_count == 0) {
      if (more) scroll_line(handle, w, dir);
      return;
    }
    int16_t to = dir > 0 ? item_next_row(w) : item_prev_row(w);
    if (to >= 0) {
      item_focus_to(handle, w, to);
    } else if (more) {
      scroll_line(handle, w, dir);
      mark_drop(handle, w);
    } else if (w->page_count == 1) {
      to = dir > 0 ? first_visible_focusable(w) : last_visible_focusable(w);
      if (to >= 0 && to != w->focus_item) item_focus_to(handle, w, to);
    }
  } else if (!fd || (fd->flags & item_skip)) {
    if (more) scroll_line(handle, w, dir);
  } else if (w->button_rows > 1 && w->button_count > 1) {
    button_row_move(handle, w, dir);
  }
}

// Ctrl-Home and Ctrl-End: to the first (last) item, or to the first button
// when no item can take the focus.
void key_first_last(int16_t handle, ui_window* w, const ui_item* fd, uint16_t key, bool on_items) {
  if (!fd) return;
  int16_t to = key == key_ctrl_home ? step_item(w, -1, 1) : step_item(w, w->item_count, -1);
  if (to < 0) {
    if (valid_button(w, 0) || w->button_count > 0) {
      if (on_items) enter_buttons(handle, w, 0);
      else if (w->focus_button != 0) button_focus_to(handle, w, 0);
    }
  } else if (!on_items) {
    leave_buttons(handle, w, to);
    w->focus_button = 0;
  } else if (to != w->focus_item) {
    item_focus_to(handle, w, to);
  }
}

// Enter: on the items, the button whose key is Enter; on the buttons, the
// focused one.
bool key_enter_press(int16_t handle, ui_window* w, ui_event* ev, bool on_items) {
  if (help_box.shown) help_box_close(handle);
  if (on_items) {
    int16_t k = hotkey_find(w, key_enter);
    if (k < 0) return false;
    ev->kind = w->hotkeys[k].value;
    return true;
  }
  if (!valid_button(w, w->focus_button)) return false;
  ev->kind = w->buttons[w->focus_button].desc->value;
  return true;
}

// Space presses the focused button.
bool key_space_press(int16_t handle, ui_window* w, ui_event* ev, bool on_items) {
  if (on_items || !valid_button(w, w->focus_button)) return false;
  if (help_box.shown) help_box_close(handle);
  ev->kind = w->buttons[w->focus_button].desc->value;
  return true;
}

// Any other key: Esc closes an open help box, Alt-F6 moves into it, a
// button's key ends the run with its value; anything else beeps.
bool key_other(int16_t handle, ui_window* w, ui_event* ev, uint16_t key) {
  if (key == key_esc && help_box.shown && !(w->options & opt_auto_help)) {
    help_box_close(handle);
    return false;
  }
  if (key == key_alt_f6 && help_box.shown) {
    help_box_modal(handle, ev);
    return false;
  }
  int16_t k = hotkey_find(w, key);
  if (k < 0) {
    error_beep();
    return false;
  }
  if (help_box.shown) help_box_close(handle);
  ev->kind = w->hotkeys[k].value;
  return true;
}

bool on_key(int16_t handle, ui_window* w, ui_event* ev, const ui_item* fd) {
  uint16_t key = ev->key;
  bool on_items = w->focus_area == focus_on_item;
  switch (key) {
    case key_tab: key_tab_move(handle, w, 1, on_items); return false;
    case key_shift_tab: key_tab_move(handle, w, -1, on_items); return false;
    case key_right: key_sideways(handle, w, 1, on_items); return false;
    case key_left: key_sideways(handle, w, -1, on_items); return false;
    case key_down: key_up_down(handle, w, fd, 1, on_items); return false;
    case key_up: key_up_down(handle, w, fd, -1, on_items); return false;
    case key_pgup: page_up(handle, w); return false;
    case key_pgdn: page_down(handle, w); return false;
    case key_ctrl_home:
    case key_ctrl_end: key_first_last(handle, w, fd, key, on_items); return false;
    case key_enter: return key_enter_press(handle, w, ev, on_items);
    case key_space: return key_space_press(handle, w, ev, on_items);
    case key_f1:
      if (help_box.text && !(w->options & opt_auto_help)) help_box_modal(handle, ev);
      return false;
    case key_alt:
    case key_f10: return false;
    default: return key_other(handle, w, ev, key);
  }
}

}  // namespace

int16_t win_run(int16_t handle, ui_event* ev) {
  put_chars(' ', colour_table[0][0], 80, (int16_t)(screen_lines - 1), 0);
  if (!win_is_top(handle)) return -1;
  ui_window* w = win_get(handle);
  if (!w || w->focus_area == focus_not_shown) return -1;

  uint16_t presses;
  int16_t px, py;
  ev->held = (mouse_button_presses(1, &presses, &px, &py) & 1) ? 0x00FF : 0;
  if (w->focus_area == focus_on_button) focus_button_move(handle, -1, w->focus_button);
  status_line_write(handle);
  draw_f1_tag(handle);

  for (;;) {
    cursor_park();
    ev->kind = 0;
    ui_item* fd = focused_desc(w);
    if (w->item_count > 0) {
      ev->item = fd;
      w->current_group = w->items[w->focus_item].group;
    }
    if (w->group_count > 0) ev->group = w->groups[w->current_group].desc;
    if ((w->options & opt_auto_help) && !help_box.shown && help_box.text) help_auto_open(handle);

    if (read_event(handle, w, ev, &fd)) break;
    if (ev->kind != ev_key ? on_mouse(handle, w, ev, fd) : on_key(handle, w, ev, fd)) break;
  }
  // Every way of ending a run takes a shown help box down.
  if (help_box.shown) help_box_close(handle);
  put_chars(' ', status_attr, 7, 0, f1_tag_col);
  return 0;
}
