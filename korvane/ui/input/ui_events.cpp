// Input events: the keyboard, the mouse driver and its event ring, the input
// set-up of ui_start and its restore, event_wait, event_classify, hit_test.
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

// The ring that pointer_callback fills at the head and event_wait drains at the tail; head equal
// to tail means empty, so at most mouse_ring_slots - 1 events wait, and the mask wrap needs
// mouse_ring_slots to be a power of two.
mouse_ring_record mouse_ring;
list_area_record list_area;
saved_handler_record saved_mouse_handler;
// The BIOS shift flags at the last poll; event_wait compares bit 08h (Alt) against it to turn an
// Alt press into a key event.
uint8_t shift_state;
// The text cell of the last pointer event, so that a move within one cell is dropped.
int16_t last_cell_col, last_cell_row;
// -1 from a left press until the next pointer event of any kind; with held_ticks above 3,
// event_wait then reports ev_held_repeat.
int16_t left_held;
uint16_t held_ticks;
uint8_t last_hundredths;
// Set by hit_test beside the indexed codes it returns (button, item, row or track offset); left as
// it was for the others.
int16_t hit_index;
// The last code event_classify returned; a held-button repeat returns it again when it is an
// arrow.
int16_t last_code, last_code_index;
// Presses and releases counted on one item or list row; four make a double click.
int16_t click_code, click_index, click_count;
int16_t insert_mode;
int16_t wheel_pending;
uint8_t park_row, park_col;

// The DOS Ctrl-Break check as input_start found it; input_stop puts it back.
static uint8_t saved_break_check;

// ---------------------------------------------------------------- devices

int16_t key_pressed(void) { return bios_key_waiting() ? 255 : 0; }

uint16_t key_read(void) { return bios_key_read(); }

// Empties both sources: the BIOS keyboard buffer, and the mouse ring by moving its tail up to its
// head.
void input_discard_waiting(void) {
  bios_key_buffer_clear();
  mouse_ring.tail = mouse_ring.head;
}

// Empties the ring, then resets the driver: -1 when the reset returns 0, else the number of
// buttons it reports.
int16_t pointer_reset(void) {
  mouse_ring.head = 0;
  mouse_ring.tail = 0;
  uint16_t buttons = 0;
  if (mouse_reset(&buttons) == 0) return -1;
  return (int16_t)buttons;
}

// Only while a mouse is in use: no_mouse is 0 then and -1 otherwise.
void pointer_show(void) {
  if (no_mouse == 0) mouse_show_pointer();
}

void pointer_hide(void) {
  if (no_mouse == 0) mouse_hide_pointer();
}

void pointer_swap_handler(uint16_t mask, uint16_t segment, uint16_t offset, uint16_t* old_mask,
                          uint16_t* old_segment, uint16_t* old_offset) {
  mouse_swap_event_handler(mask, segment, offset, old_mask, old_segment, old_offset);
}

// Each set bit of the driver's condition mask becomes one ring event whose kind is the bit itself,
// in bit order: conditions 03h queue kind 1, then kind 2. The loop ends once bit exceeds
// conditions or shifts out of 16 bits.
void pointer_callback(uint16_t conditions, uint16_t buttons, int16_t x, int16_t y) {
  for (uint16_t bit = 1; bit != 0 && bit <= conditions; bit = (uint16_t)(bit << 1)) {
    if (!(conditions & bit)) continue;
    int16_t kind = (int16_t)bit;
    // Bit 80h is the wheel: the high byte of buttons is its signed turn count, negative for up; a
    // zero count queues nothing, and higher bits are ignored.
    if (bit == 0x80) {
      int8_t turns = (int8_t)(buttons >> 8);
      if (turns == 0) continue;
      kind = turns < 0 ? ev_wheel_up : ev_wheel_down;
    } else if (bit > 0x80) {
      continue;
    }
    int16_t head = mouse_ring.head;
    int16_t next = (int16_t)((head + 1) & (mouse_ring_slots - 1));
    if (next == mouse_ring.tail) continue;  // full: the event is dropped
    mouse_ring.slot[head][0] = kind;
    mouse_ring.slot[head][1] = x;
    mouse_ring.slot[head][2] = y;
    mouse_ring.head = next;  // only after the slot is complete
  }
}

// ---------------------------------------------------------------- set-up

void input_start(int16_t display_flags) {
  // The pointer flag or a failed reset leaves the mouse off; otherwise the pointer is shown and
  // the callback takes condition bits 00FFh, the old handler kept for input_stop.
  if (display_flags & dflag_no_pointer) {
    no_mouse = -1;
  } else if (pointer_reset() == -1) {
    no_mouse = -1;
  } else {
    no_mouse = 0;
    pointer_show();
    uint16_t segment, offset;
    mouse_entry_address(&segment, &offset);
    pointer_swap_handler(0x00FF, segment, offset, &saved_mouse_handler.mask,
                         &saved_mouse_handler.segment, &saved_mouse_handler.offset);
    // Taller text modes widen the pointer's vertical range; event_wait divides by 8, so 343
    // reaches row 42 on an EGA and 399 row 49 on a VGA.
    if (display_flags & dflag_tall) {
      if (display_type == display_ega) mouse_set_vertical_range(0, 343);
      else if (display_type == display_vga) mouse_set_vertical_range(0, 399);
    }
    mouse_set_position(0, 0);
  }
  saved_break_check = dos_get_break_check();
  dos_set_break_check(0);
  ctrl_break_vector_neutralise();
  // Seeding from the current flags means an Alt already down at start gives no event.
  shift_state = bios_shift_flags();
  insert_mode = 0;
  video_set_cursor_shape(3, 7);
}

