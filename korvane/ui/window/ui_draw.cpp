// Drawing of windows and their contents: frame and shadow, title, groups,
// labels and fields of every kind, list boxes, scroll bars, buttons, the
// "F1=Help" tag, focus changes and the focus mark.
#include <stdio.h>
#include <string.h>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_help_internal.h"
#include "korvane/ui/window/ui_window.h"

namespace {

// Draws windows and their contents through the cell writers of ui_screen, working in two
// coordinate systems: content rows, counted from the top of a window's scrollable client area, and
// screen rows, related by client_top + row − scroll_top. draw_window draws frame, title, content
// and button row; draw_content walks the groups from the one holding scroll_top, and draw_group
// draws each group's text, labels and fields, passing on how many leading rows are scrolled out of
// sight so that partly visible groups, boxes and lists start mid-way. The focus movers change the
// current group, item or button, redraw only what changed, and move, refresh or close the shared
// help_box so it does not sit over the newly focused element. The focus mark is an attribute band
// over a field, which mark_hide undoes from saved cells for lists and from mark_attr for other
// kinds.
int16_t min16(int16_t a, int16_t b) { return a < b ? a : b; }
int16_t max16(int16_t a, int16_t b) { return a > b ? a : b; }

// Seven characters, the count draw_f1_tag clears and writes.
const char f1_text[] = "F1=Help";

void put_char(uint8_t ch, uint8_t attr, int16_t row, int16_t col) { put_chars(ch, attr, 1, row, col); }

// Screen row of an item's field.
int16_t item_screen_row(const ui_window* w, const item_layout* il) {
  // With client_top 3, item row 12 and scroll_top 5 the field is on screen row 10.
  return (int16_t)(w->client_top + il->row - w->scroll_top);
}

// Start of choice line `index` of a list, or null.
const char* choice_line(const char* choices, int16_t index) {
  // Lines are separated by '\n' and a trailing '\n' opens no empty last line: for "a\nb\n" index 1
  // is "b" and index 2 is null, as is any index of an empty or null list.
  if (!choices || !*choices) return 0;
  const char* p = choices;
  for (int16_t i = 0; i < index; ++i) {
    p = strchr(p, '\n');
    if (!p || !p[1]) return 0;
    ++p;
  }
  return p;
}

// Skips `count` visible characters of a choice line ("~" and its letter
// count as one).
const char* skip_visible(const char* p, int16_t count) {
  // Stops at the end of the line; skipping 2 visible characters of "~Open" lands on 'e'.
  while (count > 0 && *p && *p != '\n') {
    if (*p == '~') {
      // A "~" that ends the line marks nothing and is not shown.
      if (!p[1] || p[1] == '\n') break;
      ++p;
    }
    ++p;
    --count;
  }
  return p;
}

int16_t visible_length(const char* p) {
  // Every character but '~' counts, so "~Open" is 4.
  int16_t n = 0;
  while (*p && *p != '\n') {
    if (*p != '~') ++n;
    ++p;
  }
  return n;
}

int16_t count_of_buttons(const ui_button* b) {
  int16_t n = 0;
  for (; b; b = b->next) ++n;
  return n;
}

int16_t find_group_of_row(const ui_window* w, int16_t content_row, int16_t* offset) {
  // Groups are searched in order and the search stops at the last one, so rows past the content
  // fall in it; offset is negative for a row above the first group, which draw_content clamps to
  // 0.
  int16_t g = 0;
  while (g < w->group_count - 1 && content_row >= w->groups[g].row + w->groups[g].height) ++g;
  *offset = (int16_t)(content_row - w->groups[g].row);
  return g;
}

// r is how many box rows show below the hidden ones, t how many choice rows fit between the
// borders actually drawn.
void draw_list(int16_t handle, ui_window* w, int16_t i, int16_t hidden, int16_t row, int16_t rows, uint8_t colour) {
  item_layout* il = &w->items[i];
  int16_t c = (int16_t)(w->left + 1 + il->col);
  int16_t W = il->width;
  int16_t H = il->height;
  int16_t r = min16((int16_t)(H - hidden), rows);
  if (r <= 0) return;
  draw_box(frame_set(1), row, c, H, W, colour, hidden, r);
  bool bottom = r >= H - hidden;
  // With H 8, hidden 0 and rows 8 both borders show and t is 6; with hidden 3 and rows 3, r is 3,
  // neither border shows, t is 3 and choices start at text_hidden 2.
  int16_t t = (int16_t)(r - (bottom ? 1 : 0) - (hidden == 0 ? 1 : 0));
  int16_t text_row = (int16_t)(row + (hidden == 0 ? 1 : 0));
  int16_t text_hidden = hidden > 0 ? (int16_t)(hidden - 1) : 0;
  if (t <= 0) return;
  // A bar takes the right border only when there are more choices than inner rows; text_row −
  // text_hidden is where the bar's first row would be if nothing were hidden.
  if (il->choice_count > H - 2)
    draw_scroll_bar(handle, (int16_t)(text_row - text_hidden), (int16_t)(c + W - 1), (int16_t)(H - 2),
                    text_hidden, t, bar_source_list, i);

  // Inside the box, c+1 holds the selection marker, the tw = W − 4 text columns start at c+2,
  // c+2+tw holds the overflow sign and c+W−1 the border.
  int16_t tw = (int16_t)(W - 4);
  const char* choices = il->desc->choices;
  uint8_t hot = w->colours[role_hotkey];
  int16_t k = 0;
  for (; k < t; ++k) {
    const char* line = choice_line(choices, (int16_t)(il->top_line + text_hidden + k));
    if (!line) break;
    const char* rest = skip_visible(line, il->first_char);
    int16_t srow = (int16_t)(text_row + k);
    // Text goes first and the signs after it, so '<' overwrites the first text column when the
    // list is scrolled sideways, and c+1 is blanked before the selection marker is drawn.
    draw_hotkey_text(rest, srow, (int16_t)(c + 2), colour, hot, tw);
    if (il->first_char != 0) put_char('<', colour, srow, (int16_t)(c + 2));
    put_char(visible_length(rest) > tw ? '>' : ' ', colour, srow, (int16_t)(c + 2 + tw));
    put_char(' ', colour, srow, (int16_t)(c + 1));
  }
  // Rows below the last choice stay blank.
  for (; k < t; ++k) put_chars(' ', colour, (int16_t)(tw + 2), (int16_t)(text_row + k), (int16_t)(c + 1));

  // value points at the chosen index; the marker is drawn only when it falls among the rows shown,
  // so choice 7 with top_line 4 and nothing hidden lands on text row 3.
  const int16_t* sel = (const int16_t*)il->desc->value;
  if (sel) {
    int16_t at = (int16_t)(*sel - il->top_line - text_hidden);
    if (at >= 0 && at < t) put_char(0x10, colour, (int16_t)(text_row + at), (int16_t)(c + 1));
  }
}

}  // namespace

