// Start and stop of the text UI, and the life of a window: create with
// layout and fitting, show, update one item, destroy.
#include <stdlib.h>
#include <string.h>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

namespace {

// Cursor of page 0 as ui_start found it, put back by ui_stop.
uint8_t saved_cursor_row, saved_cursor_col, saved_cursor_start, saved_cursor_end;

int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }

// Columns of the first line of a text (tabs to multiples of 8).
int16_t line_columns(const char* text) {
  // Stops at the first newline; a tab moves to the next multiple of 8, so column 3 becomes 8 and
  // column 8 becomes 16. A null text gives 0.
  int16_t col = 0;
  if (!text) return 0;
  for (const char* p = text; *p && *p != '\n'; ++p) col = (int16_t)(*p == '\t' ? (col / 8 + 1) * 8 : col + 1);
  return col;
}

// Returns the number of groups and writes the total items over all groups to *items; win_create
// sizes its arrays from these, and layout fills them in the same order.
int16_t count_groups(const ui_group* g, int16_t* items) {
  int16_t n = 0;
  *items = 0;
  for (; g; g = g->next) {
    ++n;
    for (const ui_item* it = g->items; it; it = it->next) ++*items;
  }
  return n;
}

int16_t count_buttons(const ui_button* b) {
  int16_t n = 0;
  for (; b; b = b->next) ++n;
  return n;
}

int16_t text_length(const char* s) { return s ? (int16_t)strlen(s) : 0; }

// Button rows for an available width: the number of rows and the width taken
// on the last row.
int16_t button_rows_for(const ui_button* list, int16_t available, int16_t* last_width) {
  // Packs buttons greedily, each taking its text length plus 4 and buttons with empty text
  // skipped. Example: available 30, widths 10, 12, 10 give 10, then 22, then 32 > 30, so 2 rows
  // with last_width 10. No buttons give 0 rows; a button wider than available still gets its own
  // row.
  int16_t rows = 0;
  int16_t sum = 0;
  for (const ui_button* b = list; b; b = b->next) {
    if (!b->text || !b->text[0]) continue;
    int16_t w = (int16_t)(text_length(b->text) + 4);
    if (rows == 0) {
      rows = 1;
      sum = w;
    } else if (sum + w > available) {
      ++rows;
      sum = w;
    } else {
      sum = (int16_t)(sum + w);
    }
  }
  *last_width = sum;
  return rows;
}

void client_area(ui_window* w) {
  // The button area takes its rows plus one more, and the frame takes two. Example: height 12 with
  // 1 button row gives client_height 8 and client_bottom top+8.
  int16_t b = w->button_rows ? (int16_t)(w->button_rows + 1) : 0;
  w->client_height = (int16_t)(w->height - b - 2);
  w->client_top = (int16_t)(w->top + 1);
  w->client_bottom = (int16_t)(w->client_top + w->client_height - 1);
  w->scroll_bar_col = (int16_t)(w->left + w->width - 2);
}

// Number of choice lines: 1 + one per line break followed by more text.
int16_t choice_lines(const char* choices, int16_t* widest) {
  *widest = 0;
  // '~' is left out of the widths, and a final newline adds no line: "a\nbb\n" gives 2 lines,
  // widest 2. A null or empty text gives 0.
  if (!choices || !*choices) return 0;
  int16_t count = 1;
  int16_t cur = 0;
  for (const char* p = choices; *p; ++p) {
    if (*p == '\n') {
      if (cur > *widest) *widest = cur;
      cur = 0;
      if (p[1]) ++count;
    } else if (*p != '~') {
      ++cur;
    }
  }
  if (cur > *widest) *widest = cur;
  return count;
}

