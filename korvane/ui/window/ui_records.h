// The records of the text UI engine: the descriptors a screen fills in, the
// per-window layout the engine builds from them, the window table and stack,
// the display state, the colour tables, the frame sets and the help box.
//
// The state lives in plain globals (one engine per program); the window side
// (ui/window, ui/screen) defines them in ui_state.cpp.
#pragma once

#include "platform/types.h"

// ---------------------------------------------------------------------------
// Descriptors, owned by the screens.

enum item_kind {
  kind_text = 0,
  kind_int = 3,
  kind_long = 5,
  kind_list = 11
};

enum item_flag {
  item_echo_mask = 0x0003L,          // echo mode 2 shows every character as "X"
  item_exit_on_enter = 0x0040L,
  item_exit_on_double_click = 0x0080L,
  item_read_only = 0x0100L,
  item_skip = 0x0200L,
  item_changed = 0x0800L
};

enum window_option {
  opt_auto_help = 0x0002
};

// Window styles.
enum window_style {
  style_backdrop = 0,
  style_dialog = 1,
  style_error = 4,
  style_warning = 5
};

struct ui_item;

struct ui_group {
  ui_group* next;
  ui_group* prev;
  const char* text;     // may be null; "\n" breaks lines, tabs to multiples of 8
  int16_t indent;       // interior column where the text starts
  ui_item* items;       // head of the group's items, may be null
};

struct ui_item {
  ui_item* next;
  ui_item* prev;
  int16_t kind;         // item_kind
  int16_t label_row;    // -1: row below the previous item
  int16_t label_col;    // negative counts as 0
  int16_t label_wrap;   // 0 or less: window width - 4
  const char* label;    // may be null
  int16_t field_row;    // relative to the label row; -1: just below the label
  int16_t field_col;    // relative to the label column; negative counts as 0
  int16_t width;        // text: display width (0 = size); list: visible width
  int16_t size;         // text: maximum length; numbers: display width; list: visible rows
  void* value;          // char[size + 1], int16_t, int32_t or int16_t (list index)
  const char* choices;  // list: lines separated by "\n", "~" marks a hot letter
  int32_t flags;        // item_flag bits
  const char* help;     // help text, may be null
};

struct ui_button {
  ui_button* next;
  ui_button* prev;
  const char* text;     // "~" marks the hot letter; empty or null: not shown
  int16_t value;        // run result when the button is chosen
  const char* help;
  int16_t key;          // BIOS key code choosing the button, 0 = none
};

enum { key_enter_code = 0x1C0D };

// ---------------------------------------------------------------------------
// Layout, owned by the engine.

struct group_layout {
  int16_t row;           // content row of the group's first line
  int16_t text_lines;
  int16_t text_width;
  int16_t height;
  int16_t width;
  int16_t first_item;    // index into items of the group's first item
  uint8_t colour;        // window colour 3
  uint8_t colour_current;  // window colour 6
  ui_group* desc;
};

struct item_layout {
  int16_t row;           // content row of the field
  int16_t col;           // interior column of the field
  int16_t label_col;
  int16_t field_col_offset;
  int16_t label_row;     // row of the label within its group
  int16_t field_row_offset;
  int16_t label_lines;
  int16_t label_width;
  int16_t height;
  int16_t width;
  int16_t top_line;      // lists: first visible choice
  int16_t first_char;    // first visible character (text fields, list lines)
  int16_t choice_width;
  int16_t choice_count;
  ui_item* desc;
  uint8_t colour;               // window colour 5
  uint8_t colour_current;       // window colour 8
  uint8_t colour_focus;         // window colour 9
  uint8_t label_colour;         // window colour 4
  uint8_t label_colour_current; // window colour 7
  int16_t group;
  int16_t changed_here;  // -1 once the user changed the value during this visit
};

struct button_layout {
  int16_t row;
  int16_t col;
  int16_t width;         // brackets + text without "~"; 0 when not shown
  uint8_t colour;        // window colour 5
  ui_button* desc;
};

struct hotkey_entry {
  int16_t key;
  int16_t value;
};

enum {
  max_hotkeys = 20,
  colour_roles = 11,
  mark_save_bytes = 160
};

// focus_area values.
enum {
  focus_on_button = 3,
  focus_on_item = 4,
  focus_not_shown = 5
};

// Colour roles of a window's colour set.
enum colour_role {
  role_frame = 0,
  role_title = 1,
  role_interior = 2,
  role_group_text = 3,
  role_label = 4,
  role_field = 5,
  role_group_text_current = 6,
  role_label_current = 7,
  role_field_current = 8,
  role_focus = 9,
  role_hotkey = 10
};