// ---------------------------------------------------------------------------

bool item_visible(const ui_window* w, int16_t item) {
  // An item is visible only when all its rows lie in the client area; zero-sized items never are.
  if (item < 0 || item >= w->item_count) return false;
  const item_layout* il = &w->items[item];
  if (il->height == 0 || il->width == 0) return false;
  return il->row >= w->scroll_top && il->row + il->height <= w->scroll_top + w->client_height;
}

// Maps a position to the thumb cell of an n-row bar whose n−2 middle cells are indexed 0 to n−3;
// any position above 0 rounds up off the first cell, and the last cell is kept for when position +
// n reaches total. With n 10 and total 30, position 1 gives 1, position 5 gives (8·5+19)/20 = 2,
// position 19 gives 8 cut to 7 then to 6, and position 20 gives 7.
int16_t scroll_thumb_index(int16_t n, int16_t position, int16_t total) {
  // Three rows leave a single middle cell.
  if (n == 3) return 0;
  int32_t span = (int32_t)total - n;
  int32_t idx = 0;
  if (span > 0 && position > 0) idx = ((int32_t)(n - 2) * position + span - 1) / span;
  if (idx >= n - 2) idx = n - 3;
  if (idx == n - 3 && (int32_t)position + n < total) idx = n - 4;
  if (idx < 0) idx = 0;
  return (int16_t)idx;
}

void draw_window(int16_t handle, int16_t bar_flag) {
  ui_window* w = win_get(handle);
  if (!w) return;
  // The -1 shadow argument asks for the drop shadow; the frame fills the interior, which the
  // content then draws over.
  draw_frame(w->frame_chars, w->top, w->left, w->height, w->width, w->colours[role_frame],
             w->colours[role_interior], -1);
  draw_title(handle);
  draw_content(handle, bar_flag);
  // Backdrops get no separator or buttons; otherwise the separator sits just below the client area
  // and button_count becomes the length of the button list.
  if (w->button_rows != 0 && w->style != style_backdrop) {
    put_chars(w->frame_chars[frame_separator], w->colours[role_frame], (int16_t)(w->width - 2),
              (int16_t)(w->client_bottom + 1), (int16_t)(w->left + 1));
    w->button_count = draw_buttons(handle);
  }
}