// Steps 1-5 of building one item_layout from its descriptor (its place is
// set by the caller).
void build_item(const ui_window* w, item_layout* il, ui_item* d) {
  il->desc = d;
  // A label wraps at label_wrap when it is set, else at the window's width minus 4.
  int16_t wrap = d->label_wrap > 0 ? d->label_wrap : (int16_t)(w->width - 4);
  text_measure(d->label, wrap, &il->label_lines, &il->label_width);

  switch (d->kind) {
    case kind_text:
      // A text item with no width takes its size, written back into the descriptor.
      if (d->width == 0) d->width = d->size;
      il->width = d->width;
      break;
    case kind_int:
    case kind_long:
      il->width = d->size;
      break;
    case kind_list:
      il->width = (int16_t)(d->width + 4);
      break;
    default:
      il->width = d->size;
      break;
  }
  // Read-only or skipped text is shown wrapped, so its height is the line count at the field's
  // width; a list shows size rows plus 2; every other field is one row.
  if (d->kind == kind_text && (d->flags & (item_read_only | item_skip))) {
    int16_t lines, widest;
    text_measure((const char*)d->value, il->width, &lines, &widest);
    il->height = lines;
  } else if (d->kind == kind_list) {
    il->height = (int16_t)(d->size + 2);
  } else {
    il->height = 1;
  }

  il->colour = w->colours[role_field];
  il->colour_current = w->colours[role_field_current];
  il->colour_focus = w->colours[role_focus];
  il->label_colour = w->colours[role_label];
  il->label_colour_current = w->colours[role_label_current];
  // Scroll state is reset on every build, so win_update_item redraws an item from its start.
  il->top_line = 0;
  il->first_char = 0;
  il->choice_width = 0;
  il->choice_count = 0;

  if (d->kind == kind_list) {
    il->choice_count = choice_lines(d->choices, &il->choice_width);
    int16_t* sel = (int16_t*)d->value;
    if (sel) {
      // An out-of-range selection is forced to 0 in the caller's value. A selection past the
      // visible rows scrolls so it is the last shown: size 4, selection 6 gives height 6 and
      // top_line 6-6+3 = 3.
      if (*sel < 0 || *sel >= il->choice_count) *sel = 0;
      if (*sel >= il->height - 2) il->top_line = (int16_t)(*sel - il->height + 3);
    }
  }
}

// Stacks groups downward: content_row is each group's first row; items are placed relative to
// their group, and a negative row or column in a descriptor means automatic placement.
void layout(ui_window* w) {
  int16_t g = 0;
  int16_t i = 0;
  int16_t content_row = 0;
  for (ui_group* gd = w->group_list; gd; gd = gd->next, ++g) {
    group_layout* gl = &w->groups[g];
    gl->desc = gd;
    gl->row = content_row;
    text_measure(gd->text, (int16_t)(w->width - gd->indent - 4), &gl->text_lines, &gl->text_width);
    gl->colour = w->colours[role_group_text];
    gl->colour_current = w->colours[role_group_text_current];
    gl->first_item = i;
    gl->height = gl->text_lines;
    gl->width = (int16_t)(gl->text_width + gd->indent);
    // The first automatic item leaves one row between itself and the group text.
    int16_t auto_row = (int16_t)(gl->text_lines + 1);
    for (ui_item* d = gd->items; d; d = d->next, ++i) {
      item_layout* il = &w->items[i];
      build_item(w, il, d);
      il->group = g;
      int16_t lr = d->label_row < 0 ? auto_row : d->label_row;
      int16_t lc = d->label_col < 0 ? 0 : d->label_col;
      // An automatic field row is counted from the label row and starts right under the label's
      // lines.
      int16_t fro = d->field_row < 0 ? il->label_lines : d->field_row;
      int16_t fco = d->field_col < 0 ? 0 : d->field_col;
      il->label_row = lr;
      il->label_col = lc;
      il->field_row_offset = fro;
      il->field_col_offset = fco;
      int16_t row = (int16_t)(lr + fro);
      il->col = (int16_t)(lc + fco);
      // The next automatic item starts below whichever of this label or field ends lower. Example:
      // label row 2 with 1 line and field offset 1 gives row 3; with height 1, auto_row is max(3,
      // 4) = 4.
      auto_row = max16((int16_t)(lr + il->label_lines), (int16_t)(row + il->height));
      gl->height = max16(gl->height, max16((int16_t)(row + il->height), (int16_t)(lr + il->label_lines)));
      gl->width = max16(gl->width, max16((int16_t)(il->col + il->width), (int16_t)(lc + il->label_width)));
      // Rows are kept in content coordinates; screen rows come from client_top - scroll_top + row,
      // as win_update_item does.
      il->row = (int16_t)(row + gl->row);
    }
    content_row = (int16_t)(content_row + gl->height);
  }
  w->content_height = content_row;
}