// Undoes input_start: the handler swap only when a mouse was in use (the values swapped out now
// are not needed), then the break check and vector.
void input_stop(void) {
  if (no_mouse == 0) {
    pointer_hide();
    uint16_t m, s, o;
    pointer_swap_handler(saved_mouse_handler.mask, saved_mouse_handler.segment,
                         saved_mouse_handler.offset, &m, &s, &o);
  }
  dos_set_break_check(saved_break_check);
  ctrl_break_vector_restore();
}

// ---------------------------------------------------------------- waiting

void event_wait(int16_t handle, ui_event* ev) {
  (void)handle;
  screen_repair();  // the user sees the UI's screen, whatever DOS wrote over it
  // Kind 0 means nothing yet; each pass tries the mouse ring, then the keyboard, then Alt, then
  // the held-button clock.
  ev->kind = 0;
  ev->key = 0;
  while (ev->kind == 0) {
    if (mouse_ring.head != mouse_ring.tail) {
      int16_t t = mouse_ring.tail;
      int16_t cond = mouse_ring.slot[t][0];
      int16_t x = mouse_ring.slot[t][1];
      int16_t y = mouse_ring.slot[t][2];
      mouse_ring.tail = (int16_t)((t + 1) & (mouse_ring_slots - 1));
      // Pointer positions come eight pixels a cell: x 100, y 20 gives column 12, row 2.
      ev->column = (int16_t)(x >> 3);
      ev->row = (int16_t)(y >> 3);
      if (cond == ev_pointer_moved && ev->column == last_cell_col && ev->row == last_cell_row) continue;
      last_cell_col = ev->column;
      last_cell_row = ev->row;
      ev->kind = cond;
      // Any pointer event ends the held-button repeat; only a left press starts it again, counting
      // ticks from zero.
      left_held = 0;
      if (cond == ev_left_up) {
        ev->held = 0;
      } else if (cond == ev_left_down) {
        left_held = -1;
        held_ticks = 0;
        ev->held = 0x00FF;
      }
      continue;
    }
    if (key_pressed()) {
      ev->kind = ev_key;
      ev->key = key_read();
      continue;
    }
    uint8_t flags = bios_shift_flags();
    // Only a change of Alt counts: going down gives key_alt, going up only updates shift_state.
    if ((flags ^ shift_state) & 0x08) {
      shift_state = flags;
      if (flags & 0x08) {
        ev->kind = ev_key;
        ev->key = key_alt;
      }
      continue;
    }
    shift_state = flags;
    dos_time now;
    dos_get_time(&now);
    // Each change of the DOS clock's hundredths is one tick, so the repeat starts at the fourth
    // change after the press.
    if (now.hundredths != last_hundredths) {
      held_ticks++;
      last_hundredths = now.hundredths;
    }
    if (left_held == -1 && held_ticks > 3) ev->kind = ev_held_repeat;
    // Wrapping to 4 rather than 0 keeps a long hold repeating instead of pausing for three ticks.
    if (held_ticks > 65520u) held_ticks = 4;
    // Nothing new this pass: a PC polls on at once; the host sleeps until
    // input, or while a button is held until the next clock tick, which
    // paces the held-button repeat.
    input_idle();
  }
}

// ---------------------------------------------------------------- hit test