void draw_frame(const uint8_t* set, int16_t top, int16_t left, int16_t height, int16_t width,
                uint8_t frame_colour, uint8_t fill_colour, int16_t shadow) {
  // The shadow only changes attributes, so characters under it stay readable. It is h columns wide
  // at the right from row top+1 (2, or 1 on screens over 25 lines, never past column 79) plus one
  // row below starting two columns in; with left 10, width 20 and h 2, the side covers columns
  // 30–31 and the bottom row columns 12–31.
  if (shadow) {
    int16_t g = (int16_t)(left + width);
    int16_t h = min16(2, (int16_t)(80 - g));
    if (screen_lines > 25) h = 1;
    if (g < 80) {
      int16_t rows = min16(height, (int16_t)(screen_lines - (top + 1)));
      int16_t cols = min16(h, (int16_t)(80 - g));
      if (rows > 0 && cols > 0) attr_rect(shadow_attr, (int16_t)(top + 1), g, cols, rows);
    }
    int16_t srow = (int16_t)(top + height);
    if (srow < screen_lines) {
      int16_t from = (int16_t)(left + 2);
      int16_t to = min16((int16_t)(left + width + h - 1), 79);
      if (to >= from) attr_rect(shadow_attr, srow, from, (int16_t)(to - from + 1), 1);
    }
  }
  draw_box(set, top, left, height, width, frame_colour, 0, height);
  // The interior is filled only when there is room between the borders.
  if (height > 2 && width > 2)
    fill_rect(' ', (int16_t)(top + 1), (int16_t)(left + 1), (int16_t)(width - 2), (int16_t)(height - 2),
              fill_colour);
}

void draw_box(const uint8_t* set, int16_t top, int16_t left, int16_t height, int16_t width,
              uint8_t colour, int16_t hidden_rows, int16_t rows) {
  // hidden_rows and rows let a box scrolled partly out of view be drawn from its first visible
  // row: the top edge shows only when nothing is hidden, the bottom edge only when rows reaches
  // the last row. With height 6, hidden 2 and rows 4, there is no top, three side rows and the
  // bottom edge.
  int16_t right = (int16_t)(left + width - 1);
  int16_t row = top;
  int16_t left_rows = rows;
  if (hidden_rows == 0 && left_rows > 0) {
    put_char(set[frame_top_left], colour, row, left);
    put_chars(set[frame_horizontal], colour, (int16_t)(width - 2), row, (int16_t)(left + 1));
    put_char(set[frame_top_right], colour, row, right);
    ++row;
    --left_rows;
  }
  bool bottom = rows >= height - hidden_rows;
  int16_t sides = (int16_t)(left_rows - (bottom ? 1 : 0));
  for (int16_t s = 0; s < sides; ++s, ++row) {
    // The whole row is recoloured first so the interior takes the box colour, then the side
    // characters go on top.
    put_attr(colour, width, row, left);
    put_char(set[frame_vertical], colour, row, left);
    put_char(set[frame_vertical], colour, row, right);
  }
  if (bottom && left_rows > 0) {
    put_char(set[frame_bottom_left], colour, row, left);
    put_chars(set[frame_horizontal], colour, (int16_t)(width - 2), row, (int16_t)(left + 1));
    put_char(set[frame_bottom_right], colour, row, right);
  }
}

void draw_title(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w || !w->title) return;
  int16_t tw = 0;
  // Counts the first line's columns with tabs advancing to the next multiple of 8, then caps the
  // result at width − 3.
  for (const char* p = w->title; *p && *p != '\n'; ++p) tw = (int16_t)(*p == '\t' ? (tw / 8 + 1) * 8 : tw + 1);
  if (tw > w->width - 3) tw = (int16_t)(w->width - 3);
  // Width 40 and a 5-column title give d 17: a 7-cell blank patch from left+16 and the text from
  // left+17, one space on each side.
  int16_t d = (int16_t)((w->width - tw) / 2);
  // A backdrop has no corners, so its line runs the full width in status_attr; other windows
  // redraw the line between the corners, clearing any longer earlier title.
  if (w->style == style_backdrop)
    put_chars(w->frame_chars[frame_horizontal], status_attr, w->width, w->top, w->left);
  else
    put_chars(w->frame_chars[frame_horizontal], w->colours[role_frame], (int16_t)(w->width - 2), w->top,
              (int16_t)(w->left + 1));
  put_chars(' ', w->colours[role_title], (int16_t)(tw + 2), w->top, (int16_t)(w->left + d - 1));
  if (tw <= 0) return;
  char line[wrap_line_cap];
  int16_t cols;
  flag16 broken;
  // wrap_line cuts the title's first line to tw columns.
  wrap_line(w->title, tw, line, wrap_line_cap, &cols, &broken);
  put_text(line, (int16_t)strlen(line), w->top, (int16_t)(w->left + d), w->colours[role_title]);
}