// Returns 0, or -1 when the content is too wide.
int16_t fit(ui_window* w) {
  // n becomes the widest need of title plus 2, a single button row, any one button and any group.
  int16_t n = w->title ? (int16_t)(line_columns(w->title) + 2) : 0;
  int16_t last_width;
  if (button_rows_for(w->button_list, (int16_t)(w->width - 4), &last_width) == 1)
    n = max16(n, last_width);
  // Each button must fit a row of its own, or it would run past the frame
  // (and past the cells saved under the window).
  for (const ui_button* b = w->button_list; b; b = b->next)
    if (b->text && b->text[0]) n = max16(n, (int16_t)(text_length(b->text) + 4));
  for (int16_t g = 0; g < w->group_count; ++g) n = max16(n, w->groups[g].width);
  // With no groups n is reset to the current inner width, so the width from style_table is kept.
  if (w->group_count == 0) n = (int16_t)(w->width - 4);

  // Shrinking stops at 20 columns: n=10 with width 60 gives 20, n=30 gives 34.
  if (w->width - 4 > n) w->width = max16((int16_t)(n + 4), 20);
  else if (w->width - 4 < n) w->width = (int16_t)(n + 4);
  if (w->width > 76) return -1;
  // A window that would pass column 76 is moved so that left + width is 77.
  if (w->left + w->width > 76) w->left = (int16_t)(77 - w->width);

  // Button rows depend on the final width, so they are counted only now; client_area runs once to
  // find the client height and again after height and top change.
  w->button_rows = button_rows_for(w->button_list, (int16_t)(w->width - 4), &last_width);
  client_area(w);
  // Only windows with groups shrink to their content. Example: height 20 and one button row give
  // client 16; content 10 shrinks height to 14.
  if (w->group_count > 0 && w->client_height > w->content_height)
    w->height = (int16_t)(w->height - (w->client_height - w->content_height));
  if (w->top + w->height > screen_lines - 2) w->top = (int16_t)(screen_lines - w->height - 2);
  client_area(w);
  return 0;
}

// Accepts a null window, as after a failed calloc, and always clears the slot so the handle can be
// reused.
void free_window(int16_t handle, ui_window* w) {
  if (w) {
    free(w->saved_screen);
    free(w->items);
    free(w->groups);
    free(w->buttons);
    free(w);
  }
  window_table[handle - first_handle] = 0;
  window_slot_used[handle - first_handle] = 0;
}

bool focusable(const ui_window* w, int16_t i) {
  const item_layout* il = &w->items[i];
  // Items with zero width or height, or marked item_skip, never take focus.
  return il->width != 0 && il->height != 0 && !(il->desc->flags & item_skip);
}

int16_t item_index_of(const ui_window* w, const ui_item* d) {
  for (int16_t i = 0; i < w->item_count; ++i)
    if (w->items[i].desc == d) return i;
  return -1;
}