int16_t hit_test(int16_t handle, ui_event* ev) {
  // The first match wins, in this order: the F1 tag, the help box's bar and OK button, the
  // window's scroll bar, its buttons, the list area, the help box's body, and last the items.
  ui_window* w = win_get(handle);
  int16_t c = ev->column, r = ev->row;
  if (r == 0 && c >= f1_tag_col && c < f1_tag_col + 7) return hit_help_tag;
  if (help_box.shown) {
    if (help_box.bar_col != 0 && c == help_box.bar_col) {
      // The bar's end cells are its arrows and the cells between its track: a bar from row 5 over
      // 10 lines has arrows on rows 5 and 14, and row 7 gives track index 1.
      int16_t last = (int16_t)(help_box.bar_top + help_box.visible_lines - 1);
      if (r == help_box.bar_top) return hit_help_up;
      if (r == last) return hit_help_down;
      if (r > help_box.bar_top && r < last) {
        hit_index = (int16_t)(r - help_box.bar_top - 1);
        return hit_help_track;
      }
    }
    if (help_box.ok_shown == -1 && r == help_box.top + help_box.visible_lines + 2 &&
        c >= help_box.left + 2 && c < help_box.left + 2 + help_box.ok_width)
      return hit_help_ok;
  }
  // Without a window only the help hits above can be found.
  if (!w) return hit_none;
  // The window's scroll bar takes clicks only with more than one page and while no help box is up.
  if (!help_box.shown && w->page_count > 1 && c == w->scroll_bar_col) {
    int16_t last = (int16_t)(w->client_top + w->client_height - 1);
    if (r == w->client_top) return hit_scroll_up;
    if (r == last) return hit_scroll_down;
    if (r > w->client_top && r < last) {
      hit_index = (int16_t)(r - w->client_top - 1);
      return hit_scroll_track;
    }
  }
  for (int16_t b = 0; b < w->button_count; b++) {
    const button_layout* bl = &w->buttons[b];
    // A button of width 0 takes no clicks.
    if (bl->width && r == bl->row && c >= bl->col && c < bl->col + bl->width) {
      hit_index = b;
      return hit_button;
    }
  }
  // The list area counts only while active is -1; its row range includes both ends, so hit_index
  // is the row counted from its top.
  if (list_area.active == -1) {
    if (r >= list_area.top && r <= list_area.bottom && c >= list_area.left && c <= list_area.right) {
      hit_index = (int16_t)(r - list_area.top);
      return hit_list_row;
    }
    if (c == list_area.bar_col) {
      if (r == list_area.top) return hit_list_up;
      if (r == list_area.bottom) return hit_list_down;
      if (r > list_area.top && r < list_area.bottom) {
        hit_index = (int16_t)(r - list_area.top - 1);
        return hit_list_track;
      }
    }
  }
  // A click elsewhere in the help box hits nothing, so it cannot reach the items beneath it.
  if (help_box.shown && r >= help_box.top && r < help_box.top + help_box.height && c >= help_box.left &&
      c < help_box.left + help_box.width)
    return hit_none;
  if (r >= w->client_top && r <= w->client_bottom) {
    int16_t last_on_row = -1, last_x = -1;
    for (int16_t i = 0; i < w->item_count; i++) {
      const item_layout* il = &w->items[i];
      // Items scroll with the window: content row 6 with scroll_top 4 stands on screen row
      // client_top + 2, one column right of w->left plus the item's column.
      int16_t y = (int16_t)(w->client_top + il->row - w->scroll_top);
      int16_t x = (int16_t)(w->left + il->col + 1);
      // A skipped item neither takes clicks nor counts as the rightmost item of its row.
      if (il->desc->flags & item_skip) continue;
      if (r >= y && r < y + il->height && c >= x && c < x + il->width) {
        hit_index = i;
        return hit_item;
      }
      // The rightmost item on row r is remembered for a click past its end.
      if (r >= y && r < y + il->height && x > last_x) {
        last_on_row = i;
        last_x = x;
      }
    }
    // Right of a one-row text field that ends its row, up to the frame (or
    // the window's scroll bar), the click is on the field's end: the field's
    // extent is not drawn.
    if (last_on_row >= 0) {
      const item_layout* il = &w->items[last_on_row];
      int16_t right = w->page_count > 1 ? w->scroll_bar_col : (int16_t)(w->left + w->width - 1);
      if (il->desc->kind == kind_text && il->height == 1 && c >= last_x + il->width && c < right) {
        hit_index = last_on_row;
        return hit_item;
      }
    }
  }
  return hit_none;
}

// ---------------------------------------------------------------- classify

void event_click_begin(int16_t code, int16_t index) {
  // Starts a count as if the first press on this target were already seen.
  click_code = code;
  click_index = index;
  click_count = 1;
}

int16_t event_classify(int16_t handle, ui_event* ev) {
  // A repeat has no position of its own: it repeats the last arrow hit, and on anything else does
  // nothing.
  if (ev->kind == ev_held_repeat) {
    switch (last_code) {
      case hit_list_up: case hit_list_down: case hit_help_up: case hit_help_down:
      case hit_scroll_up: case hit_scroll_down:
        return last_code;
      default:
        return hit_none;
    }
  }
  int16_t code = hit_test(handle, ev);
  // A different target restarts the count at 1; moves and keys leave it as it is.
  if ((ev->kind == ev_left_down || ev->kind == ev_left_up) && (code == hit_item || code == hit_list_row)) {
    if (code == click_code && hit_index == click_index) {
      click_count++;
    } else {
      click_code = code;
      click_index = hit_index;
      click_count = 1;
    }
  }
  // Press, release, press, release on one target reach 4; with the button up that is a double
  // click, and the count starts over on no target.
  if (click_count >= 4 && ev->held == 0) {
    click_count = 0;
    click_code = -1;
    click_index = -1;
    return ev_double_click;
  }
  // Events with held 0, other than a release, hit nothing.
  if (ev->held == 0 && ev->kind != ev_left_up) return hit_none;
  // An arrow acts on the press (and on the held button's repeat), not on
  // the release as well: one click scrolls one line.
  if (ev->kind == ev_left_up) {
    switch (code) {
      case hit_list_up: case hit_list_down: case hit_help_up: case hit_help_down:
      case hit_scroll_up: case hit_scroll_down:
        return hit_none;
      default:
        break;
    }
  }
  // Kept for the held-button repeat at the top.
  last_code = code;
  last_code_index = hit_index;
  return code;
}