void draw_content(int16_t handle, int16_t bar_flag) {
  ui_window* w = win_get(handle);
  if (!w || w->group_count == 0) return;
  int16_t hidden;
  // Drawing starts in the group holding scroll_top with its hidden rows skipped; each later group
  // starts at its first row and takes the rows the earlier ones left.
  int16_t g = find_group_of_row(w, w->scroll_top, &hidden);
  if (hidden < 0) hidden = 0;
  int16_t row = w->client_top;
  int16_t left_rows = w->client_height;
  for (; g < w->group_count && left_rows > 0; ++g) {
    int16_t n = draw_group(handle, g, hidden, row, left_rows, g == w->current_group ? -1 : 0);
    if (n < 0) n = 0;
    row = (int16_t)(row + n);
    left_rows = (int16_t)(left_rows - n);
    hidden = 0;
  }
  // The window bar is drawn only for bar_flag −1 and content of more than one page.
  if (bar_flag == -1 && w->page_count > 1)
    draw_scroll_bar(handle, w->client_top, w->scroll_bar_col, w->client_height, 0, w->client_height,
                    bar_source_window, 0);
}

int16_t draw_group(int16_t handle, int16_t group, int16_t hidden, int16_t screen_row, int16_t rows,
                   int16_t current) {
  ui_window* w = win_get(handle);
  if (!w || group < 0 || group >= w->group_count) return 0;
  group_layout* gl = &w->groups[group];
  // R is the first screen row to use, K the group rows scrolled away above it, N the rows
  // available.
  const int16_t R = screen_row, K = hidden, N = rows;
  uint8_t colour = current ? gl->colour_current : gl->colour;
  ui_group* gd = gl->desc;
  if (gd->text && N > 0) {
    // The group text loses its first K wrapped lines.
    const char* p = wrap_skip_lines(gd->text, gl->text_width, K);
    if (p) draw_text_lines((int16_t)(w->left + gd->indent + 1), R, p, N, colour,
                           (int16_t)(w->width - gd->indent - 4), 0);
  }
  for (int16_t i = gl->first_item; i < w->item_count && w->items[i].group == group; ++i) {
    item_layout* il = &w->items[i];
    // l is the label's screen row as if nothing were hidden; a label starting above R has its
    // first R − l wrapped lines skipped and is drawn from R.
    int16_t l = (int16_t)(R + il->label_row - K);
    int16_t top = max16(l, R);
    if (top < R + N && il->desc->label) {
      const char* p = il->desc->label;
      if (l < R) p = wrap_skip_lines(p, il->label_width, (int16_t)(R - l));
      if (p)
        draw_text_lines((int16_t)(w->left + il->label_col + 1), top, p, (int16_t)(R + N - top),
                        current ? il->label_colour_current : il->label_colour, il->label_width, 0);
    }
    // The field row works the same way: v counts the field rows above R and is passed on as its
    // hidden count.
    int16_t u = (int16_t)(R + il->label_row + il->field_row_offset - K);
    int16_t v = 0;
    if (u < R) {
      v = (int16_t)(R - u);
      u = R;
    }
    if (u < R + N)
      draw_field(handle, i, v, u, (int16_t)(R + N - u), current ? il->colour_current : il->colour);
  }
  // The rows used, which draw_content adds up; height 6 with 2 hidden and 10 available uses 4.
  return min16(N, (int16_t)(gl->height - K));
}