// Puts back what lay under a shown window (or blanks the screen for the
// backdrop).
void window_take_off(ui_window* w) {
  // The backdrop keeps no copy, so the whole screen is blanked; a window never shown has nothing
  // on screen and is left alone.
  if (w->style == style_backdrop) {
    fill_rect(' ', 0, 0, 80, screen_lines, 0x07);
  } else if (w->focus_area != focus_not_shown) {
    if (w->saved_screen) {
      restore_rect(w->saved_screen, w->top, w->left, (int16_t)(w->height + 1), (int16_t)(w->width + 2));
    } else {
      // An error box shown without a copy of what lay under it: leave blanks.
      fill_rect(' ', w->top, w->left, (int16_t)(w->width + 2), (int16_t)(w->height + 1), 0x07);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

int16_t ui_start(int16_t display_flags) {
  // A help_box_lines of 0 means unset and becomes 5.
  if (help_box_lines == 0) help_box_lines = 5;
  display_type = detect_display();
  no_mouse = (display_flags & dflag_no_pointer) ? -1 : 0;
  int10_output = (display_flags & dflag_bios_output) ? -1 : 0;
  start_mode = current_mode();
  text_mode = start_mode;
  // The cursor is noted before any mode or line-count switch (each of which
  // homes it and resets its shape), so that ui_stop gives the screen back
  // with the cursor where and as it was found.
  video_get_mode(0, 0);
  video_get_cursor(0, &saved_cursor_row, &saved_cursor_col, &saved_cursor_start, &saved_cursor_end);

  // Any mode other than 2, 3 or 7, or a VGA not in mode 3, is switched to mode 3; if a non-VGA
  // display still is not in mode 3, two tones sound and the start fails.
  if ((text_mode != 2 && text_mode != 3 && text_mode != 7) ||
      (display_type == display_vga && text_mode != 3)) {
    video_set_mode(3);
    text_mode = current_mode();
    if (text_mode != 3 && display_type != display_vga) {
      tone(2000, 3);
      wait_ticks(3);
      tone(2000, 3);
      return ui_no_text_mode;
    }
  }

  // Defaults come first; EGA and VGA then get the bright table, and the mono checks come last so
  // they override it.
  colour_table = colours_normal;
  shadow_attr = 0x07;
  status_attr = 0x1B;
  screen_lines = 25;
  if (display_type == display_vga || display_type == display_ega) {
    colour_table = colours_bright;
    status_attr = 0x9B;
    if (display_flags & dflag_tall) {
      video_set_mode(0x83);
      video_set_page(0);
      video_select_scan_lines(display_type == display_ega ? 1 : 2);
      video_set_mode(0x83);
      video_load_8x8_font();
      video_alt_print_screen();
      // Tall screens have 50 lines on VGA and 43 on EGA; window and help heights scale from
      // screen_lines.
      screen_lines = display_type == display_vga ? 50 : 43;
    }
    video_set_blink(0);
    if (text_mode == 7) {
      colour_table = colours_mono;
      status_attr = 0x70;
    }
  }
  if ((display_flags & dflag_mono) || display_type == display_mono) {
    colour_table = colours_mono;
    status_attr = 0x70;
  }
  screen_cols = 80;
  screen_segment = text_mode == 7 ? 0xB000 : 0xB800;

  input_start(display_flags);

  f1_tag_col = 79 - 7;
  // cascade_depth sits at 1 when no dialog is open (ui_stop resets it to 1), so entry 1 places the
  // first dialog.
  cascade_table[1].row = 3;
  cascade_table[1].col = 2;
  video_set_cursor_shape(3, 7);
  screen_copy_start();
  return ui_ok;
}

void ui_stop(void) {
  // The help box goes first because its saved copy holds cells the windows drew; restoring it
  // after the windows were gone would paint their cells back.
  if (help_box.shown) {
    // Nothing is redrawn under the box: every window goes next.
    if (help_box.saved_screen)
      restore_rect(help_box.saved_screen, help_box.top, help_box.left, (int16_t)(help_box.height + 1),
                   (int16_t)(help_box.width + 2));
    free(help_box.saved_screen);
    help_box.saved_screen = 0;
    help_box.shown = 0;
    help_box.covers_field = 0;
  }
  // Windows are taken off from the top down, so each saved copy puts back what lay under it, lower
  // windows included.
  while (window_count > 0) {
    int16_t handle = window_stack[window_count - 1];
    ui_window* w = win_get(handle);
    if (w) window_take_off(w);
    free_window(handle, w);
    --window_count;
  }
  window_count = 0;
  cascade_depth = 1;
  title_window_exists = 0;

  input_stop();
  screen_copy_stop();

  // The starting mode is set again when it changed or when a tall screen was used.
  if (start_mode != current_mode() || screen_lines > 25) {
    video_set_mode(start_mode);
    screen_lines = 25;
  }
  video_set_cursor_pos(0, saved_cursor_row, saved_cursor_col);
  video_set_cursor_shape(saved_cursor_start, saved_cursor_end);
}

int16_t win_create(int16_t style, int16_t options, const char* title, ui_group* groups,
                   ui_button* buttons) {
  // Any style outside 0 to 5 is refused.
  if (style < 0 || style > 5) return ui_not_top;
  if (style == style_backdrop) {
    // Only one backdrop may exist; the flag is set here and cleared again on each failure path
    // that follows.
    if (title_window_exists == -1) return ui_second_backdrop;
    title_window_exists = -1;
  }
  int16_t slot = -1;
  for (int16_t i = 0; i < max_windows; ++i) {
    if (!window_slot_used[i]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    // Every handle is taken: no room for another window.
    if (style == style_backdrop) title_window_exists = 0;
    return ui_no_memory;
  }
  int16_t handle = (int16_t)(slot + first_handle);
  // The slot is claimed before any allocation; free_window releases it if allocation fails.
  window_slot_used[slot] = 0xFF;

  ui_window* w = (ui_window*)calloc(1, sizeof(ui_window));
  int16_t item_total = 0;
  int16_t group_total = count_groups(groups, &item_total);
  int16_t button_total = count_buttons(buttons);
  bool ok = w != 0;
  // An array is allocated only for a nonzero count; with a zero count the pointer stays null from
  // calloc.
  if (ok && group_total) ok = (w->groups = (group_layout*)calloc((size_t)group_total, sizeof(group_layout))) != 0;
  if (ok && item_total) ok = (w->items = (item_layout*)calloc((size_t)item_total, sizeof(item_layout))) != 0;
  if (ok && button_total) ok = (w->buttons = (button_layout*)calloc((size_t)button_total, sizeof(button_layout))) != 0;
  if (!ok) {
    free_window(handle, w);
    if (style == style_backdrop) title_window_exists = 0;
    return ui_no_memory;
  }
  window_table[slot] = w;
  w->group_count = group_total;
  w->item_count = item_total;
  w->button_count = button_total;

  w->scroll_top = 0;
  w->style = style;
  w->options = options;
  w->group_list = groups;
  w->title = title;
  w->button_list = buttons;

  const style_entry* st = &style_table[style];
  w->top = st->top;
  w->left = st->left;
  w->width = st->width;
  w->frame_type = st->frame_type;
  // style_table heights are for 25 lines and grow by the extra lines: 50 lines add 25 rows, and
  // error and warning boxes also move down by the same amount.
  w->height = (int16_t)(st->height + screen_lines - 25);
  if (style == style_error || style == style_warning) w->top = (int16_t)(w->top + screen_lines - 25);
  w->button_rows = 0;
  w->frame_chars = frame_set(w->frame_type);
  w->client_height = (int16_t)(w->height - 2);

  memcpy(w->colours, colour_table[style], colour_roles);
  w->focus_area = focus_not_shown;
  if (style == style_dialog) {
    // Dialogs take their place from the cascade table, and dialogs at odd depths use colour row 7
    // instead of their style's row.
    w->top = cascade_table[cascade_depth].row;
    w->left = cascade_table[cascade_depth].col;
    if (cascade_depth & 1) memcpy(w->colours, colour_table[7], colour_roles);
  }

  layout(w);

  if (style != style_backdrop) {
    if (fit(w) != 0) {
      free_window(handle, w);
      return ui_too_wide;
    }
  } else {
    client_area(w);
  }

  // Each dialog sets the next position 2 rows lower and 3 columns right; past max_windows the
  // depth is still counted but the table is not written, so win_destroy's decrement stays
  // balanced.
  if (style == style_dialog) {
    if (cascade_depth < max_windows) {
      ++cascade_depth;
      cascade_table[cascade_depth].row = (int16_t)(w->top + 2);
      cascade_table[cascade_depth].col = (int16_t)(w->left + 3);
    } else {
      ++cascade_depth;
    }
  }

  w->hotkey_count = 0;
  // Hotkeys are taken in list order from buttons with a nonzero key, at most max_hotkeys of them.
  for (ui_button* b = buttons; b && w->hotkey_count < max_hotkeys; b = b->next) {
    if (b->key != 0) {
      w->hotkeys[w->hotkey_count].key = b->key;
      w->hotkeys[w->hotkey_count].value = b->value;
      ++w->hotkey_count;
    }
  }

  // Pages are rounded up: content 25 with client 10 gives 3.
  if (w->client_height > 0)
    w->page_count = (int16_t)((w->content_height + w->client_height - 1) / w->client_height);
  else
    w->page_count = w->content_height > 0 ? 2 : 0;  // nothing fits: there is more to see

  w->focus_item = 0;
  w->current_group = w->item_count ? w->items[0].group : 0;
  w->focus_button = 0;

  // The new window goes on top of the stack; win_show, win_update_item and win_destroy act only on
  // the top window.
  window_stack[window_count] = handle;
  ++window_count;
  return handle;
}

int16_t win_show(int16_t handle) {
  ui_window* w = win_get(handle);
  // Acts only on the top window, and only once, while it has never been shown.
  if (!w || !win_is_top(handle) || w->focus_area != focus_not_shown) return ui_not_top;

  // A window often follows a DOS call that failed, which is when DOS may
  // have written over the screen.
  screen_repair();
  click_count = 0;
  // The window below loses its focus mark, its help box, its scroll-bar column and its button
  // rows; win_destroy draws them again when it is on top once more.
  if (window_count > 1) {
    int16_t below_handle = window_stack[window_count - 2];
    ui_window* below = win_get(below_handle);
    if (below && below->focus_area != focus_not_shown) {  // a window never shown has nothing on screen
      if (below->mark_item) mark_hide_under_help(below_handle);
      below->mark_item = 0;
      help_box_close(below_handle);
      if (below->client_height > 0)
        fill_rect(' ', below->client_top, below->scroll_bar_col, 1, below->client_height,
                  below->colours[role_interior]);
      if (below->button_rows > 0)
        fill_rect(' ', (int16_t)(below->client_bottom + 2), (int16_t)(below->left + 1),
                  (int16_t)(below->width - 2), below->button_rows, below->colours[role_interior]);
    }
  }

  if (w->style != style_backdrop) {
    w->saved_screen = save_rect_new(w->top, w->left, (int16_t)(w->height + 1), (int16_t)(w->width + 2));
    // Only an error box may go on without a copy; window_take_off then blanks its area.
    if (!w->saved_screen && w->style != style_error) return ui_no_memory;
  }

  draw_window(handle, -1);

  w->focus_area = focus_on_item;
  int16_t found = -1;
  // Focus goes to the first focusable item from focus_item onward; an item outside the view only
  // gets its help text noted, and a window with no such item focuses its buttons.
  for (int16_t i = w->focus_item; i < w->item_count; ++i) {
    if (focusable(w, i)) {
      found = i;
      break;
    }
  }
  if (found >= 0) {
    w->focus_item = found;
    w->current_group = w->items[found].group;
    if (item_visible(w, found)) {
      w->mark_item = 0;
      focus_item_move(handle, -1, found);
    } else {
      help_box.text = w->items[found].desc->help;
    }
  } else if (w->button_count > 0) {
    w->focus_area = focus_on_button;
    focus_button_move(handle, -1, w->focus_button);
  }

  screen_cursor_to(screen_lines, 0);
  return ui_ok;
}

int16_t win_update_item(int16_t handle, ui_item* item) {
  ui_window* w = win_get(handle);
  if (!w || !win_is_top(handle) || w->focus_area == focus_not_shown) return ui_not_top;
  int16_t i = item_index_of(w, item);
  if (i < 0) return ui_no_item;
  item_layout* il = &w->items[i];

  // The old field area is blanked before build_item, since its width and height may change; it is
  // then drawn with the new layout.
  if (item_visible(w, i)) {
    fill_rect(' ', (int16_t)(w->client_top - w->scroll_top + il->row), (int16_t)(w->left + 1 + il->col),
              il->width, il->height, w->colours[role_interior]);
  }
  build_item(w, il, item);
  if (item_visible(w, i)) {
    if (w->mark_item == item) {
      mark_hide_under_help(handle);
      w->mark_item = 0;
    }
    // The field uses the current colour when it shares a group with the focused item.
    bool current = w->item_count > 0 && il->group == w->items[w->focus_item].group;
    draw_field(handle, i, 0, (int16_t)(w->client_top - w->scroll_top + il->row), il->height,
               current ? il->colour_current : il->colour);
    if (i == w->focus_item) w->mark_item = 0;
  }
  return ui_ok;
}

int16_t win_destroy(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w || !win_is_top(handle)) return ui_not_top;
  // The help box is closed first, because its saved copy holds this window's cells.
  help_box_close(handle);
  window_take_off(w);
  // Keeps the cascade depth in step with the increment win_create made for each dialog.
  if (w->style == style_dialog && cascade_depth > 1) --cascade_depth;
  if (w->style == style_backdrop) title_window_exists = 0;
  free_window(handle, w);
  --window_count;

  // The window now on top gets back its scroll bar, buttons, focus and F1 tag, which win_show
  // cleared when this window was shown.
  if (window_count > 0) {
    int16_t below_handle = window_stack[window_count - 1];
    ui_window* b = win_get(below_handle);
    if (b && b->focus_area != focus_not_shown) {
      if (b->page_count > 1)
        draw_scroll_bar(below_handle, b->client_top, b->scroll_bar_col, b->client_height, 0,
                        b->client_height, bar_source_window, 0);
      if (b->button_count > 0) draw_buttons(below_handle);
      b->mark_item = 0;
      if (b->focus_area == focus_on_button)
        focus_button_move(below_handle, -1, b->focus_button);
      else if (b->item_count > 0)
        focus_item_move(below_handle, -1, b->focus_item);
      draw_f1_tag(below_handle);
    }
  }
  return ui_ok;
}