struct ui_window {
  int16_t style;
  const char* title;
  int16_t options;          // opt_auto_help
  int16_t top, left;
  int16_t scroll_bar_col;   // left + width - 2
  uint8_t* saved_screen;    // cells under the window and its shadow
  int16_t client_height;
  int16_t button_rows;
  int16_t height, width;
  int16_t content_height;
  int16_t page_count;
  int16_t client_top, client_bottom;
  int16_t scroll_top;
  int16_t focus_area;       // focus_not_shown, focus_on_item, focus_on_button
  int16_t group_count, item_count, button_count;
  int16_t hotkey_count;
  group_layout* groups;
  item_layout* items;
  button_layout* buttons;
  hotkey_entry hotkeys[max_hotkeys];
  int16_t current_group;
  int16_t focus_item;
  int16_t focus_button;
  ui_group* group_list;
  ui_button* button_list;
  int16_t frame_type;       // 0 blank, 1 single, 2 double
  const uint8_t* frame_chars;  // the 9 characters of the frame set
  uint8_t colours[colour_roles];
  int16_t mark_row, mark_col;
  int16_t mark_rows;
  int16_t mark_width;
  int16_t mark_attr;
  ui_item* mark_item;       // item whose mark is on screen; null when none
  uint8_t mark_save[mark_save_bytes];
};

// ---------------------------------------------------------------------------
// Handles, window table and stack.

enum {
  first_handle = 100,
  max_windows = 50
};

extern uint8_t window_slot_used[max_windows];   // 0 free, FFh taken
extern ui_window* window_table[max_windows];    // entry handle - 100
extern int16_t window_stack[max_windows];       // handles in creation order
extern int16_t window_count;

extern int16_t title_window_exists;  // -1 while a style-0 window exists
extern int16_t cascade_depth;        // style-1 windows + 1
struct cascade_entry { int16_t row; int16_t col; };
extern cascade_entry cascade_table[max_windows + 2];

// The window record of a handle (null for a handle outside 100..149 or free).
ui_window* win_get(int16_t handle);
// True (-1) when the handle is the last entry of window_stack.
flag16 win_is_top(int16_t handle);

// ---------------------------------------------------------------------------
// Display state, set by ui_start.

enum display_kind {
  display_vga = 10,
  display_ega = 20,
  display_cga = 30,
  display_mono = 40
};

// display_flags bits of the command line.
enum display_flag {
  dflag_mono = 1,
  dflag_no_pointer = 2,
  dflag_tall = 4,
  dflag_bios_output = 8
};

typedef uint8_t colour_set[colour_roles];

extern int16_t display_type;
extern uint8_t start_mode;
extern int16_t text_mode;
extern int16_t screen_lines;       // 25, 43 or 50
extern uint8_t screen_cols;        // 80
extern uint16_t screen_segment;    // B000h in mode 7, else B800h
extern int16_t int10_output;       // -1: every cell through the BIOS
extern int16_t no_mouse;           // -1: no mouse in use
extern const colour_set* colour_table;  // 8 sets, indexed by style (6 help box, 7 nested)
extern uint8_t status_attr;
extern uint8_t shadow_attr;
extern int16_t f1_tag_col;         // 72

extern const colour_set colours_bright[8];
extern const colour_set colours_normal[8];
extern const colour_set colours_mono[8];

// ---------------------------------------------------------------------------
// Styles and frame sets.

struct style_entry {
  int16_t top, left, height, width;
  int16_t frame_type;
};
// Indexed by style number; entries 2 and 3 are unused copies of style 1.
extern const style_entry style_table[6];

enum {
  frame_top_left = 0, frame_horizontal = 1, frame_top_right = 2, frame_vertical = 3,
  frame_bottom_left = 4, frame_bottom_right = 5, frame_left_tee = 6, frame_right_tee = 7,
  frame_separator = 8
};
extern const uint8_t frame_sets[3][9];
// Blank set for 0, single for 1, double for any other value.
const uint8_t* frame_set(int16_t frame_type);

// ---------------------------------------------------------------------------
// The help box (one for the whole engine).

struct help_box_record {
  int16_t shown;             // -1 while displayed
  int16_t top, left, height, width;
  int16_t bar_col;           // 0 when the box has no scroll bar
  int16_t bar_top;           // row of the up arrow = first text row
  int16_t first_line;
  int16_t visible_lines;
  int16_t line_count;
  const char* text;          // current help text, used in place
  int16_t ok_shown;          // -1 while the "Ok" button is displayed
  int16_t ok_width;          // 4
  int16_t keep_open;         // -1: no "Ok" button, stays up (auto_help)
  uint8_t* saved_screen;
  const char* shown_text;
  int16_t covers_field;      // -1 when the box overlaps what it was opened for
};

extern help_box_record help_box;
extern int16_t help_box_lines;     // text lines of an auto_help box; 5 unless set

// ---------------------------------------------------------------------------
// Provided by the input side (korvane/ui/input), called by the window side:
// win_show restarts the double-click count, and ui_start/ui_stop call the
// input set-up (mouse unless display flag 2, Ctrl-Break, INT 1Bh, shift
// state, insert mode) and its restore.

extern int16_t click_count;
void input_start(int16_t display_flags);
void input_stop(void);