void draw_field(int16_t handle, int16_t item, int16_t hidden, int16_t screen_row, int16_t rows,
                uint8_t colour) {
  ui_window* w = win_get(handle);
  if (!w || item < 0 || item >= w->item_count) return;
  item_layout* il = &w->items[item];
  ui_item* d = il->desc;
  // No value, a field wholly scrolled away, or no rows draws nothing.
  if (hidden >= il->height || !d->value || rows <= 0) return;
  int16_t c = (int16_t)(w->left + 1 + il->col);
  switch (d->kind) {
    case kind_text: {
      const char* text = (const char*)d->value;
      // Read-only and skipped text is shown wrapped from top_line plus hidden; editable text is a
      // single line scrolled sideways.
      if (d->flags & (item_read_only | item_skip)) {
        const char* p = wrap_skip_lines(text, il->width, (int16_t)(il->top_line + hidden));
        if (p) draw_text_lines(c, screen_row, p, min16(il->height, rows), colour, il->width, 0);
        break;
      }
      put_chars(' ', colour, il->width, screen_row, c);
      int16_t len = (int16_t)strlen(text);
      // first_char is the sideways scroll: a 30-character value in a 20-wide field with first_char
      // 12 shows 18 characters.
      int16_t shown = (int16_t)(len - il->first_char);
      if (shown > il->width) shown = il->width;
      if (shown > 0) {
        // Echo mode 2 shows one 'X' per character instead of the text.
        if ((d->flags & item_echo_mask) == 2)
          put_chars('X', colour, shown, screen_row, c);
        else
          put_text(text + il->first_char, shown, screen_row, c, colour);
      }
      // The signs appear only when the field is narrower than its capacity, each overwriting its
      // end column when text lies beyond that side.
      if (il->width < d->size) {
        if (il->first_char != 0) put_char('<', colour, screen_row, c);
        if (len - il->first_char > il->width) put_char('>', colour, screen_row, (int16_t)(c + il->width - 1));
      }
      break;
    }
    case kind_int:
    case kind_long: {
      char buf[16];
      if (d->kind == kind_int)
        snprintf(buf, sizeof buf, "%d", (int)*(const int16_t*)d->value);
      else
        snprintf(buf, sizeof buf, "%ld", (long)*(const int32_t*)d->value);
      put_chars(' ', colour, il->width, screen_row, c);
      int16_t len = (int16_t)strlen(buf);
      // A number wider than the field keeps its leading digits.
      if (len > il->width) len = il->width;
      put_text(buf, len, screen_row, c, colour);
      break;
    }
    case kind_list:
      draw_list(handle, w, item, hidden, screen_row, rows, colour);
      break;
    default:
      break;
  }
}

void draw_text_lines(int16_t col, int16_t row, const char* text, int16_t line_count, uint8_t colour,
                     int16_t wrap, int16_t hidden_cols) {
  const char* p = text;
  char line[wrap_line_cap];
  // Each line first drops hidden_cols characters, then wrap_line yields up to wrap columns and the
  // start of the next line; drawing stops after line_count lines or at the end of the text, and
  // empty lines write nothing.
  for (int16_t n = 0; n < line_count && p && *p; ++n) {
    for (int16_t k = 0; k < hidden_cols && *p && *p != '\n'; ++k) ++p;
    int16_t cols;
    flag16 broken;
    p = wrap_line(p, wrap, line, wrap_line_cap, &cols, &broken);
    int16_t len = (int16_t)strlen(line);
    if (len > 0) put_text(line, len, (int16_t)(row + n), col, colour);
  }
}

void draw_hotkey_text(const char* text, int16_t row, int16_t col, uint8_t colour, uint8_t hot_colour,
                      int16_t width) {
  char line[wrap_line_cap];
  if (width <= 0) return;
  // Keeps the padded line inside the buffer with room for its terminator.
  if (width > wrap_line_cap - 1) width = wrap_line_cap - 1;
  int16_t n = 0;
  int16_t hot_at = -1;
  const char* p = text;
  while (p && *p && *p != '\n' && n < width) {
    // The character after '~' is the hotkey; the '~' takes no column and hot_at records the
    // letter's column.
    if (*p == '~') {
      // A "~" with nothing after it marks no letter: it is dropped, as it
      // was when the text was measured.
      if (!p[1] || p[1] == '\n') break;
      ++p;
      hot_at = n;
    }
    line[n++] = *p++;
  }
  while (n < width) line[n++] = ' ';
  put_text(line, width, row, col, colour);
  // The hot letter keeps the hot colour's foreground and bit 7 but takes bits 4–6, the background,
  // from colour: hot 0x1E over 0x70 gives 0x7E.
  if (hot_at >= 0)
    put_attr((uint8_t)((hot_colour & 0x8F) | (colour & 0x70)), 1, row, (int16_t)(col + hot_at));
}

void draw_scroll_bar(int16_t handle, int16_t top, int16_t col, int16_t bar_rows, int16_t hidden_bar_rows,
                     int16_t rows, int16_t source, int16_t item) {
  int16_t position = 0, total = 0;
  // source picks where position and total come from: the window's scroll, the help box or a list
  // item.
  if (source == bar_source_window) {
    ui_window* w = win_get(handle);
    if (!w) return;
    position = w->scroll_top;
    total = w->content_height;
  } else if (source == bar_source_help) {
    position = help_box.first_line;
    total = help_box.line_count;
  } else {
    ui_window* w = win_get(handle);
    if (!w || item < 0 || item >= w->item_count) return;
    position = w->items[item].top_line;
    total = w->items[item].choice_count;
  }
  int16_t n = bar_rows;
  if (n < 2) return;
  int16_t thumb = scroll_thumb_index(n, position, total);
  int16_t drawn = 0;
  // k counts from the bar's top, so each row keeps its glyph however many are hidden: first and
  // last rows get end glyphs, row thumb + 1 the thumb glyph, other middle rows the track glyph,
  // all in attribute 0x0F.
  for (int16_t k = hidden_bar_rows; k < n && drawn < rows; ++k, ++drawn) {
    uint8_t ch;
    if (k == 0) ch = 0x18;
    else if (k == n - 1) ch = 0x19;
    else ch = (k - 1 == thumb) ? 0xB0 : 0xB2;
    put_char(ch, 0x0F, (int16_t)(top + k), col);
  }
}

