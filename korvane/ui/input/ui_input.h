// Input of the text UI engine: the event record, the mouse event ring filled
// at interrupt time, keyboard and mouse access, the hit test, the dialog run
// loop and the behaviours of text, number and list items.
#pragma once

#include "korvane/ui/window/ui_records.h"
#include "platform/types.h"

// What happened (ui_event.kind). The mouse kinds are the bits of the mouse
// driver's event-condition mask; a turned wheel (bit 7, with a driver that
// has one) is a notch up or down.
enum event_kind {
  ev_none = 0,
  ev_pointer_moved = 1,
  ev_left_down = 2,
  ev_left_up = 4,
  ev_right_down = 8,
  ev_right_up = 16,
  ev_middle_down = 32,
  ev_middle_up = 64,
  ev_key = 20,
  ev_double_click = 21,
  ev_end_enter = 23,
  ev_held_repeat = 44,
  ev_wheel_up = 128,
  ev_wheel_down = 129
};

// Rows a notch of the wheel scrolls.
enum { wheel_rows = 3 };

// Results of hit_test and event_classify.
enum hit_code {
  hit_none = 0,
  hit_item = 32,
  hit_list_row = 33,
  hit_list_up = 34,
  hit_list_down = 35,
  hit_list_track = 36,
  hit_help_up = 37,
  hit_help_down = 38,
  hit_help_track = 39,
  hit_scroll_up = 40,
  hit_scroll_down = 41,
  hit_scroll_track = 42,
  hit_button = 43,
  hit_help_ok = 45,
  hit_help_tag = 46
};

// Key codes the engine acts on (scan code << 8 | character).
enum key_code {
  key_esc = 0x011B,
  key_backspace = 0x0E08,
  key_tab = 0x0F09,
  key_shift_tab = 0x0F00,
  key_enter = 0x1C0D,
  key_space = 0x3920,
  key_f1 = 0x3B00,
  key_f10 = 0x4400,
  key_home = 0x4700,
  key_up = 0x4800,
  key_pgup = 0x4900,
  key_left = 0x4B00,
  key_right = 0x4D00,
  key_end = 0x4F00,
  key_down = 0x5000,
  key_pgdn = 0x5100,
  key_ins = 0x5200,
  key_del = 0x5300,
  key_alt_f6 = 0x6D00,
  key_ctrl_end = 0x7500,
  key_ctrl_home = 0x7700,
  key_alt = 0xFF00
};

// The record a screen passes to win_run. During a run it carries the input
// events; afterwards what ended the run and the focused item.
struct ui_event {
  int16_t kind;
  ui_group* group;
  ui_item* item;
  uint16_t key;
  int16_t held;     // 00FFh while the left button is held down
  int16_t column;   // cell of the last mouse event
  int16_t row;
};

// Eight slots of {condition bit, x, y} in driver pixels; holds seven events.
enum { mouse_ring_slots = 8 };
struct mouse_ring_record {
  int16_t slot[mouse_ring_slots][3];
  volatile int16_t head;  // written only by pointer_callback
  volatile int16_t tail;  // written only by event_wait
};
extern mouse_ring_record mouse_ring;

// The list whose behaviour runs, described to the hit test.
struct list_area_record {
  int16_t active;  // -1 while set
  int16_t top, left, bottom, right;  // the text rows, inclusive
  int16_t bar_col;  // -1 without a scroll bar
};
extern list_area_record list_area;

// Engine-wide input state.
struct saved_handler_record {
  uint16_t mask, segment, offset;
};
extern saved_handler_record saved_mouse_handler;
extern uint8_t shift_state;
extern int16_t last_cell_col, last_cell_row;
extern int16_t left_held;
extern uint16_t held_ticks;
extern uint8_t last_hundredths;
extern int16_t hit_index;
extern int16_t last_code, last_code_index;
extern int16_t click_code, click_index;  // click_count: ui_records.h
extern int16_t insert_mode;              // 0 overwrite, -1 insert
// A wheel notch turned over a list that did not have the focus: -1 up, 1
// down; the list scrolls by it when its run starts.
extern int16_t wheel_pending;

// Keyboard and mouse driver access.
int16_t key_pressed(void);     // 255 when a key waits, else 0
uint16_t key_read(void);
int16_t pointer_reset(void);   // buttons, or -1 without a driver; empties the ring
// Throws away keys and mouse events that came before this moment, so that the
// next question is answered only by what the user does once it is shown.
void input_discard_waiting(void);
void pointer_swap_handler(uint16_t mask, uint16_t segment, uint16_t offset, uint16_t* old_mask,
                          uint16_t* old_segment, uint16_t* old_offset);
// Interrupt time: appends one ring event per condition bit (a turned wheel:
// its signed count in the high byte of `buttons`).
void pointer_callback(uint16_t conditions, uint16_t buttons, int16_t x, int16_t y);

// Events.
void event_wait(int16_t handle, ui_event* ev);
int16_t event_classify(int16_t handle, ui_event* ev);
// The press being handled starts a click on this hit code and index (a
// press that moved the focus onto a list counts as the first half of a
// click on the row under it, so that a double click there chooses).
void event_click_begin(int16_t code, int16_t index);
int16_t hit_test(int16_t handle, ui_event* ev);

// The run loop.
int16_t win_run(int16_t handle, ui_event* ev);
// First row or line to show for a click on track cell i of a bar `span` long
// (arrows included) over `total` rows.
int16_t scroll_position(int16_t i, int16_t span, int16_t total);
// The modal help box of F1 (Up, Down, PgUp, PgDn scroll it; Esc, Enter, Space
// or its "Ok" close it; Alt-F6 leaves it on screen and goes back).
void help_box_modal(int16_t handle, ui_event* ev);

// Item behaviours.
void text_field_run(int16_t handle, ui_event* ev);
void number_field_run(int16_t handle, ui_event* ev);
void list_run(int16_t handle, ui_event* ev);
flag16 char_valid(uint16_t key, const ui_item* item);
void value_from_text(ui_item* item, const char* text);
void insert_toggle(void);
// The line of `choices` whose "~" letter is the key's character (upper case
// folded), or -1.
int16_t list_hot_letter(const char* choices, uint16_t key);

// Where the run loop found the text cursor when it parked it.
extern uint8_t park_row, park_col;