int16_t draw_buttons(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w) return 0;
  bool lifted = false;
  // A help box over the button rows comes off while the buttons are drawn and goes back at the
  // end, so no button is drawn into it.
  if (help_box.shown && w->button_rows > 0) {
    int16_t first = (int16_t)(w->client_bottom + 2);
    int16_t last = (int16_t)(first + w->button_rows - 1);
    bool rows_meet = help_box.top <= last && help_box.top + help_box.height >= first;
    bool cols_meet = help_box.left <= w->left + w->width - 2 && help_box.left + help_box.width + 1 >= w->left + 1;
    if (rows_meet && cols_meet) {
      help_box_take_off();
      lifted = true;
    }
  }
  int16_t row = (int16_t)(w->client_bottom + 2);
  int16_t o = 0;
  const int16_t A = (int16_t)(w->width - 4);
  int16_t m = 0;
  for (ui_button* b = w->button_list; b && m < w->button_count; b = b->next, ++m) {
    button_layout* bl = &w->buttons[m];
    bl->desc = b;
    if (!b->text || !b->text[0]) {
      bl->width = 0;
      continue;
    }
    int16_t v = (int16_t)strlen(b->text);
    // One '~' is subtracted, since it takes no column.
    if (strchr(b->text, '~')) --v;
    int16_t before = o;
    // Each button takes v + 4 columns, brackets and two gap spaces; a row wraps when the next
    // button would pass A = width − 4, unless it is first on the row. With width 40, "OK" takes
    // left+2 to left+5 and "~Cancel" starts at left+8.
    o = (int16_t)(o + v + 4);
    if (o > A && before > 0) {
      ++row;
      before = 0;
      o = (int16_t)(v + 4);
    }
    bl->row = row;
    bl->col = (int16_t)(w->left + 2 + before);
    bl->width = (int16_t)(v + 2);
    bl->colour = w->colours[role_field];
    // Never outside the frame: fitting makes every button fit, and a row
    // below the frame (more button rows than the window is high) is left out
    // like a button without text.
    if (bl->col + bl->width > w->left + w->width - 1 || row > w->top + w->height - 2) {
      bl->width = 0;
      continue;
    }
    // The button whose key is Enter is the default and gets its own end glyphs instead of '<' and
    // '>'.
    bool is_default = b->key == key_enter_code;
    put_char(is_default ? 0x10 : '<', bl->colour, row, bl->col);
    draw_hotkey_text(b->text, row, (int16_t)(bl->col + 1), bl->colour, w->colours[role_hotkey], v);
    put_char(is_default ? 0x11 : '>', bl->colour, row, (int16_t)(bl->col + v + 1));
  }
  if (lifted) help_box_put_back();
  // The count includes buttons left out for having no text or not fitting.
  return count_of_buttons(w->button_list);
}

void draw_f1_tag(int16_t handle) {
  ui_window* w = win_get(handle);
  // The tag cells are always blanked; the tag is shown only when help text exists and the window
  // does not show help by itself.
  put_chars(' ', status_attr, 7, 0, f1_tag_col);
  if (w && help_box.text && !(w->options & opt_auto_help))
    put_text(f1_text, 7, 0, f1_tag_col, status_attr);
}

void status_line_write(int16_t handle) {
  ui_window* w = win_get(handle);
  // Blanks the whole bottom row in status_attr.
  if (w && !(w->options & opt_auto_help)) put_chars(' ', status_attr, 80, (int16_t)(screen_lines - 1), 0);
}

void focus_button_move(int16_t handle, int16_t from, int16_t to) {
  ui_window* w = win_get(handle);
  if (!w) return;
  // The old button is redrawn with plain brackets in its own colour, clearing the focus colour;
  // buttons left out of the layout (width 0) are skipped.
  if (from >= 0 && from < w->button_count && w->buttons[from].width != 0) {
    button_layout* b = &w->buttons[from];
    put_char('<', b->colour, b->row, b->col);
    draw_hotkey_text(b->desc->text, b->row, (int16_t)(b->col + 1), b->colour, w->colours[role_hotkey],
                     (int16_t)strlen(b->desc->text));
    put_char('>', b->colour, b->row, (int16_t)(b->col + b->width - 1));
  }
  if (to >= 0 && to < w->button_count) {
    button_layout* b = &w->buttons[to];
    // The help box follows the new button: it reopens beside it when it covers the button or is
    // under 10 rows without auto help, closes when the button has no help, and otherwise shows the
    // new text from its first line.
    help_box.first_line = 0;
    help_box.text = b->desc ? b->desc->help : 0;
    if (help_box.shown) {
      int16_t right = (int16_t)(b->col + b->width);
      if (help_box_overlaps(b->row, 1, right) ||
          (help_box.height < 10 && !(w->options & opt_auto_help))) {
        help_box_toggle(handle, 0, 0, 0);
        help_box_toggle(handle, b->row, 1, right);
      } else if (!help_box.text) {
        help_box_toggle(handle, 0, 0, 0);
      } else {
        help_box_text();
      }
    }
    if (b->width != 0) {
      put_char(0x10, b->colour, b->row, b->col);
      // Focus colour covers the whole button before the closing glyph is drawn in it.
      put_attr(w->colours[role_focus], b->width, b->row, b->col);
      put_char(0x11, w->colours[role_focus], b->row, (int16_t)(b->col + b->width - 1));
    }
  }
  draw_f1_tag(handle);
  status_line_write(handle);
}

void focus_item_move(int16_t handle, int16_t from, int16_t to) {
  ui_window* w = win_get(handle);
  if (!w) return;
  bool group_change = false;
  if (from >= 0 && from < w->item_count) {
    // The old mark comes off only when its row is in the client area; mark_item is cleared either
    // way so no later hide restores stale cells.
    if (w->mark_item && w->mark_row >= w->client_top && w->mark_row <= w->client_bottom)
      mark_hide_under_help(handle);
    w->mark_item = 0;
    group_change = to >= 0 && to < w->item_count && w->items[to].group != w->items[from].group;
  }
  if (to < 0 || to >= w->item_count) return;
  item_layout* it = &w->items[to];
  w->current_group = it->group;
  help_box.text = it->desc->help;

  // Scrolling redraws the whole client area, so only the help box needs attention afterwards.
  if (scroll_item_into_view(handle, to)) {
    // The items moved under a help box that stayed where it was: it moves
    // off the focused item when the screen has room elsewhere.
    int16_t anchor_row = item_screen_row(w, it);
    int16_t anchor_right = (int16_t)(w->left + it->col + it->width);
    if (help_box.shown && help_box.text && help_box_overlaps(anchor_row, it->height, anchor_right)) {
      help_box_toggle(handle, 0, 0, 0);
      help_box_toggle(handle, anchor_row, it->height, anchor_right);
    }
  } else {
    if (group_change) {
      // A group change that keeps every colour the same needs no group redraw.
      const item_layout* fr = &w->items[from];
      if (w->groups[it->group].colour_current == w->groups[fr->group].colour &&
          it->colour_current == fr->colour && it->label_colour_current == fr->label_colour)
        group_change = false;
    }
    int16_t anchor_row = item_screen_row(w, it);
    int16_t anchor_right = (int16_t)(w->left + it->col + it->width);
    // A group change closes the box before the groups are redrawn; the box stays when it clears
    // the item and is over 9 rows tall or auto help is on, changing only its text; otherwise it
    // closes, and a box that did not stay reopens beside the item when there is help.
    if (help_box.shown) {
      bool stays = false;
      if (group_change) {
        help_box_toggle(handle, 0, 0, 0);
        redraw_groups(handle, w->items[from].group, it->group);
      } else if (!help_box_overlaps(anchor_row, it->height, anchor_right) &&
                 (help_box.height > 9 || (w->options & opt_auto_help))) {
        stays = true;
        if (!help_box.text) {
          help_box_toggle(handle, 0, 0, 0);
        } else if (help_box.text != help_box.shown_text) {
          help_box.first_line = 0;
          help_box_text();
        }
      } else {
        help_box_toggle(handle, 0, 0, 0);
      }
      if (!stays && help_box.text) help_box_toggle(handle, anchor_row, it->height, anchor_right);
    } else if (group_change) {
      redraw_groups(handle, w->items[from].group, it->group);
    } else if (from >= 0 && from < w->item_count && item_visible(w, from)) {
      const item_layout* fr = &w->items[from];
      draw_field(handle, from, 0, item_screen_row(w, fr), fr->height, fr->colour_current);
    }
  }
  draw_f1_tag(handle);
  status_line_write(handle);
}

void mark_show(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w || w->item_count == 0) return;
  // Width is capped at 80 cells.
  int16_t width = min16(w->mark_width, 80);
  if (width <= 0) return;
  // The item the mark belongs to decides, as it does for mark_hide.
  const item_layout* il = &w->items[w->focus_item];
  // The item whose descriptor is mark_item wins; without one the focused item is used.
  for (int16_t i = 0; i < w->item_count; ++i) {
    if (w->mark_item && w->items[i].desc == w->mark_item) {
      il = &w->items[i];
      break;
    }
  }
  // Lists save the cells under the first row so mark_hide can restore them exactly; other kinds
  // are undone by repainting mark_attr.
  if (il->desc->kind == kind_list) save_rect(w->mark_row, w->mark_col, 1, width, w->mark_save);
  attr_rect(il->colour_focus, w->mark_row, w->mark_col, width, w->mark_rows);
}

void mark_hide(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w || !w->mark_item) return;
  int16_t width = min16(w->mark_width, 80);
  if (width <= 0) return;
  if (w->mark_item->kind == kind_list)
    restore_rect(w->mark_save, w->mark_row, w->mark_col, 1, width);
  else
    attr_rect((uint8_t)w->mark_attr, w->mark_row, w->mark_col, width, w->mark_rows);
}

void mark_hide_under_help(int16_t handle) {
  // A help box over the field comes off first, so that the cells under the
  // mark and under the box go back in the right order.
  bool lift = help_box.shown && help_box.covers_field == -1;
  if (lift) help_box_lift();
  mark_hide(handle);
  if (lift) help_box_restore();
}

void redraw_groups(int16_t handle, int16_t old_group, int16_t new_group) {
  ui_window* w = win_get(handle);
  if (!w) return;
  // The old group is drawn as not current, then the new one as current; a group wholly outside the
  // view is skipped, and one starting above it is drawn from client_top with its top rows hidden.
  int16_t which[2] = {old_group, new_group};
  for (int16_t k = 0; k < 2; ++k) {
    int16_t g = which[k];
    if (g < 0 || g >= w->group_count) continue;
    const group_layout* gl = &w->groups[g];
    if (gl->row + gl->height <= w->scroll_top || gl->row >= w->scroll_top + w->client_height) continue;
    int16_t hidden = 0;
    int16_t srow;
    if (gl->row < w->scroll_top) {
      hidden = (int16_t)(w->scroll_top - gl->row);
      srow = w->client_top;
    } else {
      srow = (int16_t)(w->client_top + gl->row - w->scroll_top);
    }
    // Rows are given up to the client's last row.
    draw_group(handle, g, hidden, srow, (int16_t)(w->client_bottom - srow + 1), k == 1 ? -1 : 0);
  }
}

void redraw_content_row(int16_t handle, int16_t content_row, int16_t screen_row) {
  ui_window* w = win_get(handle);
  // Rows outside the content are ignored; the row is drawn at screen_row as its group's row at
  // offset.
  if (!w || w->group_count == 0 || content_row < 0 || content_row >= w->content_height) return;
  int16_t offset;
  int16_t g = find_group_of_row(w, content_row, &offset);
  draw_group(handle, g, offset, screen_row, 1, g == w->current_group ? -1 : 0);
}

bool scroll_item_into_view(int16_t handle, int16_t item) {
  ui_window* w = win_get(handle);
  if (!w || item < 0 || item >= w->item_count) return false;
  const item_layout* il = &w->items[item];
  // Scrolls the least needed: up to the item's row when it is above, or so its last row is the
  // client's last; row 12, height 3, client height 10 and scroll_top 0 give 5.
  int16_t top = w->scroll_top;
  if (il->row < w->scroll_top)
    top = il->row;
  else if (il->row + il->height > w->scroll_top + w->client_height)
    top = (int16_t)(il->row + il->height - w->client_height);
  if (top < 0) top = 0;
  if (top == w->scroll_top) return false;
  w->scroll_top = top;
  // The mark's screen position no longer holds, so it is dropped before the redraw.
  w->mark_item = 0;
  client_redraw(handle);
  return true;
}

void client_redraw(int16_t handle) {
  ui_window* w = win_get(handle);
  if (!w || w->client_height <= 0) return;
  bool lifted = false;
  // The help box comes off so the blanking and content go under it and it can be put back over
  // them.
  if (help_box.shown) {
    help_box_take_off();
    lifted = true;
  }
  fill_rect(' ', w->client_top, (int16_t)(w->left + 1), (int16_t)(w->width - 2), w->client_height,
            w->colours[role_interior]);
  draw_content(handle, lifted ? 0 : -1);
  if (lifted) {
    // The window's scroll bar stays hidden while the box is up.
    help_box_put_back();
  }
}
